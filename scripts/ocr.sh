#!/usr/bin/env bash
# Reads page images with the program quillora and writes the recognised text of each into a file
# in the current folder (by default a searchable PDF: the page image with the text under it),
# printing each file's path, one a line, and nothing else.
#
#   scripts/ocr.sh [--language LANG] [--format FORMAT] [--output FILE] [IMAGE...]
#   scripts/ocr.sh --languages
#
# Without IMAGE it draws a sample page of its own (printed English text, CCITT Group 4 TIFF at
# 300 dpi) and reads that. An IMAGE is a page image file the program opens (TIFF, BMP, PCX, DCX,
# JPEG, PNG, Sun raster, GEM), under any name the file system allows; every page of a multi-page
# file is read into one output file. Several images are read one after the other, each into its
# own output, or all into the one --output file.
#   --language LANG   recognition language: a name ("english", "greek", "russian", "korean",
#                     "e-13b" ...), its code or its number; default english. --languages lists the
#                     languages the program reads, as its window offers them.
#   --format FORMAT   pdf    searchable PDF: the page image with the text under it (code 54;
#                            default)
#                     text   Unicode text, UTF-16 with a byte-order mark, CR LF (code 52)
#                     ansi   8-bit text in the language's code page (code 27)
#                     csv    delimited text, ";" between cells (code 47)
#                     tab    delimited text, TAB between cells (code 48)
#                     rtf    RTF of the body text, without frames (code 26)
#                     or an output format code
#   --output FILE     the output file (default: each image's name with the format's extension);
#                     with several images, all of them go into it, in order
#
# Each run is unattended ("quillora -auto JOB -input IMAGE"), without a window, in surroundings
# of its own (settings, state and temporary folders in a private folder), so that it never meets
# a running quillora. An output is replaced only once it is whole: a failed run leaves an older
# file of that name as it was. The exit status is the program's (of the first image that
# failed; the images after it are still read, except into one --output file, which is then left
# as it was): 0 written, 1 bad command line or settings, 2 the
# image could not be read, 3 recognition not run (for example a format the language does not
# allow), 4 no characters found (nothing written), 5 the output could not be written. On failure
# the program's message and "ocr: ..." go to standard error and no path is printed for that image.
#
# Names that cannot travel in the program's settings or on its command line (over 140
# characters, holding blanks, parentheses, commas, brackets or other characters outside letters,
# digits and "._/+=:@%~-", or a word the program takes for a switch such as "-input") are passed
# as short links in the private folder; such an output is written there and then
# moved into place through a temporary file beside it.
#
# The first call builds the program in Release mode in build/ocr (after installing what the
# build needs: scripts/install-deps.sh, with sudo when not run as root), its output going to
# build/ocr/ocr-build.log; later calls go straight to the program while the source tree is as it
# was at that build (a stamp of the tree: the commit, the changes to it and the untracked files).
#   QUILLORA_OCR_BUILD_DIR    build folder (default: build/ocr)
#   QUILLORA_OCR_PROGRAM_DIR  use the program in this folder (a build's stage folder) as it is
#   QUILLORA_JOBS             parallel build jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLORA_OCR_BUILD_DIR:-$root/build/ocr}
jobs=${QUILLORA_JOBS:-$(nproc)}
die() { echo "ocr: $2" >&2; exit "$1"; }

language=english format=pdf output="" list=0
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --language) [ $# -ge 2 ] || die 1 "--language needs a value"; language=$2; shift 2 ;;
    --format) [ $# -ge 2 ] || die 1 "--format needs a value"; format=$2; shift 2 ;;
    --output) [ $# -ge 2 ] || die 1 "--output needs a value"; output=$2; shift 2 ;;
    --languages) list=1; shift ;;
    -h|--help) sed -n '2,50p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; images+=("$@"); break ;;
    -*) die 1 "unknown option $1" ;;
    *) images+=("$1"); shift ;;
  esac
done
for image in "${images[@]}"; do
  [ -f "$image" ] || die 2 "no such file: $image"
  [ -r "$image" ] || die 2 "cannot read $image: permission denied"
done

case "$format" in
  pdf) code=54 ext=pdf ;;
  text) code=52 ext=txt ;;
  ansi) code=27 ext=txt ;;
  csv) code=47 ext=csv ;;
  tab) code=48 ext=txt ;;
  rtf) code=26 ext=rtf ;;
  *[!0-9]*|"") die 1 "unknown format $format (pdf, text, ansi, csv, tab, rtf or a code)" ;;
  *) code=$format ext=out ;;
esac

# The state of the source tree the program is built from.
tree_stamp() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" rev-parse HEAD
    git -C "$root" diff HEAD --binary --no-ext-diff
    git -C "$root" ls-files -o --exclude-standard -z | (cd "$root" && xargs -0 -r stat -c '%n %s %Y')
  else
    find "$root" \( -path "$root/build" -o -path "$root/build-*" -o -path "$root/.git" \) -prune -o \
      -type f -printf '%P %s %T@\n' | LC_ALL=C sort
  fi | sha1sum | cut -d' ' -f1
}

if [ -n "${QUILLORA_OCR_PROGRAM_DIR:-}" ]; then
  stage=$QUILLORA_OCR_PROGRAM_DIR
  tools=$stage/../tests/program
else
  stage=$build/stage tools=$build/tests/program
  stamp=$(tree_stamp)
  current() { [ -x "$stage/quillora" ] && [ -x "$tools/draw_pages" ] && [ "$(cat "$build/ocr-stamp" 2>/dev/null)" = "$stamp" ]; }
  if ! current; then
    # Calls side by side: one builds, the others wait for it and then find the build current.
    mkdir -p "$build"
    exec 9>"$build/ocr.lock"
    flock 9
  fi
  if ! current; then
    log=$build/ocr-build.log
    echo "ocr: building quillora (log: $log)" >&2
    if ! { "$root/scripts/install-deps.sh" &&
           cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_TESTS=OFF -DQUILLORA_BENCH=OFF &&
           cmake --build "$build" --parallel "$jobs" --target quillora quillora-remote list_languages draw_pages
         } >"$log" 2>&1; then
      tail -n 20 "$log" >&2
      die 1 "the build failed (log: $log)"
    fi
    echo "$stamp" >"$build/ocr-stamp"
  fi
  exec 9>&-
fi
quillora=$stage/quillora
[ -x "$quillora" ] || die 1 "no program in $stage"

# The languages the staged program reads, asked of the program's own list (the window offers the
# same): number, code and English name.
languages=$("$tools/list_languages" "$stage")
if [ "$list" -eq 1 ]; then
  printf '%s\n' "$languages" | awk -F'\t' '{printf "%-4s %-4s %s\n", $1, $2, $3}'
  exit 0
fi
number=$(printf '%s\n' "$languages" | awk -F'\t' -v want="${language,,}" '
  { name = tolower($3); bare = name; gsub(/-/, "", bare) }
  $1 == want || tolower($2) == want || name == want || bare == want { print $1; exit }')
[ -n "$number" ] || die 1 "unknown language $language (scripts/ocr.sh --languages lists them)"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-ocr-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/home" "$work/config" "$work/run" "$work/tmp" "$work/in"
if [ ${#images[@]} -eq 0 ]; then
  "$tools/draw_pages" "$work/sample.tif" --pages 2 >/dev/null
  images=("$work/sample.tif")
  [ -n "$output" ] || output=quillora-sample.$ext
fi

absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
travels() {  # travels NAME: the name can be given to the program as it is
  local LC_ALL=C lowered=${1,,}
  [[ $1 =~ ^[A-Za-z0-9._/+=:@%~-]+$ ]] && [ ${#1} -le 140 ] &&
    [[ $lowered != *-auto* && $lowered != *-input* && $lowered != *-learn* && $lowered != *-next* && $lowered != *-nologo* ]]
}
output_travels() {  # output_travels FILE: the name and its folder can be named in a job
  local name
  name=$(basename "$1")
  travels "$1" && [ ${#name} -le 117 ] && [ -d "$(dirname "$1")" ]
}

# The jobs: NAME OUTPUT [--append]; made once per output. Their learned-shapes dictionary lies
# in the private home, whatever documents folder the user's desktop names (a missing one would
# end every run with 6).
make_job() {
  QUILLORA_PROGRAM_DIR=$stage HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DOCUMENTS_DIR= \
    "$root/scripts/make-job.sh" "$work/$1.vbt" \
    --output "$2" --format "$code" --language "$number" ${3:+"$3"} >/dev/null 2>"$work/make-job.log" ||
    { cat "$work/make-job.log" >&2; die 1 "no settings could be made for the run"; }
}

# One run of the program: IMAGE JOB; its status; its messages kept in $work/run.log.
run() {
  local input=$1 status=0
  if ! travels "$input"; then
    local suffix=${input##*.}
    [[ $suffix =~ ^[A-Za-z0-9]{1,5}$ ]] && [ "$suffix" != "$input" ] || suffix=img
    input=$work/in/page$((++linked)).$suffix
    ln -s "$1" "$input"
  fi
  QUILLORA_HOME="$work/home" QUILLORA_PROFILE="$work/config/win.ini" XDG_RUNTIME_DIR="$work/run" \
    TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false;qt.qpa.*=false' \
    QUILLORA_UI=batch HOME="$work/home" "$quillora" -auto "$work/$2.vbt" -input "$input" \
    >"$work/run.log" 2>&1 </dev/null || status=$?
  return "$status"
}
failed() {  # failed STATUS IMAGE: the program's messages, without the toolkit's
  grep -v -e 'propagateSizeHints' -e '^QStandardPaths' "$work/run.log" >&2 || true
  echo "ocr: quillora ended with status $1 on $2" >&2
}

# Moves the private output FROM onto TO through a temporary file beside TO: 0, or 5.
commit() {
  local from=$1 to=$2 temp
  if [ -e "$to" ] && { [ ! -f "$to" ] || [ ! -w "$to" ]; }; then
    echo "ocr: cannot write $to: permission denied" >&2; return 5
  fi
  temp=$(mktemp "$to.XXXXXX" 2>/dev/null) || { echo "ocr: cannot write in $(dirname "$to")" >&2; return 5; }
  if [ -e "$to" ]; then chmod --reference="$to" "$temp"; else chmod "$(printf '%o' $((0666 & ~0$(umask))))" "$temp"; fi
  if ! { cat "$from" >"$temp" && sync "$temp" && mv -f "$temp" "$to"; } 2>"$work/commit.log"; then
    rm -f "$temp"
    echo "ocr: cannot write $to: $(tail -n 1 "$work/commit.log")" >&2
    return 5
  fi
}

linked=0 result=0
note() { [ "$result" -ne 0 ] || result=$1; }
if [ -n "$output" ] && [ ${#images[@]} -gt 1 ]; then
  # All images into one output: the first starts it, the others add to it; moved into place
  # when every image was read.
  output=$(absolute "$output")
  make_job first "$work/out.$ext"
  make_job more "$work/out.$ext" --append
  job=first status=0
  for image in "${images[@]}"; do
    run "$(absolute "$image")" "$job" || { status=$?; failed "$status" "$image"; break; }
    job=more
  done
  if [ "$status" -eq 0 ]; then
    commit "$work/out.$ext" "$output" || status=$?
  fi
  [ "$status" -ne 0 ] || printf '%s\n' "$output"
  exit "$status"
fi

single=""
for image in "${images[@]}"; do
  target=${output:-$(basename "${image%.*}").$ext}
  target=$(absolute "$target")
  status=0
  if [ ${#images[@]} -eq 1 ] && output_travels "$target"; then
    # The program writes the output itself.
    make_job direct "$target"
    run "$(absolute "$image")" direct || { status=$?; failed "$status" "$image"; }
  else
    [ -n "$single" ] || { make_job private "$work/out.$ext"; single=1; }
    rm -f "$work/out.$ext"
    run "$(absolute "$image")" private || { status=$?; failed "$status" "$image"; }
    [ "$status" -ne 0 ] || commit "$work/out.$ext" "$target" || status=$?
  fi
  if [ "$status" -eq 0 ]; then printf '%s\n' "$target"; else note "$status"; fi
done
exit "$result"
