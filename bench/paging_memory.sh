#!/usr/bin/env bash
# Peak memory while paging through a 400-page file on the viewing road: the
# file is put together by qpdf from corpus files (a 352-page book, then the
# pages of three 14-page files and six of another), and render_pages renders
# every page at DPI through one open file, as the reader turns pages, and
# prints its peak resident memory.
#   bench/paging_memory.sh BUILD_DIR [CORPUS_DIR [DPI]]
# CORPUS_DIR defaults to the corpus beside the repository (../shared/corpus/pdfjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: $0 BUILD_DIR [CORPUS_DIR [DPI]]}")
corpus=$(realpath "${2:-$here/../../shared/corpus/pdfjs}")
dpi=${3:-96}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/paging-400.pdf
(cd "$corpus" && qpdf --empty --pages freeculture.pdf tracemonkey.pdf standard_fonts.pdf issue3214.pdf \
  issue12963.pdf 1-6 -- "$file")
pages=$(qpdf --show-npages "$file")
[ "$pages" -eq 400 ] || { echo "the file has $pages pages, not 400" >&2; exit 1; }
"$build/bench/render_pages" "$dpi" "$file" >"$tmp/pages.tsv"
tail -1 "$tmp/pages.tsv"
awk -F'\t' '$1=="pages" {printf "peak resident memory %.1f MB over %d pages (median %.1f ms a page)\n", $8/1024, $2, $4/1000}' "$tmp/pages.tsv"
