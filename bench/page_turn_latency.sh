#!/usr/bin/env bash
# Page-turn latency of the program as a user meets it: started under Xvfb with
# a document on its command line and a fresh library, it gets real key presses
# (xdotool): page turns (Page Down, then Page Up) and zoom steps (F2, then F3).
# The program itself writes the time from each key event to the end of the
# paint that shows the new page, and the UI thread's CPU time meanwhile
# (KFV_LATENCY_LOG); this prints every figure, the medians, the slowest
# turn and zoom step, and the program's peak resident memory.
#   bench/page_turn_latency.sh PROGRAM FILE.pdf [TURNS [ZOOMS [READ_MS [ZOOM]]]]
# PROGRAM is the built KelvoPDFFolvane (BUILD/bin/KelvoPDFFolvane). READ_MS
# (default 1000) is how long the user reads each page before the next key;
# 0 presses the next key as soon as the page shows. ZOOM (a zoom step in per
# cent, default 100) is set before the turns, with uncounted F2 or F3 presses.
# A long document of pictures: BUILD/bench/report.pdf, the 65-page report that
# bench/render_pages/report_pdf.py writes (built with KFV_BENCH).
# The library is made under TMPDIR: page turns and zoom steps write to it.
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
  [ $# -ge 2 ] || { echo "usage: $0 PROGRAM FILE.pdf [TURNS [ZOOMS [READ_MS [ZOOM]]]]" >&2; exit 2; }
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
read_ms=${5:-1000}
zoom=${6:-100}
steps=(200 180 150 120 100 90 80 70 60 50 40 30)
zoom_index=-1
for i in "${!steps[@]}"; do [ "${steps[$i]}" = "$zoom" ] && zoom_index=$i; done
[ "$zoom_index" -ge 0 ] || { echo "ZOOM must be one of ${steps[*]}" >&2; exit 2; }
tmp=$(mktemp -d)
app=
# The program ends by our SIGTERM, so its status (143) is not the run's; under
# set -e a failing wait here would end the script before the folder goes.
cleanup() {
  local status=$?
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$status"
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
# Presses KEY and waits (up to 120 s) for its line, then reads for READ_MS;
# false when no line came.
press() {
  local before
  before=$(lines)
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$1"
  for _ in $(seq 1 12000); do
    if [ "$(lines)" -gt "$before" ]; then
      [ "$read_ms" -gt 0 ] && sleep "$(awk -v ms="$read_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
      return 0
    fi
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
# The zoom step of the turns (the program opens a new file at 100%).
for _ in $(seq 1 $((4 - zoom_index))); do press F2 || true; done
for _ in $(seq 1 $((zoom_index - 4))); do press F3 || true; done
sleep 0.5
: >"$log"

for _ in $(seq 1 "$turns"); do press Next; done
for _ in $(seq 1 "$turns"); do press Prior; done
# In, then back out; from a step too near 200%, out first.
first=F2 second=F3
[ "$zooms" -gt "$zoom_index" ] && first=F3 second=F2
for _ in $(seq 1 "$zooms"); do press $first; done
for _ in $(seq 1 "$zooms"); do press $second; done
sleep 0.2
# The program's peak resident memory over the run (pictures drawn ahead included).
peak=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status" 2>/dev/null || true)

cat "$log"
python3 - "$log" <<'PY'
import statistics, sys
turns, zooms = [], []
for line in open(sys.argv[1]):
    f = dict(p.split("=", 1) for p in line.strip().split("\t"))
    (zooms if f["key"] in ("F2", "F3") else turns).append(f)
def show(what, v):
    if v:
        ms = [float(f["ms"]) for f in v]
        print(f"{what}\tcount {len(ms)}\tmedian {statistics.median(ms):.1f} ms\tmin {min(ms):.1f}\tmax {max(ms):.1f}")
        cpu = [float(f["ui_cpu_ms"]) for f in v if "ui_cpu_ms" in f]
        if cpu:
            print(f"{what}, UI thread CPU\tmedian {statistics.median(cpu):.1f} ms\tmax {max(cpu):.1f}")
def slowest(what, v):
    if v:
        f = max(v, key=lambda f: float(f["ms"]))
        percent = (200, 180, 150, 120, 100, 90, 80, 70, 60, 50, 40, 30)[int(f["zoom"])]
        print(f"slowest {what}\t{f['key']} to page {f['page']} at {percent}%\t{float(f['ms']):.1f} ms")
show("page turn", turns)
show("zoom step", zooms)
slowest("page turn", turns)
slowest("zoom step", zooms)
PY
[ -n "$peak" ] && echo "peak resident memory of the program	$peak MB"
true
