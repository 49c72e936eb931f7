#!/usr/bin/env bash
# An unattended run writes documents through the formatting library (run under
# tests/run-isolated): a 2-page TIFF (Group 4, then 8-bit grey) as a searchable PDF (code 54)
# passes qpdf, has two pages of the image's size at 300 dpi, one image on each (ccitt 1-bit, then
# jpeg grey, at the image's pixels) and gives back
# the words of the same run's 8-bit text (code 27), in order; the default RTF (code 28) read by
# pandoc gives those words too, from one document.
#   unattended_writes_documents.sh QUILLORA MAKE_JOB DRAW_PAGES
set -uo pipefail
q=$1 make_job=$2 draw=$3
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in qpdf pdfinfo pdfimages pdftotext pandoc convert identify tiffcp python3 iconv; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps/fermata.list)"
done

"$draw" "$work/bilevel.tif" --pages 2 || fail "draw_pages"
convert "$work/bilevel.tif[1]" -type Grayscale -depth 8 -compress lzw "$work/grey.tif" || fail "convert"
tiffcp "$work/bilevel.tif,0" "$work/grey.tif" "$work/pages.tif" || fail "tiffcp"

run() {  # run CODE OUTPUT
  "$make_job" "$work/job$1.vbt" --output "$2" --format "$1" --language 1 || fail "job $1"
  QUILLORA_SOFFICE=none "$q" -auto "$work/job$1.vbt" -input "$work/pages.tif"; local status=$?
  [ "$status" -eq 0 ] || fail "code $1 ended with $status"
}
run 27 "$work/out.txt"
run 54 "$work/out.pdf"
run 28 "$work/out.rtf"
iconv -f WINDOWS-1252 -t UTF-8 "$work/out.txt" > "$work/reference.txt" || fail "code 27 text"

same_words() {  # same_words TEXT_FILE WHAT
  python3 - "$1" "$work/reference.txt" "$2" <<'PY' || fail "$2 does not give the words of the text output"
import difflib, sys
got = open(sys.argv[1], encoding="utf-8", errors="replace").read().split()
want = open(sys.argv[2], encoding="utf-8").read().split()
ratio = difflib.SequenceMatcher(None, got, want).ratio()
print(f"{sys.argv[3]}: words {len(got)}, text output {len(want)}, similarity {ratio:.3f}")
sys.exit(0 if len(want) > 40 and ratio >= 0.98 else 1)
PY
}

qpdf --check "$work/out.pdf" >/dev/null || fail "qpdf --check"
read -r w h < <(identify -format '%w %h\n' "$work/pages.tif[0]")
info=$(pdfinfo "$work/out.pdf")
grep -q '^Pages: *2$' <<<"$info" || fail "not 2 pages: $info"
size="$((w * 72 / 300)) x $((h * 72 / 300)) pts"
grep -q "^Page size: *$size" <<<"$info" || fail "page size is not $size: $info"
images=$(pdfimages -list "$work/out.pdf" | tail -n +3 | tr -s ' ')
[ "$(wc -l <<<"$images")" -eq 2 ] || fail "not one image per page: $images"
grep -q "^ 1 0 image $w $h gray 1 1 ccitt " <<<"$images" || fail "page 1 is not ccitt: $images"
grep -q "^ 2 1 image $w $h gray 1 8 jpeg " <<<"$images" || fail "page 2 is not grey jpeg: $images"
pdftotext "$work/out.pdf" "$work/pdf.txt" || fail "pdftotext"
same_words "$work/pdf.txt" "code 54"

[ "$(head -c 5 "$work/out.rtf")" = '{\rtf' ] || fail "code 28 is not RTF"
pandoc -f rtf -t plain "$work/out.rtf" -o "$work/rtf.txt" || fail "pandoc"
same_words "$work/rtf.txt" "code 28"
echo "unattended writes documents: ok"
