#!/usr/bin/env bash
# Unattended runs never report a failure as success nor lose a file (run under
# tests/run-isolated, as root: the full and read-only disks are small tmpfs mounts in a mount
# namespace of the test's own, gone when it ends). A table of cases, each run through
# `quillora -auto` and through scripts/ocr.sh; after every case the old output is checked byte
# for byte, the destination's folder for temporary files left over, and TMPDIR for the run's
# private folder:
#  - one page or three, text (52) or searchable PDF (54), new or appended output, into a
#    read-only folder, a read-only file, a full disk: status 5 and "Error ... output file", the
#    old output as it was, no partial or empty file;
#  - a page without text and a page with a picture alone: status 4, the old output kept;
#  - SIGTERM, SIGINT and SIGHUP in the middle of a run: the run ends by that signal;
#  - 8 runs side by side, 50 rounds, sharing one learned-shapes dictionary: no engine error,
#    and the dictionary they leave loads;
#  - output names: 140 characters written, 141 refused by make-job as too long;
#  - scripts/ocr.sh: the status passed on and no path printed on failure, names with blanks and
#    parentheses and long paths read, several images to their own outputs or into one.
#   unattended_keeps_outputs.sh QUILLORA MAKE_JOB OCR_SH DRAW_PAGES
set -uo pipefail
q=$(realpath "$1") make_job=$(realpath "$2") ocr=$(realpath "$3") draw=$(realpath "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }

# The mounts need a mount namespace of our own: re-run inside one.
if [ -z "${QUILLORA_TEST_MOUNTS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || fail "this test mounts small file systems and must run as root"
  command -v unshare >/dev/null || fail "unshare is missing (util-linux)"
  QUILLORA_TEST_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
  fail "cannot make a mount namespace (unshare --mount)"
fi
for tool in convert python3 tiffcp; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps)"
done

export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export HOME="$work/home"  # the jobs' learned-shapes dictionary goes here
mkdir -p "$HOME"

# Pages: one page of print, three pages, a blank page, a page with a picture alone, and six A4
# pages (a run long enough to be stopped in its middle).
"$draw" "$work/page.tif" --pages 1 || fail "draw_pages"
"$draw" "$work/pages.tif" --pages 3 || fail "draw_pages"
"$draw" "$work/blank.tif" --pages 1 --blank || fail "draw_pages"
"$draw" "$work/a4.tif" --pages 3 --a4 || fail "draw_pages"
tiffcp "$work/a4.tif" "$work/a4.tif" "$work/long.tif" || fail "tiffcp"
convert -size 2400x3300 xc:white -fill gray40 -draw "circle 1200 1200 1200 400" \
  -draw "rectangle 300 2200 2100 3000" -monochrome -density 300 -units PixelsPerInch \
  -compress group4 "$work/picture.tif" || fail "convert"

mount_fs() {  # mount_fs DIR SIZE [ro]: a fresh tmpfs
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$1" || fail "cannot mount a tmpfs on $1 (root in a mount namespace is needed)"
}
fill_fs() {  # fill_fs DIR: no byte left
  dd if=/dev/zero of="$1/filler" bs=4k status=none 2>/dev/null
  dd if=/dev/zero of="$1/filler2" bs=1 status=none 2>/dev/null
  true
}
# The run's leftovers: the private folder in TMPDIR, temporary files beside the destination.
check_clean() {  # check_clean CASE DIR
  local left
  left=$(find "$TMPDIR" -maxdepth 1 -name 'quillora-*' | head -3)
  [ -z "$left" ] || fail "$1: a private temporary folder stayed in TMPDIR: $left"
  left=$(find "$2" -maxdepth 1 \( -name '*.??????' -o -name '*.tm6' -o -name '*.part' \) | head -3)
  [ -z "$left" ] || fail "$1: temporary files stayed beside the output: $left"
}
old_kept() {  # old_kept CASE FILE SAVED
  if [ -e "$3" ]; then
    cmp -s "$2" "$3" || fail "$1: the old output $2 changed"
  else
    [ ! -e "$2" ] || fail "$1: a failed run left $2 ($(stat -c %s "$2") bytes)"
  fi
}

jobs_for() {  # jobs_for OUTPUT: new and append jobs for text (52) and PDF (54)
  local o=$1
  "$make_job" "$work/new52.vbt" --output "$o.txt" --format 52 >/dev/null || fail "make-job $o.txt"
  "$make_job" "$work/add52.vbt" --output "$o.txt" --format 52 --append >/dev/null || fail "make-job $o.txt --append"
  "$make_job" "$work/new54.vbt" --output "$o.pdf" --format 54 >/dev/null || fail "make-job $o.pdf"
  "$make_job" "$work/add54.vbt" --output "$o.pdf" --format 54 --append >/dev/null || fail "make-job $o.pdf --append"
}

# Seeds an old output into DIR, runs, checks status, message, old output and leftovers.
run_case() {  # run_case CASE WANT_STATUS MESSAGE_REGEX JOB INPUT OUTPUT
  local name=$1 want=$2 message=$3 job=$4 input=$5 out=$6 got
  "$q" -auto "$work/$job.vbt" -input "$input" >"$work/stdout" 2>"$work/stderr"; got=$?
  [ "$got" -eq "$want" ] || { cat "$work/stderr" >&2; fail "$name: status $got, not $want"; }
  [ -z "$message" ] || grep -Eq "$message" "$work/stderr" || { cat "$work/stderr" >&2; fail "$name: no message /$message/"; }
  check_clean "$name" "$(dirname "$out")"
}

# 1. Write failures. Each row: case, the disk, the output there, job, input, old output or none.
full=$work/full ro=$work/ro
mount_fs "$full" 256k
mount_fs "$ro" 256k
printf 'old text output\r\n' >"$work/old.txt"
cp "$work/page.tif" "$work/old.pdf"  # any bytes stand for an old PDF
for ext in txt pdf; do
  cp "$work/old.$ext" "$ro/out.$ext"
  cp "$work/old.$ext" "$full/out.$ext"
done
# Jobs are made while the disks can still be written (make-job needs no write there).
jobs_for "$full/out"; for j in new52 add52 new54 add54; do mv "$work/$j.vbt" "$work/full-$j.vbt"; done
jobs_for "$full/fresh"; for j in new52 new54; do mv "$work/$j.vbt" "$work/fresh-$j.vbt"; done
jobs_for "$ro/out"; for j in new52 add52 new54 add54; do mv "$work/$j.vbt" "$work/ro-$j.vbt"; done
mount -o remount,ro "$ro" || fail "cannot make $ro read-only"
fill_fs "$full"
written='Error (writing to|opening) output file'
while read -r name job input out old; do
  run_case "$name" 5 "$written" "$job" "$work/$input" "$out"
  old_kept "$name" "$out" "$old"
done <<EOF
read-only-folder-text-1-page    ro-new52     page.tif  $ro/out.txt     $work/old.txt
read-only-folder-pdf-1-page     ro-new54     page.tif  $ro/out.pdf     $work/old.pdf
read-only-folder-text-3-pages   ro-new52     pages.tif $ro/out.txt     $work/old.txt
read-only-folder-pdf-append     ro-add54     page.tif  $ro/out.pdf     $work/old.pdf
full-disk-text-1-page           full-new52   page.tif  $full/out.txt   $work/old.txt
full-disk-pdf-1-page            full-new54   page.tif  $full/out.pdf   $work/old.pdf
full-disk-text-3-pages          full-new52   pages.tif $full/out.txt   $work/old.txt
full-disk-pdf-3-pages           full-new54   pages.tif $full/out.pdf   $work/old.pdf
full-disk-text-append           full-add52   page.tif  $full/out.txt   $work/old.txt
full-disk-pdf-append            full-add54   pages.tif $full/out.pdf   $work/old.pdf
full-disk-new-text              fresh-new52  page.tif  $full/fresh.txt none
full-disk-new-pdf               fresh-new54  pages.tif $full/fresh.pdf none
EOF
# A read-only file in a folder that can be written: root may write it, so the runs go as another
# user, in a folder of their own that user can reach (the test's folders are root's alone).
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
nb=$(mktemp -d /tmp/quillora-readonly-XXXXXX)
chmod 0755 "$nb"
mkdir -m 0700 "$nb/home" "$nb/tmp" "$nb/run" "$nb/out"
cp "$work/page.tif" "$work/pages.tif" "$nb/"
for ext in txt pdf; do cp "$work/old.$ext" "$nb/out/out.$ext"; done
"$make_job" "$nb/new52.vbt" --output "$nb/out/out.txt" --format 52 >/dev/null || fail "make-job read-only file"
"$make_job" "$nb/new54.vbt" --output "$nb/out/out.pdf" --format 54 >/dev/null || fail "make-job read-only file"
"$make_job" "$nb/add54.vbt" --output "$nb/out/out.pdf" --format 54 --append >/dev/null || fail "make-job read-only file"
chmod 0644 "$nb"/*.vbt "$nb"/*.tif
chown -R nobody "$nb/home" "$nb/tmp" "$nb/run" "$nb/out"
chmod 0444 "$nb/out/out.txt" "$nb/out/out.pdf"
for row in "new52 page.tif txt" "new54 pages.tif pdf" "add54 page.tif pdf"; do
  set -- $row
  TMPDIR=$nb/tmp QUILLORA_HOME=$nb/home QUILLORA_PROFILE=$nb/home/win.ini XDG_RUNTIME_DIR=$nb/run HOME=$nb/home \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$q" -auto "$nb/$1.vbt" -input "$nb/$2" \
    >"$work/stdout" 2>"$work/stderr"; got=$?
  [ "$got" -eq 5 ] || { cat "$work/stderr" >&2; rm -rf "$nb"; fail "read-only file, $1: status $got, not 5"; }
  grep -Eq "$written" "$work/stderr" || { cat "$work/stderr" >&2; rm -rf "$nb"; fail "read-only file, $1: no message"; }
  cmp -s "$nb/out/out.$3" "$work/old.$3" || { rm -rf "$nb"; fail "read-only file, $1: the old output changed"; }
  left=$(find "$nb/tmp" "$nb/out" -mindepth 1 \( -name 'quillora-*' -o -name '*.??????' \) | head -3)
  [ -z "$left" ] || { rm -rf "$nb"; fail "read-only file, $1: left $left"; }
done
rm -rf "$nb"

# 2. No characters read: 4, the old output kept (a text and an RTF with graphics output).
"$make_job" "$work/text.vbt" --output "$work/kept.txt" --format 52 >/dev/null || fail "make-job kept.txt"
"$make_job" "$work/rtf.vbt" --output "$work/kept.rtf" --format 28 --graphics >/dev/null || fail "make-job kept.rtf"
for row in "blank text" "picture text" "blank rtf" "picture rtf"; do
  set -- $row
  ext=${2/text/txt}
  printf 'old output' >"$work/kept.$ext"
  cp "$work/kept.$ext" "$work/kept.saved"
  run_case "no characters: $1 into $2" 4 "No characters" "$2" "$work/$1.tif" "$work/kept.$ext"
  old_kept "no characters: $1 into $2" "$work/kept.$ext" "$work/kept.saved"
done

# 3. Signals in the middle of a run: the run ends by the signal, nothing stays.
"$make_job" "$work/long.vbt" --output "$work/long.pdf" --format 54 >/dev/null || fail "make-job long.pdf"
printf 'old pdf' >"$work/long.pdf"
cp "$work/long.pdf" "$work/long.saved"
for sig in TERM INT HUP; do
  # A background command of a script ignores SIGINT unless told otherwise.
  env --default-signal=INT "$q" -auto "$work/long.vbt" -input "$work/long.tif" >/dev/null 2>"$work/stderr" &
  pid=$!
  # Wait (bounded) until the run has stored its pages in its private folder.
  for _ in $(seq 1 3000); do
    [ -n "$(find "$TMPDIR" -path "$TMPDIR/quillora-*/*" -name '*.tmp' 2>/dev/null | head -1)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -s "$sig" "$pid" 2>/dev/null || fail "SIG$sig: the run ended before the signal"
  wait "$pid"; got=$?
  [ "$got" -eq $((128 + $(kill -l "$sig"))) ] || { cat "$work/stderr" >&2; fail "SIG$sig: status $got"; }
  old_kept "SIG$sig" "$work/long.pdf" "$work/long.saved"
  check_clean "SIG$sig" "$work"
done

# 4. 8 runs side by side, 50 rounds, on one learned-shapes dictionary (two pages: the second
#    loads the dictionary the first saved while the other runs replace it).
"$draw" "$work/two.tif" --pages 2 || fail "draw_pages"
mkdir -p "$work/par"
for i in 1 2 3 4 5 6 7 8; do
  "$make_job" "$work/par$i.vbt" --output "$work/par/out$i.txt" --format 52 >/dev/null || fail "make-job par$i"
done
dictionary=$(find "$HOME" -maxdepth 1 -iname '*.dus' | head -1)
for round in $(seq 1 50); do
  pids=()
  for i in 1 2 3 4 5 6 7 8; do
    "$q" -auto "$work/par$i.vbt" -input "$work/two.tif" >"$work/par/log$i" 2>&1 &
    pids+=($!)
  done
  for i in 1 2 3 4 5 6 7 8; do
    wait "${pids[$((i - 1))]}"; got=$?
    [ "$got" -eq 0 ] || { cat "$work/par/log$i" >&2; fail "parallel round $round run $i ended with $got"; }
    ! grep -q "Internal LYN error" "$work/par/log$i" || { cat "$work/par/log$i" >&2; fail "parallel round $round run $i: engine error"; }
  done
done
dictionary=$(find "$HOME" -maxdepth 1 -iname '*.dus' | head -1)
[ -s "$dictionary" ] || fail "no dictionary was left in $HOME"
check_clean "parallel runs" "$HOME"
# The dictionary loads: a run that reads it (its second page) says nothing of it.
"$q" -auto "$work/par1.vbt" -input "$work/two.tif" >"$work/stdout" 2>"$work/stderr" || fail "a run after the parallel runs"
! grep -q "Internal LYN error" "$work/stderr" || { cat "$work/stderr" >&2; fail "the dictionary left does not load"; }

# 5. Output names: the settings' 140 characters are written, 141 refused as too long.
long_dir=$work/$(printf 'd%.0s' $(seq 1 60))
mkdir -p "$long_dir"
name140=$long_dir/$(printf 'n%.0s' $(seq 1 $((140 - ${#long_dir} - 5)))).txt
[ ${#name140} -eq 140 ] || fail "the test's name is ${#name140} characters"
"$make_job" "$work/n140.vbt" --output "$name140" --format 52 || fail "make-job refused a 140-character output name"
run_case "140-character output" 0 "" n140 "$work/page.tif" "$name140"
[ -s "$name140" ] || fail "the 140-character output was not written"
"$make_job" "$work/n141.vbt" --output "${name140%.txt}x.txt" --format 52 2>"$work/stderr" && fail "make-job took 141 characters"
grep -q "longer than 140 characters" "$work/stderr" || { cat "$work/stderr" >&2; fail "make-job did not say the name is too long"; }

# 6. scripts/ocr.sh on the program built here.
export QUILLORA_OCR_PROGRAM_DIR=$QUILLORA_PROGRAM_DIR
ocr_out=$("$ocr" --format text --output "$ro/out.txt" "$work/page.tif" 2>"$work/stderr"); got=$?
[ "$got" -eq 5 ] || { cat "$work/stderr" >&2; fail "ocr.sh into a read-only folder: status $got, not 5"; }
[ -z "$ocr_out" ] || fail "ocr.sh printed a path on failure: $ocr_out"
old_kept "ocr.sh read-only" "$ro/out.txt" "$work/old.txt"
odd=$work/$(printf 'p%.0s' $(seq 1 150))
mkdir -p "$odd" && cp "$work/page.tif" "$odd/scan (1).tif" && cp "$work/pages.tif" "$odd/second page.tif"
ocr_out=$(cd "$odd" && "$ocr" --format text "scan (1).tif" "second page.tif" 2>"$work/stderr") ||
  { cat "$work/stderr" >&2; fail "ocr.sh on odd names"; }
[ "$ocr_out" = "$odd/scan (1).txt"$'\n'"$odd/second page.txt" ] || fail "ocr.sh printed: $ocr_out"
[ -s "$odd/scan (1).txt" ] && [ -s "$odd/second page.txt" ] || fail "ocr.sh wrote no outputs"
ocr_out=$("$ocr" --format text --output "$odd/all (pages).txt" "$odd/scan (1).tif" "$odd/second page.tif" 2>"$work/stderr") ||
  { cat "$work/stderr" >&2; fail "ocr.sh --output with two images"; }
[ "$ocr_out" = "$odd/all (pages).txt" ] || fail "ocr.sh --output printed: $ocr_out"
all=$(wc -c <"$odd/all (pages).txt") one=$(wc -c <"$odd/scan (1).txt") two=$(wc -c <"$odd/second page.txt")
[ "$all" -gt "$one" ] && [ "$all" -gt "$two" ] || fail "ocr.sh --output did not hold both images ($all, $one, $two bytes)"
check_clean "ocr.sh" "$odd"

echo "unattended runs keep outputs: ok"
