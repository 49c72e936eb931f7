#!/usr/bin/env bash
# Exit statuses of unattended runs that end before any output (run under tests/run-isolated):
# missing input 2 with message 5155 naming the whole file (a name with a blank is one file), an
# unreadable job file 1, "-input" last on the line 1, an output format the language forbids 3;
# no private temporary folder stays behind.
#   unattended_statuses.sh QUILLORA MAKE_JOB_SH DRAW_PAGES
set -uo pipefail
q=$1 make_job=$2 draw=$3
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_status() {  # expect_status WANT DESCRIPTION -- COMMAND...
  local want=$1 what=$2; shift 3
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  [ "$got" -eq "$want" ] || { cat "$work/err" >&2; fail "$what: status $got, not $want"; }
}

"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || fail "make-job.sh"
# A damaged job (another first word) and a job whose format English does not allow (26, which
# the remote command would map to its successor), both patched into good jobs.
patch() {  # patch FILE OFFSET HEX-BYTES
  python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); f.write(bytes.fromhex(sys.argv[3]))' "$@"
}
cp "$work/job.vbt" "$work/bad.vbt" && patch "$work/bad.vbt" 0 bc02 || fail "bad.vbt"
"$make_job" "$work/rtf.vbt" --output "$work/out.rtf" --format 52 --language 1 || fail "make-job.sh"
patch "$work/rtf.vbt" 58 1a000000 || fail "rtf.vbt"
"$draw" "$work/page.tif" --pages 1 || fail "draw_pages"

expect_status 2 "missing input" -- "$q" -auto "$work/job.vbt" -input "$work/none.tif"
grep -q "Unable to open input file $work/none.tif" "$work/err" || fail "no message 5155"
expect_status 2 "missing input with a blank" -- "$q" -auto "$work/job.vbt" -input "$work/a b.tif"
grep -q "input file $work/a b.tif" "$work/err" || fail "a name with a blank was not one file"
expect_status 1 "wrong magic" -- "$q" -auto "$work/bad.vbt" -input "$work/page.tif"
expect_status 1 "missing job file" -- "$q" -auto "$work/none.vbt" -input "$work/page.tif"
expect_status 1 "-input last" -- "$q" -auto "$work/job.vbt" -input
expect_status 3 "format 26 under English" -- "$q" -auto "$work/rtf.vbt" -input "$work/page.tif"
[ ! -e "$work/out.rtf" ] || fail "a refused format wrote output"
left=$(find "$TMPDIR" -maxdepth 1 -name 'quillora-*' | wc -l)
[ "$left" -eq 0 ] || fail "$left private temporary folders stayed in TMPDIR"
echo "unattended statuses: ok"
