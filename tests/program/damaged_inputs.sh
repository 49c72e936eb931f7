#!/usr/bin/env bash
# Damaged and awkward inputs, the way users meet them (run under tests/run-isolated): each case
# of the table runs "quillora -auto" with a job from scripts/make-job.sh and checks its exit
# status and message; where nothing may be written the old output must stay byte for byte, and
# after every case TMPDIR must be empty. Cases: a page of a 3-page TIFF that cannot be read
# (unknown compression, strip past the end, strip cut, width 0, a loop of directories: the other
# pages are written and the run ends with 2 naming the page), JPEG and PNG files and a TIFF's
# JPEG strip cut short, a page over the pixel limit, a FIFO, a folder and an unreadable file as
# input, and names holding "-input" and "-auto". Then through quillora-remote to a running
# instance started with "scan-auto.tif" (a name, not the switch): "[INPUT]" of a FIFO and
# "[SCAN_MULTIPAGE]" answer without blocking, out-of-range "[LANGUAGE_OCR]" and "[DELIMITOR]"
# and "[LAYOUT]" of files the layout reader refuses answer 0 and change nothing.
#   damaged_inputs.sh QUILLORA QUILLORA_REMOTE MAKE_JOB_SH DRAW_PAGES
set -uo pipefail
q=$1 remote=$2 make_job=$3 draw=$4
base=$(dirname "$TMPDIR")
work="$base/work"
mkdir -m 0700 "$work"
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp_empty() {  # tmp_empty WHAT: nothing may stay in TMPDIR
  local left
  left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | head -5)
  [ -z "$left" ] || fail "$1: left in TMPDIR: $left"
}

# ---- fixtures ----
"$draw" "$work/pages.tif" --pages 3 || fail "draw_pages"
"$draw" "$work/one.tif" --pages 1 || fail "draw_pages"
"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || fail "make-job.sh"
cp "$work/job.vbt" "$work/my-input-job.vbt"
cp "$work/one.tif" "$work/scan-auto.tif"
convert "$work/one.tif[0]" -quality 90 "$work/one.jpg" || fail "convert jpeg"
convert "$work/one.tif[0]" "$work/one.png" || fail "convert png"
convert "$work/one.tif[0]" -compress JPEG -quality 80 -define tiff:rows-per-strip=100000 \
  "$work/jpeg-strip.tif" || fail "convert jpeg tiff"
cut_file() { head -c $(($(stat -c %s "$1") * $2 / 4)) "$1" > "$3"; }
cut_file "$work/one.jpg" 1 "$work/quarter.jpg"
cut_file "$work/one.jpg" 2 "$work/half.jpg"
cut_file "$work/one.png" 2 "$work/half.png"
mkfifo "$work/pipe.tif"
mkdir "$work/folder.tif"
printf 'OLD OUTPUT, KEPT BYTE FOR BYTE\r\n' > "$work/old.txt"

# TIFF damage: KIND PAGE (1-based) of a copy of pages.tif.
damage() {
  python3 - "$work/pages.tif" "$1" "$2" "$3" <<'EOF'
import struct, sys
src, out, kind, page = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
b = bytearray(open(src, 'rb').read())
assert b[:4] == b'II*\x00'
dirs, at = [], struct.unpack_from('<I', b, 4)[0]
while at:
    n = struct.unpack_from('<H', b, at)[0]
    dirs.append(at)
    at = struct.unpack_from('<I', b, at + 2 + 12 * n)[0]
def entry(d, tag):
    n = struct.unpack_from('<H', b, d)[0]
    for i in range(n):
        e = d + 2 + 12 * i
        t, typ, count = struct.unpack_from('<HHI', b, e)
        if t == tag:
            return e, typ, count
    raise SystemExit('no tag %d' % tag)
def value_at(d, tag):  # where the (first) value of a tag lies
    e, typ, count = entry(d, tag)
    size = {3: 2, 4: 4}[typ]
    return (e + 8 if size * count <= 4 else struct.unpack_from('<I', b, e + 8)[0]), typ
def put(d, tag, v):
    at, typ = value_at(d, tag)
    struct.pack_into('<H' if typ == 3 else '<I', b, at, v)
def get(d, tag):
    at, typ = value_at(d, tag)
    return struct.unpack_from('<H' if typ == 3 else '<I', b, at)[0]
d = dirs[page - 1]
if kind == 'compression':
    put(d, 259, 65000)  # a code no codec has
elif kind == 'width0':
    put(d, 256, 0)
elif kind == 'past-end':
    put(d, 273, len(b) + 100000)
elif kind == 'cut':  # the strip's bytes end at a tenth of its data
    start, count = get(d, 273), get(d, 279)
    b[start + count // 10:start + count] = b'\x00' * (count - count // 10)
elif kind == 'loop':  # the last directory leads back to this one
    n = struct.unpack_from('<H', b, dirs[-1])[0]
    struct.pack_into('<I', b, dirs[-1] + 2 + 12 * n, d)
open(out, 'wb').write(b)
EOF
}
for kind in compression width0 past-end cut; do damage "$work/$kind.tif" "$kind" 2 || fail "damage $kind"; done
damage "$work/loop.tif" loop 2 || fail "damage loop"
# A JPEG strip whose byte count says a third of its data: libjpeg meets its end early.
python3 - "$work/jpeg-strip.tif" "$work/jpeg-cut.tif" <<'EOF'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
assert b[:4] == b'II*\x00'
d = struct.unpack_from('<I', b, 4)[0]
for i in range(struct.unpack_from('<H', b, d)[0]):
    e = d + 2 + 12 * i
    tag, typ, count, value = struct.unpack_from('<HHII', b, e)
    if tag == 279:
        assert typ == 4 and count == 1
        struct.pack_into('<I', b, e + 8, value // 3)
open(sys.argv[2], 'wb').write(b)
EOF

# A PNG of 30,000 x 30,000 pixels: its header, one empty data chunk, its end.
python3 - "$work/huge.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 30000, 30000, 1, 0, 0, 0, 0)
data = zlib.compress(b'\x00' * 64)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
EOF

# ---- unattended runs ----
# run_case NAME WANT MESSAGE OUTPUT INPUT [JOB]: OUTPUT is "kept" (the old output stays byte for
# byte) or the words the output must hold ("committee receipt"); MESSAGE is a fixed text that
# standard error must hold ("" none).
run_case() {
  local name=$1 want=$2 message=$3 output=$4 input=$5 job=${6:-$work/job.vbt} got
  cp "$work/old.txt" "$work/out.txt"
  timeout 300 "$q" -auto "$job" -input "$input" >"$work/stdout" 2>"$work/stderr"; got=$?
  [ "$got" -eq "$want" ] || { cat "$work/stderr" >&2; fail "$name: status $got, not $want"; }
  if [ -n "$message" ]; then
    grep -qF -- "$message" "$work/stderr" || { cat "$work/stderr" >&2; fail "$name: no message '$message'"; }
  fi
  if [ "$output" = kept ]; then
    cmp -s "$work/old.txt" "$work/out.txt" || fail "$name: the old output was changed"
  else
    iconv -f UTF-16LE -t UTF-8 "$work/out.txt" > "$work/out.utf8" || fail "$name: output not UTF-16LE"
    for word in $output; do
      grep -qi -- "$word" "$work/out.utf8" || fail "$name: the output lacks '$word'"
    done
  fi
  ls "$work" | grep -q '^out\.txt\..' && fail "$name: a temporary output stayed: $(ls "$work" | grep '^out\.txt\.')"
  tmp_empty "$name"
}

while IFS='|' read -r name want message output input job; do
  [ -n "$name" ] || continue
  run_case "$name" "$want" "$message" "$output" "$work/$input" ${job:+"$work/$job"}
done <<EOF
whole 3-page file|0||committee harbour receipt|pages.tif
unknown compression on page 2|2|Page 2 of $work/compression.tif cannot be read|committee receipt|compression.tif
strip past the end on page 2|2|Page 2 of $work/past-end.tif cannot be read|committee receipt|past-end.tif
strip cut on page 2|2|Page 2 of $work/cut.tif cannot be read|committee receipt|cut.tif
width 0 on page 2|2|Page 2 of $work/width0.tif cannot be read|committee receipt|width0.tif
loop of directories|2|Page 4 of $work/loop.tif cannot be read|committee harbour receipt|loop.tif
JPEG strip of a TIFF cut|2|Premature end of JPEG|kept|jpeg-cut.tif
JPEG cut to a quarter|2|the file is truncated|kept|quarter.jpg
JPEG cut to a half|2|the file is truncated|kept|half.jpg
PNG cut to a half|2|the file is truncated|kept|half.png
PNG of 30000 x 30000 pixels|2|the image of 30000 x 30000 pixels is too large|kept|huge.png
FIFO as input|2|$work/pipe.tif|kept|pipe.tif
folder as input|2|$work/folder.tif|kept|folder.tif
a job named my-input-job.vbt|0||committee|one.tif|my-input-job.vbt
an input named scan-auto.tif|0||committee|scan-auto.tif
EOF

# An unreadable file: its reason is the system's. Root reads every file, so there the run goes
# as an ordinary user, in folders of that user's own.
cp "$work/one.tif" "$work/locked.tif"
chmod 000 "$work/locked.tif"
if [ "$(id -u)" -eq 0 ]; then
  user="$base/user"
  mkdir -m 0755 "$user"
  for d in run home config tmp cache data out; do mkdir -m 0700 "$user/$d"; done
  cp "$work/job.vbt" "$user/job.vbt"
  chmod 0711 "$base" "$work"
  chown -R 65534:65534 "$user" "$work/locked.tif"
  cp "$work/old.txt" "$work/out.txt"
  timeout 300 setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME="$user/home" \
    XDG_RUNTIME_DIR="$user/run" QUILLORA_HOME="$user/home" QUILLORA_PROFILE="$user/config/win.ini" \
    TMPDIR="$user/tmp" XDG_CACHE_HOME="$user/cache" XDG_DATA_HOME="$user/data" XDG_CONFIG_HOME="$user/config" \
    "$q" -auto "$user/job.vbt" -input "$work/locked.tif" >"$work/stdout" 2>"$work/stderr"; got=$?
  chmod 0700 "$base" "$work"
  [ -z "$(find "$user/tmp" -mindepth 1 | head -1)" ] || fail "unreadable file: left in TMPDIR"
else
  cp "$work/old.txt" "$work/out.txt"
  timeout 300 "$q" -auto "$work/job.vbt" -input "$work/locked.tif" >"$work/stdout" 2>"$work/stderr"; got=$?
  tmp_empty "unreadable file"
fi
[ "$got" -eq 2 ] || { cat "$work/stderr" >&2; fail "unreadable file: status $got, not 2"; }
grep -qF "Unable to read input file $work/locked.tif: Permission denied" "$work/stderr" \
  || { cat "$work/stderr" >&2; fail "unreadable file: not reported with the system's reason"; }
cmp -s "$work/old.txt" "$work/out.txt" || fail "unreadable file: the old output was changed"

# ---- remote commands to a running instance ----
: > "$work/empty.txt"
head -c 3000 /dev/urandom > "$work/random.txt"
printf 'this is no layout file\r\n1 2 3 4\r\n' > "$work/malformed.txt"
mkfifo "$work/layout.fifo"
# Started with a file named "scan-auto.tif": an interactive instance that opens it as its first
# page, not an unattended run.
"$q" "$work/scan-auto.tif" >"$work/quillora.log" 2>&1 & first=$!
trap 'kill -TERM $first 2>/dev/null; wait $first 2>/dev/null' EXIT
"$remote" wait --timeout 120000 || fail "the instance did not answer"
expect() {  # expect ANSWER TEXT
  local got
  got=$(timeout 120 "$remote" execute --timeout 60000 -- "$2")
  [ "$got" = "$1" ] || fail "$2 answered '$got', not $1"
}
word32() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }
expect 32768 "[INPUT]($work/pages.tif)"
expect 32768 "[SCAN_MULTIPAGE]"
expect 32768 "[GOTO_PAGE](4)"           # scan-auto.tif and the three pages
expect 255 "[GOTO_PAGE](5)"
expect 32768 "[INPUT]($work/pipe.tif)"
expect 32768 "[SCAN_MULTIPAGE]"         # answered at once, though nobody writes to the FIFO
expect 32768 "[TEST]"                   # and the instance still answers
expect 32768 "[LANGUAGE_OCR](7)"
expect 32768 "[SAVECONFIG]($work/before.vbt)"
while read -r want text; do
  [ -n "$want" ] || continue
  expect "$want" "$text"
done <<EOF
0 [LANGUAGE_OCR](256)
0 [LANGUAGE_OCR](136)
0 [LANGUAGE_OCR](0)
0 [DELIMITOR](256)
0 [DELIMITOR](0)
32768 [DELIMITOR](59)
0 [LAYOUT]($work/empty.txt)
0 [LAYOUT]($work/random.txt)
0 [LAYOUT]($work/malformed.txt)
0 [LAYOUT]($work/layout.fifo)
0 [LAYOUT]($work/no-such-layout.txt)
EOF
expect 32768 "[SAVECONFIG]($work/after.vbt)"
[ "$(word32 "$work/after.vbt" 110)" = 7 ] || fail "a refused language changed it to $(word32 "$work/after.vbt" 110)"
cmp -s "$work/before.vbt" "$work/after.vbt" || fail "refused commands changed the settings"
expect 32768 "[ENDAPPLICATION]"
wait "$first"
trap - EXIT
tmp_empty "remote commands"
echo "damaged inputs: ok"
