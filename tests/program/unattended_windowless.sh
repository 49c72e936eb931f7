#!/usr/bin/env bash
# An unattended run without a display shows no window (run under tests/run-isolated): on the
# offscreen and the minimal platform a page reads as the engine alone reads it and the run ends
# with 0, without loading the system's font configuration (a missing FONTCONFIG_FILE makes the
# font library complain on standard error when it is loaded: also at the end, where the
# platform's font database frees it) and without writing the tool bar's "Toolbar" key into the
# profile; a blank page still ends with 4 and a missing input with 2; no private temporary folder
# stays behind.
#   unattended_windowless.sh QUILLORA MAKE_JOB_SH DRAW_PAGES DATA_FOLDER
set -uo pipefail
q=$1 make_job=$2 draw=$3 data=$4
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }

"$draw" "$work/page.tif" --pages 1 --engine-text "$work/engine.txt" --data "$data" || fail "draw_pages"
"$draw" "$work/blank.tif" --pages 1 --blank || fail "draw_pages --blank"
"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || fail "make-job.sh"

# run PLATFORM INPUT: the run's status, its messages in $work/err
run() {
  QT_QPA_PLATFORM=$1 FONTCONFIG_FILE="$work/no-such-fonts.conf" "$q" -auto "$work/job.vbt" -input "$2" \
    >"$work/out" 2>"$work/err"
}

for platform in offscreen minimal; do
  rm -f "$work/out.txt" "$QUILLORA_PROFILE"
  run "$platform" "$work/page.tif"; status=$?
  [ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "$platform: the run ended with $status"; }
  iconv -f UTF-16LE -t UTF-8 "$work/out.txt" > "$work/out.utf8" || fail "$platform: output not UTF-16LE"
  python3 "$support/same_words.py" "$work/out.utf8" "$work/engine.txt" 20 \
    || fail "$platform: the output does not read as the engine alone"
  if grep -qi fontconfig "$work/err"; then
    cat "$work/err" >&2
    fail "$platform: the run loaded the font configuration"
  fi
  if [ -e "$QUILLORA_PROFILE" ] && grep -qi '^toolbar=' "$QUILLORA_PROFILE"; then
    fail "$platform: the run wrote the tool bar's key into the profile"
  fi
  run "$platform" "$work/blank.tif"; status=$?
  [ "$status" -eq 4 ] || fail "$platform: a blank page ended with $status, not 4"
  run "$platform" "$work/none.tif"; status=$?
  [ "$status" -eq 2 ] || fail "$platform: a missing input ended with $status, not 2"
done

left=$(find "$TMPDIR" -maxdepth 1 -name 'quillora-*' | wc -l)
[ "$left" -eq 0 ] || fail "$left private temporary folders stayed in TMPDIR"
echo "unattended windowless: ok"
