#!/usr/bin/env bash
# Our renderer beside MuPDF's library (render_vs_mupdf) twice over the same
# files: on the machine as it is, then with a build of the project at
# -j nproc running beside it, as on a shared machine. Each run ends with the
# medians, the ratios ours / MuPDF and the number of pages over 2x.
#   bench/render_vs_mupdf_load.sh BUILD [render_vs_mupdf arguments: [--pages N] [--runs R] DPI FILE|DIR|@LIST...]
# BUILD is a Release build made with KFV_BENCH (BUILD/bench/render_vs_mupdf);
# the load builds the engine afresh, again and again, in a folder under TMPDIR.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BUILD [--pages N] [--runs R] DPI FILE|DIR|@LIST..." >&2; exit 2; }
bench=$(realpath "$1")/bench/render_vs_mupdf
shift
[ -x "$bench" ] || { echo "$bench is missing: build with KFV_BENCH (make bench)" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
load=
cleanup() {
  local status=$?
  if [ -n "$load" ]; then
    kill -- -"$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

echo "== idle (load average $(cut -d' ' -f1 /proc/loadavg))"
"$bench" "$@"

# The load: the engine built from scratch, over and over, in its own process
# group so that all of it stops with the run.
setsid bash -c '
  while :; do
    rm -rf "$1/build"
    cmake -S "$2" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKFV_BUILD_APP=OFF -DKFV_BUILD_TESTS=OFF >/dev/null 2>&1 || exit 1
    cmake --build "$1/build" -j "$(nproc)" >/dev/null 2>&1 || exit 1
  done' load "$tmp" "$source_dir" &
load=$!
sleep 20  # the build under way
echo "== with a build at -j $(nproc) beside it (load average $(cut -d' ' -f1 /proc/loadavg))"
"$bench" "$@"
echo "load average at the end $(cut -d' ' -f1 /proc/loadavg)"
