#!/usr/bin/env bash
# An unattended run writes documents through the formatting library (run under
# tests/run-isolated). The pages: draw_pages' A4 document page (a title, a paragraph, a dithered
# picture, a ruled table, a closing line) twice, in a 2-page TIFF (Group 4, then 8-bit grey).
# The words of the same run's 8-bit text (code 27) are the oracle, in order (same_words):
#  - searchable PDF (code 54): qpdf passes; two A4 pages (595 x 841 pts); one image on each, the
#    whole page (ccitt 1-bit 2480 x 3508, then jpeg grey); pdftotext gives the words;
#  - PDF text with graphics (code 53): qpdf passes; one image for each graphic zone (the pictures
#    of the HTML run, as many and of the same sizes, ccitt then jpeg grey); the words;
#  - the default RTF (code 28) read by pandoc: the words, from one document;
#  - HTML with graphics (code 35): Python's parser closes every element in order, one </html>,
#    the words; every data-URI picture decodes (identify) at the size of its zone's box.
#   unattended_writes_documents.sh QUILLORA MAKE_JOB DRAW_PAGES
set -uo pipefail
q=$1 make_job=$2 draw=$3
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in qpdf pdfinfo pdfimages pdftotext pandoc convert identify tiffcp python3 iconv; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps/fermata.list)"
done

"$draw" "$work/bilevel.tif" --pages 2 --a4 || fail "draw_pages"
convert "$work/bilevel.tif[1]" -type Grayscale -depth 8 -compress lzw "$work/grey.tif" || fail "convert"
tiffcp "$work/bilevel.tif,0" "$work/grey.tif" "$work/pages.tif" || fail "tiffcp"

run() {  # run CODE OUTPUT [--graphics]
  "$make_job" "$work/job$1.vbt" --output "$2" --format "$1" --language 1 ${3:+"$3"} || fail "job $1"
  QUILLORA_SOFFICE=none "$q" -auto "$work/job$1.vbt" -input "$work/pages.tif"; local status=$?
  [ "$status" -eq 0 ] || fail "code $1 ended with $status"
}
run 27 "$work/out.txt"
run 54 "$work/out.pdf"
run 53 "$work/graphics.pdf" --graphics
run 28 "$work/out.rtf"
run 35 "$work/out.htm" --graphics
iconv -f WINDOWS-1252 -t UTF-8 "$work/out.txt" > "$work/reference.txt" || fail "code 27 text"

same_words() {  # same_words TEXT_FILE WHAT
  # The words in order, compared as their characters without blanks: a reader of the document
  # may join a word the engine split ("N inety" from pdftotext gives "Ninety"), and a page read
  # under load may differ by a letter or two; more letters lost, added or moved fail.
  python3 - "$1" "$work/reference.txt" "$2" <<'PY' || fail "$2 does not give the words of the text output"
import difflib, sys
got = open(sys.argv[1], encoding="utf-8", errors="replace").read().split()
want = open(sys.argv[2], encoding="utf-8").read().split()
words = difflib.SequenceMatcher(None, got, want).ratio()
letters = difflib.SequenceMatcher(None, "".join(got), "".join(want), autojunk=False).ratio()
print(f"{sys.argv[3]}: words {len(got)}, text output {len(want)}, similarity {words:.3f}, of letters {letters:.4f}")
sys.exit(0 if len(want) > 40 and letters >= 0.995 else 1)
PY
}

# Code 54: the page image under the text.
qpdf --check "$work/out.pdf" >/dev/null || fail "qpdf --check"
info=$(pdfinfo "$work/out.pdf")
grep -q '^Pages: *2$' <<<"$info" || fail "not 2 pages: $info"
grep -q "^Page size: *595 x 841 pts" <<<"$info" || fail "the pages are not A4: $info"
images=$(pdfimages -list "$work/out.pdf" | tail -n +3 | tr -s ' ')
[ "$(wc -l <<<"$images")" -eq 2 ] || fail "not one image per page: $images"
grep -q "^ 1 0 image 2480 3508 gray 1 1 ccitt " <<<"$images" || fail "page 1 is not ccitt: $images"
grep -q "^ 2 1 image 2480 3508 gray 1 8 jpeg " <<<"$images" || fail "page 2 is not grey jpeg: $images"
pdftotext "$work/out.pdf" "$work/pdf.txt" || fail "pdftotext"
same_words "$work/pdf.txt" "code 54"

# Code 35: the document parses, the words, the pictures at their zones' sizes. Prints the
# pictures' sizes, page by page, for code 53.
pictures=$(python3 - "$work/out.htm" <<'PY'
import base64, html.parser, re, subprocess, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.stack = []; self.text = []; self.bad = 0; self.pictures = []; self.page = 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'div' and a.get('class') == 'page': self.page += 1
        if tag == 'img': self.pictures.append((self.page, a['src'], a['style']))
        elif tag not in ('br', 'meta', 'hr', 'col'): self.stack.append(tag)
    def handle_endtag(self, tag):
        if not self.stack or self.stack.pop() != tag: self.bad += 1
    def handle_data(self, data):
        if self.stack and self.stack[-1] not in ('style', 'title'): self.text.append(data)
source = open(sys.argv[1], encoding='utf-8').read()
p = P(); p.feed(source); p.close()
if p.bad or p.stack or source.count('</html>') != 1:
    sys.exit(f"code 35: {p.bad} elements closed out of order, {len(p.stack)} left open, {source.count('</html>')} </html>")
open(sys.argv[1] + '.txt', 'w', encoding='utf-8').write(' '.join(p.text))
for page, src, style in p.pictures:
    kind, data = re.match(r'data:image/(png|jpeg);base64,(.*)', src).groups()
    got = subprocess.run(['identify', '-format', '%w %h', '-'], input=base64.b64decode(data),
                         capture_output=True, check=True).stdout.decode().split()
    w, h = map(int, got)
    # The box in CSS pixels (96 a inch) of a 300-dpi page: the picture is the zone's pixels,
    # its width rounded up to a multiple of 8.
    bw, bh = (int(v) * 300 / 96 for v in re.match(r'width:(\d+)px;height:(\d+)px', style).groups())
    if not (0 <= w - bw <= 12 and abs(h - bh) <= 4):
        sys.exit(f"code 35: a picture of {w} x {h} in a zone of {bw:.0f} x {bh:.0f}")
    print(page, w, h)
PY
) || fail "code 35 is not a whole document with its pictures"
same_words "$work/out.htm.txt" "code 35"
echo "code 35 pictures (page, width, height): $(echo $pictures)"
[ -n "$pictures" ] || fail "code 35 has no picture of the page's graphic zone"

# Code 53: one image for each graphic zone, bilevel on the first page, grey on the second.
qpdf --check "$work/graphics.pdf" >/dev/null || fail "qpdf --check (code 53)"
kinds=$(pdfimages -list "$work/graphics.pdf" | tail -n +3 | awk '{print $1, $4, $5, $6, $8, $9}')
want=$(while read -r page w h; do
  [ "$page" -eq 1 ] && echo "$page $w $h gray 1 ccitt" || echo "$page $w $h gray 8 jpeg"
done <<<"$pictures" | tr -s ' ')
[ "$(tr -s ' ' <<<"$kinds")" = "$want" ] || fail "code 53 images are not the graphic zones: $kinds (want $want)"
pdftotext "$work/graphics.pdf" "$work/graphics.txt" || fail "pdftotext (code 53)"
same_words "$work/graphics.txt" "code 53"

# Code 28.
[ "$(head -c 5 "$work/out.rtf")" = '{\rtf' ] || fail "code 28 is not RTF"
pandoc -f rtf -t plain "$work/out.rtf" -o "$work/rtf.txt" || fail "pandoc"
same_words "$work/rtf.txt" "code 28"
echo "unattended writes documents: ok"
