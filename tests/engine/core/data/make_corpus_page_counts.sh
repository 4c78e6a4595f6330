#!/bin/sh
# Writes corpus_page_counts.tsv: the page count qpdf reports for every file of
# the shared corpus that qpdf opens, counts and walks page by page without a
# warning or an error (exit status 0 of --show-npages and of --show-pages; the
# count alone is read from /Count and misses a broken tree), with the file's
# password when the corpus lists one.
# qpdf is only the reference here. Run from anywhere:
#   sh make_corpus_page_counts.sh [corpus folder]
set -e
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/../../../../../shared/corpus}
out=$here/corpus_page_counts.tsv
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
printf 'file\tpages\n' > "$tmp"
for f in "$corpus"/pdfjs/*; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  pw=$(awk -F '\t' -v n="$name" '$1 == n { print $2 }' "$corpus/pdfjs-passwords.tsv" | tr -d '\r')
  if n=$(qpdf --password="$pw" --show-npages "$f" 2>/dev/null) &&
    qpdf --password="$pw" --show-pages "$f" >/dev/null 2>&1; then
    printf '%s\t%s\n' "$name" "$n" >> "$tmp"
  fi
done
mv "$tmp" "$out"
trap - EXIT
echo "$(($(wc -l < "$out") - 1)) files in $out"
