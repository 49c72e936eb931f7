#!/usr/bin/env bash
# Unattended Arabic and Hebrew runs through the recognition add-ons (run under tests/run-isolated):
# a page of one line shaped by hb-view (Noto fonts, 300 dpi, bilevel) read back as Unicode text
# (code 52), 8-bit text in code pages 1255 (Hebrew 27) and 1256 (Arabic 14), and Arabic RTF (code
# 28) holding \ansicpg1256 and \rtlpar that LibreOffice reads back; an English page converted to
# a Word 97 document by LibreOffice (code 43), or kept as RTF without it (status 5); without libocr.so a Hebrew run
# says so and ends with status 4 (no characters), without libopaocr32.so an Arabic run says
# nothing and ends with 4.
#   unattended_addons.sh QUILLORA MAKE_JOB
set -uo pipefail
q=$1 make_job=$2
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in hb-view convert iconv soffice file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps/office-addons.list)"
done
fonts=/usr/share/fonts/truetype/noto
hebrew="ספר חדש" arabic="كتاب جديد"

page() {  # page FONT TEXT FILE: the line on a white 300-dpi page, Group 4
  local font=$fonts/$1
  [ -e "$font" ] || font=/usr/share/fonts/truetype/dejavu/$1
  hb-view --font-file="$font" --font-size=64 --margin=40 -O png -o "$work/line.png" "$2" || fail "hb-view"
  convert -size 2480x1200 xc:white "$work/line.png" -geometry +300+300 -composite -threshold 50% \
    -type bilevel -density 300 -units PixelsPerInch -compress Group4 "$3" || fail "convert"
}
page NotoSansHebrew-Regular.ttf "$hebrew" "$work/hebrew.tif"
page NotoNaskhArabic-Regular.ttf "$arabic" "$work/arabic.tif"

run() {  # run LANGUAGE CODE INPUT OUTPUT [PROGRAM]: the run's status
  "$make_job" "$work/job.vbt" --output "$4" --format "$2" --language "$1" || fail "job $1 $2"
  QUILLORA_SOFFICE=none OMP_THREAD_LIMIT=1 "${5:-$q}" -auto "$work/job.vbt" -input "$3" >"$work/out" 2>"$work/err"
}
has_line() {  # has_line FILE CODE_PAGE TEXT WHAT
  local text
  text=$(iconv -f "$2" -t UTF-8 "$1") || fail "$4: not $2"
  case "$text" in *"$3"*) ;; *) fail "$4: '$text' lacks '$3'" ;; esac
}

run 79 52 "$work/hebrew.tif" "$work/hebrew52.txt" || fail "Hebrew code 52 ended with $?"
has_line "$work/hebrew52.txt" UTF-16LE "$hebrew" "Hebrew code 52"
run 79 27 "$work/hebrew.tif" "$work/hebrew27.txt" || fail "Hebrew code 27 ended with $?"
has_line "$work/hebrew27.txt" CP1255 "$hebrew" "Hebrew code 27"
run 58 14 "$work/arabic.tif" "$work/arabic14.txt" || fail "Arabic code 14 ended with $?"
has_line "$work/arabic14.txt" CP1256 "$arabic" "Arabic code 14"
run 58 52 "$work/arabic.tif" "$work/arabic52.txt" || fail "Arabic code 52 ended with $?"
has_line "$work/arabic52.txt" UTF-16LE "$arabic" "Arabic code 52"
run 58 28 "$work/arabic.tif" "$work/arabic28.rtf" || fail "Arabic code 28 ended with $?"
grep -q 'ansicpg1256' "$work/arabic28.rtf" || fail "Arabic RTF without code page 1256"
grep -q 'rtlpar' "$work/arabic28.rtf" || fail "Arabic RTF without a right-to-left paragraph"
soffice --headless --norestore "-env:UserInstallation=file://$work/lo" --convert-to 'txt:Text (encoded):UTF8' \
  --outdir "$work/lo-out" "$work/arabic28.rtf" >/dev/null 2>&1 || fail "soffice"
has_line "$work/lo-out/arabic28.txt" UTF-8 "$arabic" "Arabic RTF read by LibreOffice"

# Word conversion by the real LibreOffice: an English page as code 43 gives a Word 97 document
# that reads back as the words of the code-27 text.
page DejaVuSans.ttf "The quick brown fox jumps over the lazy dog" "$work/english.tif"
run 1 27 "$work/english.tif" "$work/english.txt" || fail "English code 27 ended with $?"
"$make_job" "$work/job.vbt" --output "$work/english.doc" --format 43 --language 1 || fail "job 43"
OMP_THREAD_LIMIT=1 "$q" -auto "$work/job.vbt" -input "$work/english.tif" >"$work/out" 2>"$work/err" ||
  { cat "$work/err" >&2; fail "code 43 ended with $?"; }
file "$work/english.doc" | grep -q "Composite Document File V2" || fail "code 43: $(file "$work/english.doc")"
soffice --headless --norestore "-env:UserInstallation=file://$work/lo" --convert-to 'txt:Text (encoded):UTF8' \
  --outdir "$work/lo-out" "$work/english.doc" >/dev/null 2>&1 || fail "soffice on the .doc"
[ "$(sed '1s/^\xEF\xBB\xBF//' "$work/lo-out/english.txt" | tr -s ' \r\n' '\n\n\n' | sed '/^$/d')" = \
  "$(tr -s ' \r\n' '\n\n\n' < "$work/english.txt" | sed '/^$/d')" ] || fail "the .doc lacks the words of code 27"

# Without an office program the conversion keeps the RTF beside the destination and the run
# ends "not delivered" (5).
run 1 43 "$work/english.tif" "$work/kept.doc"; status=$?
[ "$status" -eq 5 ] || fail "code 43 without an office program: status $status, not 5"
[ ! -e "$work/kept.doc" ] && grep -q '^{\\rtf' "$work/kept.rtf" || fail "code 43 without an office program kept no RTF"

# A program folder without one add-on: the program is copied (its folder is its own), the rest
# linked.
for missing in libocr.so libopaocr32.so; do
  rm -rf "$work/bin" && mkdir "$work/bin" || fail "bin"
  for f in "$QUILLORA_PROGRAM_DIR"/*; do
    [ "$(basename "$f")" = "$missing" ] && continue
    ln -s "$f" "$work/bin/$(basename "$f")"
  done
  rm "$work/bin/quillora" && cp "$q" "$work/bin/quillora" || fail "copy"
  if [ "$missing" = libocr.so ]; then
    run 79 52 "$work/hebrew.tif" "$work/none.txt" "$work/bin/quillora"; status=$?
    grep -q "Can't load OCR.DLL for Hebrew recognition" "$work/err" || fail "no message without libocr.so"
  else
    run 58 52 "$work/arabic.tif" "$work/none.txt" "$work/bin/quillora"; status=$?
    grep -q "OCR.DLL\|opaocr" "$work/err" && fail "a message without libopaocr32.so"
  fi
  [ "$status" -eq 4 ] || { cat "$work/err" >&2; fail "without $missing: status $status, not 4"; }
done
echo "unattended add-ons: ok"
