#!/usr/bin/env bash
# Reads a page image with the program quillora and writes the recognised text into a file in the
# current folder (by default a searchable PDF: the page image with the text under it), printing
# that file's path.
#
#   scripts/ocr.sh [--language LANG] [--format FORMAT] [--output FILE] [IMAGE]
#   scripts/ocr.sh --languages
#
# Without IMAGE it draws a sample page of its own (printed English text, CCITT Group 4 TIFF at
# 300 dpi) and reads that. IMAGE is a page image file the program opens (TIFF, BMP, PCX, DCX,
# JPEG, PNG, Sun raster, GEM); every page of a multi-page file is read into one output file.
#   --language LANG   recognition language: a name ("english", "greek", "russian", "korean",
#                     "e-13b" ...), its code or its number; default english. --languages lists the
#                     languages the program reads, as its window offers them.
#   --format FORMAT   pdf    searchable PDF: the page image with the text under it (code 54;
#                            default)
#                     text   Unicode text, UTF-16 with a byte-order mark, CR LF (code 52)
#                     ansi   8-bit text in the language's code page (code 27)
#                     csv    delimited text, ";" between cells (code 47)
#                     tab    delimited text, TAB between cells (code 48)
#                     rtf    RTF keeping the page's layout (code 26)
#                     or an output format code
#   --output FILE     the output file (default: the image's name with the format's extension)
#
# The run is unattended ("quillora -auto JOB -input IMAGE"), without a window, in surroundings of
# its own (settings, state and temporary folders in a private folder), so that it never meets a
# running quillora. Its exit status is the program's: 0 written, 1 bad command line or settings,
# 2 the image could not be read, 3 recognition not run (for example a format the language does
# not allow), 4 no characters found (nothing written), 5 the output could not be written.
#
# On a fresh Debian 12 machine it first installs what the build needs (scripts/install-deps.sh,
# with sudo when not run as root), then builds the program in Release mode in build/ocr.
#   QUILLORA_OCR_BUILD_DIR  build folder (default: build/ocr)
#   QUILLORA_JOBS           parallel jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLORA_OCR_BUILD_DIR:-$root/build/ocr}
jobs=${QUILLORA_JOBS:-$(nproc)}

language=english format=pdf output="" image="" list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --language) [ $# -ge 2 ] || { echo "ocr: --language needs a value" >&2; exit 1; }; language=$2; shift 2 ;;
    --format) [ $# -ge 2 ] || { echo "ocr: --format needs a value" >&2; exit 1; }; format=$2; shift 2 ;;
    --output) [ $# -ge 2 ] || { echo "ocr: --output needs a value" >&2; exit 1; }; output=$2; shift 2 ;;
    --languages) list=1; shift ;;
    -h|--help) sed -n '2,34p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ocr: unknown option $1" >&2; exit 1 ;;
    *)
      [ -z "$image" ] || { echo "ocr: one image at a time" >&2; exit 1; }
      image=$1; shift ;;
  esac
done
if [ -n "$image" ] && [ ! -f "$image" ]; then
  echo "ocr: no such file: $image" >&2
  exit 2
fi

case "$format" in
  pdf) code=54 ext=pdf ;;
  text) code=52 ext=txt ;;
  ansi) code=27 ext=txt ;;
  csv) code=47 ext=csv ;;
  tab) code=48 ext=txt ;;
  rtf) code=26 ext=rtf ;;
  *[!0-9]*|"") echo "ocr: unknown format $format (pdf, text, ansi, csv, tab, rtf or a code)" >&2; exit 1 ;;
  *) code=$format ext=out ;;
esac

"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_TESTS=OFF \
  -DQUILLORA_BENCH=OFF >&2
cmake --build "$build" --parallel "$jobs" --target quillora quillora-remote list_languages draw_pages >&2
quillora="$build/stage/quillora"
draw="$build/tests/program/draw_pages"

# The languages the staged program reads, asked of the program's own list (the window offers the
# same): number, code and English name.
languages=$("$build/tests/program/list_languages" "$build/stage")
if [ "$list" -eq 1 ]; then
  printf '%s\n' "$languages" | awk -F'\t' '{printf "%-4s %-4s %s\n", $1, $2, $3}'
  exit 0
fi
number=$(printf '%s\n' "$languages" | awk -F'\t' -v want="${language,,}" '
  { name = tolower($3); bare = name; gsub(/-/, "", bare) }
  $1 == want || tolower($2) == want || name == want || bare == want { print $1; exit }')
if [ -z "$number" ]; then
  echo "ocr: unknown language $language (scripts/ocr.sh --languages lists them)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-ocr-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/home" "$work/config" "$work/run"
if [ -z "$image" ]; then
  "$draw" "$work/sample.tif" --pages 2
  input="$work/sample.tif"
  base=quillora-sample
else
  input=$(realpath "$image")
  base=$(basename "${image%.*}")
fi
[ -n "$output" ] || output="$base.$ext"
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac
QUILLORA_PROGRAM_DIR="$build/stage" "$root/scripts/make-job.sh" "$work/job.vbt" \
  --output "$output" --format "$code" --language "$number" || exit 1

status=0
QUILLORA_HOME="$work/home" QUILLORA_PROFILE="$work/config/win.ini" XDG_RUNTIME_DIR="$work/run" \
  QT_QPA_PLATFORM=offscreen QUILLORA_UI=batch \
  "$quillora" -auto "$work/job.vbt" -input "$input" || status=$?
if [ "$status" -ne 0 ]; then
  echo "ocr: quillora ended with status $status" >&2
  exit "$status"
fi
echo "$output"
