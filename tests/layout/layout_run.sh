#!/usr/bin/env bash
# One page of the layout set through every layout-keeping format of the program, each output
# rendered in its reader and judged against the page (run under tests/run-isolated):
#
#   layout_run.sh QUILLORA MAKE_JOB LAYOUT_PAGES PAGE REVIEW_DIR [FORMAT...]
#
# With FORMATs (names below), only those are written and judged.
# The page (layout_pages PAGE) is read by `quillora -auto` in its language and written as:
#   fermata-rtf  code 28 with graphics (the formatting library's RTF, frames)
#   fermata-html code 34 with graphics (the formatting library's HTML, placed blocks; a job of
#                code 35 changed to 34, as a settings file may hold it)
#   pdf-53       code 53 with graphics (PDF text, pictures of the graphic windows)
#   pdf-54       code 54 (PDF image-text: the page image under invisible text)
#   layout-rtf   code 37 with graphics (the program's own layout RTF writer, frames)
#   word         code 43 (Word 97 ".doc", converted by LibreOffice at delivery)
#   wordpad      code 412 (send-to WordPad: the RTF handed to the office program, here a stand-in
#                that notes what it was given)
# The RTF, HTML and Word files go through LibreOffice to PDF in one call; each PDF is judged by
# layout_judge.py, which writes REVIEW_DIR/PAGE-FORMAT.png (the page beside its rendering).
# Codes 34, 37 and 412 carry no pictures (the program offers graphics only with the codes of its
# format lists): their pages are judged without them, the picture's place left blank.
# Greek never reaches PDF (the program refuses it), so the Greek page has no PDF formats. The
# judge asks only for the words the program read (its Unicode text, code 52, of the same page):
# recognition is not judged here, where the words it read stand is.
set -uo pipefail
q=$1 make_job=$2 draw=$3 page=$4 review=$5
shift 5
only=" $* "
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/layout-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in soffice pdftoppm pdftotext pdfinfo convert python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps/layout-render.list)"
done
soffice=$(command -v soffice)

"$draw" "$page" "$work/page.tif" "$work/page.json" || fail "layout_pages $page"
language=1
case "$page" in
  greek) language=17 ;;
  russian) language=32 ;;
esac
formats="fermata-rtf:28:rtf:g fermata-html:35:htm:g:none pdf-53:53:pdf:g pdf-54:54:pdf: layout-rtf:28:rtf:g:none word:43:doc: wordpad:28:rtf:g:none"
# What the program reads of the page (Unicode text, code 52): the words the judge asks for.
"$make_job" "$work/read.vbt" --output "$work/read.txt" --format 52 --language "$language" >/dev/null \
  || fail "read: make-job"
QUILLORA_SOFFICE=none "$q" -auto "$work/read.vbt" -input "$work/page.tif" >"$work/read.log" 2>&1 \
  || { cat "$work/read.log" >&2; fail "read (code 52)"; }
[ -s "$work/read.txt" ] || fail "read: no text"
[ "$page" = greek ] && formats=${formats//pdf-53:53:pdf:g /} && formats=${formats//pdf-54:54:pdf: /}
if [ "$only" != "  " ]; then
  chosen=""
  for f in $formats; do case "$only" in *" ${f%%:*} "*) chosen+="$f " ;; esac; done
  formats=$chosen
  [ -n "$formats" ] || fail "no format of$only for $page"
fi

# The office program seen by send-to WordPad: keeps a copy of the document it is given (the last
# argument, a temporary file of the run) and hands its arguments through a pipe that the test
# reads once the run is over.
mkfifo "$work/wordpad-args"
cat > "$work/office-standin" <<EOF
#!/bin/sh
for last; do :; done
cp "\$last" "$work/wordpad.rtf"
printf '%s\n' "\$@" > "$work/wordpad-args"
EOF
chmod +x "$work/office-standin"

set_job() {  # set_job JOB FORMAT SENDTO FILE_CODE
  python3 - "$@" <<'PY' || fail "cannot set the format of $1"
import struct, sys
job = bytearray(open(sys.argv[1], "rb").read())
for at, value in ((58, sys.argv[2]), (74, sys.argv[3]), (78, sys.argv[4])):
    struct.pack_into("<i", job, at, int(value))
open(sys.argv[1], "wb").write(job)
PY
}

to_convert=()
for f in $formats; do
  IFS=: read -r name code ext graphics pictures <<<"$f"
  out="$work/$name.$ext"
  "$make_job" "$work/$name.vbt" --output "$out" --format "$code" --language "$language" \
    ${graphics:+--graphics} >/dev/null || fail "$name: make-job"
  # HTML with placed blocks (code 34), the layout RTF writer with frames (37, which a remote
  # command maps to 41) and send-to WordPad (412) are chosen in settings files only: the job gets its code as the format in force and as the
  # output-file or send-to code (the settings record after the file's two-byte head: format at
  # 56, send-to code at 72, output-file code at 76).
  case "$name" in
    fermata-html) set_job "$work/$name.vbt" 34 0 34 ;;
    layout-rtf) set_job "$work/$name.vbt" 37 0 37 ;;
    wordpad) set_job "$work/$name.vbt" 412 412 0 ;;
  esac
  office=none
  [ "$name" = word ] && office=$soffice
  [ "$name" = wordpad ] && office="$work/office-standin"
  QUILLORA_SOFFICE=$office "$q" -auto "$work/$name.vbt" -input "$work/page.tif" >"$work/$name.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || { cat "$work/$name.log" >&2; fail "$name (code $code) ended with $status"; }
  if [ "$name" = wordpad ]; then
    given=$(timeout 60 cat "$work/wordpad-args")
    [ "$(head -n 1 <<<"$given")" = --writer ] || fail "wordpad: the office program was not started for Writer: $given"
  fi
  [ -s "$out" ] || fail "$name: no output $out"
  case "$ext" in pdf) ;; *) to_convert+=("$out") ;; esac
done

mkdir -m 0700 "$work/lo" "$work/converted"
"$soffice" -env:UserInstallation="file://$work/lo" --headless --convert-to pdf --outdir "$work/converted" \
  "${to_convert[@]}" >"$work/soffice.log" 2>&1 || { cat "$work/soffice.log" >&2; fail "LibreOffice"; }

failed=0
for f in $formats; do
  IFS=: read -r name code ext graphics pictures <<<"$f"
  pdf="$work/$name.pdf"
  [ "$ext" = pdf ] || pdf="$work/converted/$name.pdf"
  [ -s "$pdf" ] || { echo "FAIL $page-$name: LibreOffice made no PDF of $name.$ext" >&2; failed=1; continue; }
  python3 "$here/layout_judge.py" "$work/page.json" "$work/page.tif" "$pdf" "$page-$name" \
    --review "$review" --read "$work/read.txt" ${pictures:+--no-pictures} || failed=1
done
[ "$failed" -eq 0 ] || fail "$page: some renderings do not keep the page's layout (pictures in $review)"
echo "layout of $page: ok"
