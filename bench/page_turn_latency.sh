#!/usr/bin/env bash
# Page-turn latency of the program as a user meets it: started under Xvfb with
# a document on its command line and a fresh library, it gets real key presses
# (xdotool): page turns (Page Down, then Page Up) and zoom steps (F2, then F3).
# The program itself writes the time from each key event to the end of the
# paint that shows the new page (KFV_LATENCY_LOG); this prints every figure
# and the medians.
#   bench/page_turn_latency.sh PROGRAM FILE.pdf [TURNS [ZOOMS]]
# PROGRAM is the built KelvoPDFFolvane (BUILD/bin/KelvoPDFFolvane).
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 PROGRAM FILE.pdf [TURNS [ZOOMS]]" >&2; exit 2; }
  for tool in xvfb-run xdotool python3; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" --inner "$@"
fi
shift
program=$(realpath "$1")
file=$(realpath "$2")
turns=${3:-10}
zooms=${4:-3}
tmp=$(mktemp -d)
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/data" "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
log=$tmp/latency.log
: >"$log"
HOME=$tmp XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime \
  QT_QPA_PLATFORM=xcb KFV_LATENCY_LOG=$log "$program" "$file" >"$tmp/program.out" 2>&1 &
app=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app" | head -1)
[ -n "$window" ] || { echo "the program showed no window" >&2; cat "$tmp/program.out" >&2; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true

lines() { wc -l <"$log"; }
# Presses KEY and waits (up to 120 s) for its line; false when none came.
press() {
  local before
  before=$(lines)
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$1"
  for _ in $(seq 1 12000); do
    [ "$(lines)" -gt "$before" ] && return 0
    sleep 0.01
  done
  return 1
}

# The document loads after the window shows: turn a page (and back) until a
# turn is logged; these warm-up turns are not counted.
for _ in $(seq 1 60); do
  before=$(lines)
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key Next
  sleep 1
  [ "$(lines)" -gt "$before" ] && break
done
[ "$(lines)" -gt 0 ] || { echo "no page turn was logged" >&2; cat "$tmp/program.out" >&2; exit 1; }
press Prior || true
sleep 0.5
: >"$log"

for _ in $(seq 1 "$turns"); do press Next; done
for _ in $(seq 1 "$turns"); do press Prior; done
for _ in $(seq 1 "$zooms"); do press F2; done
for _ in $(seq 1 "$zooms"); do press F3; done
sleep 0.2

cat "$log"
python3 - "$log" <<'PY'
import statistics, sys
turns, zooms = [], []
for line in open(sys.argv[1]):
    f = dict(p.split("=", 1) for p in line.strip().split("\t"))
    (zooms if f["key"] in ("F2", "F3") else turns).append(float(f["ms"]))
def show(what, v):
    if v:
        print(f"{what}\tcount {len(v)}\tmedian {statistics.median(v):.1f} ms\tmin {min(v):.1f}\tmax {max(v):.1f}")
show("page turn", turns)
show("zoom step", zooms)
PY
