#!/usr/bin/env bash
# Runs each libFuzzer target in DIR for SECONDS; crashes land in build/fuzz/artifacts.
set -uo pipefail
dir=$1; secs=${2:-300}
top=$(cd "$(dirname "$0")/.." && pwd)
corpus_src="$top/../shared/corpus/pdfjs"
mkdir -p "$top/build/fuzz/artifacts" "$top/build/fuzz/corpora"
status=0
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work="$top/build/fuzz/corpora/$name"; mkdir -p "$work"
  seeds=()
  [ -d "$corpus_src" ] && seeds+=("$corpus_src")
  [ -d "$top/fuzz/seeds/$name" ] && seeds+=("$top/fuzz/seeds/$name")
  echo "== $name for ${secs}s"
  "$f" -max_total_time="$secs" -rss_limit_mb=4096 -timeout=10 -max_len=1048576 \
      -artifact_prefix="$top/build/fuzz/artifacts/$name-" "$work" "${seeds[@]}" \
      > "$top/build/fuzz/$name.log" 2>&1 || { echo "   FAILED: see build/fuzz/$name.log"; status=1; }
  tail -n 2 "$top/build/fuzz/$name.log"
done
exit $status
