#!/usr/bin/env bash
# An unattended run takes its pages from the scanner (run under tests/run-isolated): the job's
# input source is the scanner "twainsrc,0" named in the profile, with the feeder on; the fake
# source manager's tray holds three sheets of one printed page. The run ends with 0 and the
# output holds that page's words three times, as the engine alone reads them.
#   unattended_scans_pages.sh QUILLORA MAKE_JOB SCANNER_JOB DRAW_PAGES DATA_FOLDER FAKE_SOURCE_MANAGER
set -uo pipefail
q=$1 make_job=$2 scanner_job=$3 draw=$4 data=$5 fake_dsm=$6
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }

"$draw" "$work/page.tif" --pages 1 --engine-text "$work/engine.txt" --data "$data" || fail "draw_pages"
convert "$work/page.tif" -depth 8 "$work/page.pgm" || fail "convert"
cat > "$work/fake.ini" <<INI
[devices]
count=1
[device0]
name=fake:0
model=frontend-tester
resolutions=200,300,600
sheets=3
sources=Flatbed,Automatic Document Feeder
width_mm=216
height_mm=356
image=$work/page.pgm
INI
export QUILLORA_FAKE_SCANNER="$work/fake.ini" QUILLORA_TWAIN_DSM="$fake_dsm"
"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || fail "make-job.sh"
"$scanner_job" "$work/job.vbt" twainsrc,0 --feeder --resolution 300 || fail "scanner_job"

"$q" -auto "$work/job.vbt"; status=$?
[ "$status" -eq 0 ] || fail "a scanner run ended with $status"
iconv -f UTF-16LE -t UTF-8 "$work/out.txt" > "$work/out.utf8" || fail "the output is not UTF-16LE"
python3 - "$work/out.utf8" "$work/engine.txt" <<'PY' || fail "the output is not the page three times"
import difflib, sys
program = open(sys.argv[1], encoding="utf-8-sig").read().split()
engine = open(sys.argv[2], encoding="utf-8").read().split() * 3
ratio = difflib.SequenceMatcher(None, program, engine).ratio()
print(f"words: program {len(program)}, engine alone three times {len(engine)}, similarity {ratio:.3f}")
sys.exit(0 if len(engine) > 60 and ratio >= 0.97 else 1)
PY
echo "unattended scans pages: ok"
