#!/usr/bin/env bash
# Peak resident memory of one 35,000 x 35,000 CCITT G4 page image (an
# 8,400 pt page of about 10 KB, mostly white) on both roads, beside
# mutool's in the same run: the page viewed at DPI (render_pages: the
# facade's render to PNG), printed as the reader prints (render_pages
# --print: a Letter sheet at PRINT_DPI, the page at its size in the middle),
# and mutool draw at DPI. Each peak is the process's, from /usr/bin/time.
# The goal: each road at most mutool's plus a quarter.
#   bench/fax_memory.sh BUILD_DIR [DPI [PRINT_DPI [SIDE]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: $0 BUILD_DIR [DPI [PRINT_DPI [SIDE]]]}")
dpi=${2:-96}
print_dpi=${3:-300}
side=${4:-35000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/fax.pdf
# SIDE samples at 300 dpi: a page of SIDE x 72 / 300 points.
sh "$here/render_pages/large_fax_pdf.sh" "$file" "$side" "$side" 300 sparse
peak() {  # the peak resident memory of a command, in KB
  /usr/bin/time -f '%M' -o "$tmp/peak" "$@" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; return 1; }
  cat "$tmp/peak"
}
view=$(peak "$build/bench/render_pages" "$dpi" "$file")
print=$(peak "$build/bench/render_pages" --print "$tmp/printed.pdf" "$print_dpi" "$file")
mutool=$(peak mutool draw -q -r "$dpi" -o "$tmp/mutool.png" "$file" 1)
echo "file $(stat -c %s "$file") bytes: a ${side} x ${side} G4 image"
awk -v v="$view" -v p="$print" -v m="$mutool" -v d="$dpi" -v pd="$print_dpi" 'BEGIN {
  printf "viewing at %s dpi   %7.1f MB  %.2f x mutool\n", d, v / 1024, v / m
  printf "printing at %s dpi %7.1f MB  %.2f x mutool\n", pd, p / 1024, p / m
  printf "mutool draw at %s dpi %5.1f MB\n", d, m / 1024
}'
