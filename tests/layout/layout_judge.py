#!/usr/bin/env python3
"""layout_judge.py: judges the rendering of a layout-keeping output against its source page.

    layout_judge.py PAGE.json PAGE.tif OUTPUT.pdf LABEL [--review DIR] [--words RATIO] [--no-pictures]
                    [--read TEXT]

PAGE.json is layout_pages' description of the page (zones with their words' ink boxes, tables
with their rows and rules, pictures), PAGE.tif the page itself; OUTPUT.pdf the output as its
reader renders it (a PDF as written, or RTF, HTML or Word converted by LibreOffice). The first
page of the output is judged:

  paper      one page, the size of the source page (within 2 per cent);
  print      every word of the output stands inside a text or table zone of the page (4 mm up
             or down, 10 mm sideways), at most one in twenty elsewhere; with --read, the output's
             letters are those the program read, in order (at least 90 per cent alike: a code
             page without some letters read writes its reject in their place);
  words      the words of each text zone, in order, at least RATIO of them (default 0.9; the
             share of the zone's words found in the output's words, pdftotext -bbox-layout; with
             --read TEXT, the program's text output of the page, only the words it read count),
             each found word within a few millimetres of its place on the source page: 4 mm up
             or down, 4 mm plus 8 per cent of its distance from the zone's left edge sideways
             (faces differ in width, so the error grows along a line); at most a tenth of the
             found words may stand elsewhere, and none off the paper;
  tables     each row's words found in order, standing on one line (within 3 mm) at the row's
             place (the word rule above), so that a table comes out as rows where it stands,
             ruled or not;
  pictures   each graphic window shows a picture of about its size at its place: in each
             quarter of the window's box the rendering is about as dark as the source (within
             0.12 of full black), and the band around the box is not much darker than the source
             (with --no-pictures, for formats that carry none, the box is left out of this);
  rules      every long straight line of the rendering (15 mm or more) lies on a line of the
             source page or inside a picture, so a grid drawn away from its table fails;
  ink        little ink where the source page is blank (beyond 3 mm up and down, 8 mm sideways
             of its print): at most 0.15 per cent of the page.

Pages are compared as 8-bit grey rasters at 100 dpi (pdftoppm for the output, ImageMagick for
the source). With --review, DIR/LABEL.png shows the source page and the rendering side by side.
Answers 0 when every check passes, 1 otherwise, each failure on a line of its own.
"""
import argparse
import difflib
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
from html.parser import HTMLParser

DPI = 100
MM = DPI / 25.4  # raster pixels a millimetre


def norm(word):
    """A word as compared: NFKC, lower case, outer punctuation and quotes dropped."""
    w = unicodedata.normalize("NFKC", word).lower()
    return re.sub(r"^[\W_]+|[\W_]+$", "", w)


def merge_split_words(words, page):
    """Neighbours on one line whose letters together make a word of the page and apart do not
    ("Com" "mittee") taken as one word: a word split by the reading, not by the layout. Figures
    are never joined, so a number written with a space inside ("24, 700") still fails."""
    known = {norm(w["t"]) for z in page["zones"] for w in z.get("words", []) + [x for r in z.get("rows", []) for x in r]}
    out, i = [], 0
    while i < len(words):
        w = list(words[i])
        for k in (3, 2):  # up to three pieces
            group = words[i:i + k]
            pieces = [norm(g[4]) for g in group]
            mid = (w[1] + w[3]) / 2
            if (len(group) == k and all(p.isalpha() for p in pieces) and "".join(pieces) in known
                    and pieces[0] not in known
                    and all(abs((g[1] + g[3]) / 2 - mid) < 0.5 * (g[3] - g[1]) for g in group)):
                w = [group[0][0], min(g[1] for g in group), group[-1][2], max(g[3] for g in group),
                     "".join(g[4] for g in group)]
                i += k - 1
                break
        out.append(w)
        i += 1
    return out


class BBoxWords(HTMLParser):
    """Words and page sizes of pdftotext -bbox-layout, in the order pdftotext gives them."""

    def __init__(self):
        super().__init__()
        self.pages, self.words, self._word = [], [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "page":
            self.pages.append((float(a["width"]), float(a["height"])))
        elif tag == "word" and len(self.pages) == 1:
            self._word = [float(a["xmin"]), float(a["ymin"]), float(a["xmax"]), float(a["ymax"]), ""]

    def handle_data(self, data):
        if self._word is not None:
            self._word[4] += data

    def handle_endtag(self, tag):
        if tag == "word" and self._word is not None:
            self.words.append(self._word)
            self._word = None


def read_pgm(data):
    """(width, height, bytes) of a binary 8-bit PGM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P5" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit PGM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h]


class Raster:
    def __init__(self, w, h, pixels):
        self.w, self.h, self.p = w, h, pixels

    def dark(self, limit):
        return [1 if v < limit else 0 for v in self.p]

    def darkness(self, box):
        """Mean darkness (0 white .. 1 black) in a box of raster pixels."""
        l, t, r, b = (max(0, int(box[0])), max(0, int(box[1])), min(self.w, int(box[2])), min(self.h, int(box[3])))
        if r <= l or b <= t:
            return 0.0
        total = 0
        for y in range(t, b):
            row = self.p[y * self.w + l:y * self.w + r]
            total += sum(row)
        return 1.0 - total / (255.0 * (r - l) * (b - t))


def spread(mask, w, h, rx, ry):
    """The mask grown by rx pixels sideways and ry up and down (running counts, two passes)."""
    out = [0] * (w * h)
    for y in range(h):
        row = mask[y * w:(y + 1) * w]
        acc = [0]
        for v in row:
            acc.append(acc[-1] + v)
        for x in range(w):
            out[y * w + x] = 1 if acc[min(w, x + rx + 1)] - acc[max(0, x - rx)] else 0
    final = [0] * (w * h)
    for x in range(w):
        acc = [0]
        for y in range(h):
            acc.append(acc[-1] + out[y * w + x])
        for y in range(h):
            final[y * w + x] = 1 if acc[min(h, y + ry + 1)] - acc[max(0, y - ry)] else 0
    return final


def long_runs(mask, w, h, length, vertical):
    """Straight dark runs of at least `length` pixels (gaps of 2 pixels bridged): (x0, y0, x1, y1)."""
    runs = []
    outer, inner = (w, h) if vertical else (h, w)
    for a in range(outer):
        start, last = -1, -10
        for b in range(inner + 1):
            on = b < inner and (mask[b * w + a] if vertical else mask[a * w + b])
            if not on and b < inner:
                continue
            if b == inner or b - last > 3:
                if start >= 0 and last - start + 1 >= length:
                    runs.append((a, start, a, last) if vertical else (start, a, last, a))
                start = b
            last = b
    return runs


def render(pdf, folder):
    subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", str(DPI), "-gray", pdf, os.path.join(folder, "out")],
                   check=True)
    name = [f for f in os.listdir(folder) if f.startswith("out") and f.endswith(".pgm")][0]
    with open(os.path.join(folder, name), "rb") as f:
        return Raster(*read_pgm(f.read())), os.path.join(folder, name)


def source_raster(tif, w, h):
    data = subprocess.run(["convert", tif + "[0]", "-filter", "Box", "-resize", f"{w}x{h}!", "-depth", "8",
                           "pgm:-"], check=True, capture_output=True).stdout
    return Raster(*read_pgm(data))


def judge(page, tif, pdf, label, review, ratio, with_pictures=True, read_words=None):
    read = None if read_words is None else set(read_words)
    failures = []
    fail = failures.append
    scale = 72.0 / page["dpi"]  # page pixels to points
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    if pages != 1:
        fail(f"paper: {pages} pages, not one")
    parsed = BBoxWords()
    parsed.feed(subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox-layout", pdf, "-"],
                               capture_output=True, text=True, check=True).stdout)
    pw, ph = parsed.pages[0]
    sw, sh = page["width"] * scale, page["height"] * scale
    if abs(pw - sw) > 0.02 * sw or abs(ph - sh) > 0.02 * sh:
        fail(f"paper: {pw:.0f} x {ph:.0f} pt, the page is {sw:.0f} x {sh:.0f} pt")
    words = merge_split_words(parsed.words, page)
    for x0, y0, x1, y1, t in words:
        if x0 < -1 or y0 < -1 or x1 > pw + 1 or y1 > ph + 1:
            fail(f"words: \"{t}\" stands off the paper at {x0:.0f},{y0:.0f}")
    mm_pt = 72 / 25.4

    def placed(truth_box, out, zone_left):
        tx, ty = truth_box[0] * scale, (truth_box[1] + truth_box[3]) / 2 * scale
        ox, oy = out[0], (out[1] + out[3]) / 2
        reach = 4 * mm_pt + 0.08 * max(0.0, (truth_box[0] - zone_left) * scale)
        return abs(oy - ty) <= 4 * mm_pt and abs(ox - tx) <= reach, (ox - tx) / mm_pt, (oy - ty) / mm_pt

    def find(truth_words, what, zone, need):
        """The zone's words among the output's words near the zone (25 mm around it), in order."""
        reach = 25 * mm_pt
        l, t, r, b = (v * scale for v in zone["box"])
        near = [w for w in words if l - reach <= (w[0] + w[2]) / 2 <= r + reach and t - reach <= (w[1] + w[3]) / 2 <= b + reach]
        got = [norm(w[4]) for w in near]
        want = [norm(w["t"]) for w in truth_words]
        match = difflib.SequenceMatcher(None, want, got, autojunk=False)
        pairs = [(b.a + k, b.b + k) for b in match.get_matching_blocks() for k in range(b.size) if want[b.a + k]]
        # Words the program did not read (its text output lacks them) are not asked for.
        asked = [bool(w) and (read is None or w in read) for w in want]
        known = sum(asked)
        pairs = [(i, j) for i, j in pairs if asked[i]]
        if known and len(pairs) < need * known:
            found = {p[0] for p in pairs}
            missing = [truth_words[i]["t"] for i in range(len(want)) if asked[i] and i not in found]
            fail(f"{what}: {len(pairs)} of {known} words found in order near their place; missing {' '.join(missing[:12])}")
        off = []
        for i, j in pairs:
            ok, dx, dy = placed(truth_words[i]["box"], near[j], zone["box"][0])
            if not ok:
                off.append(f"\"{truth_words[i]['t']}\" {dx:+.0f},{dy:+.0f} mm")
        if len(off) > 0.1 * max(1, len(pairs)):
            fail(f"{what}: {len(off)} of {len(pairs)} words away from their place: {'; '.join(off[:6])}")
        return [(i, near[j]) for i, j in pairs]

    summary = []
    # Every word of the output stands on the print of the page: inside a text or table zone's
    # box, 4 mm up or down, 10 mm sideways (for words read wrongly too, whose place the zone
    # checks below cannot find).
    boxes = [[v * scale for v in z["box"]] for z in page["zones"] if z["kind"] != "picture"]
    astray = [w for w in words if not any(
        b[0] - 10 * mm_pt <= (w[0] + w[2]) / 2 <= b[2] + 10 * mm_pt and b[1] - 4 * mm_pt <= (w[1] + w[3]) / 2 <= b[3] + 4 * mm_pt
        for b in boxes)]
    if len(astray) > 0.05 * max(1, len(words)):
        fail(f"words: {len(astray)} of {len(words)} stand away from the page's print: "
             + "; ".join(f"\"{w[4]}\" at {w[0] / mm_pt:.0f},{w[1] / mm_pt:.0f} mm" for w in astray[:6]))
    # The output holds what the program read, in order (its letters, blanks aside).
    if read_words is not None:
        letters = difflib.SequenceMatcher(None, "".join(norm(w[4]) for w in words), "".join(read_words),
                                          autojunk=False).ratio()
        if letters < 0.9:
            fail(f"words: the output's letters agree with what the program read to {letters:.3f} only")
        summary.append(f"letters as read {letters:.3f}")
    for k, zone in enumerate(page["zones"]):
        if zone["kind"] == "text":
            pairs = find(zone["words"], f"text zone {k + 1}", zone, ratio)
            summary.append(f"text {k + 1}: {len(pairs)}/{len(zone['words'])}")
        elif zone["kind"] == "table":
            for r, row in enumerate(zone["rows"]):
                pairs = find(row, f"table {k + 1} row {r + 1}", zone, ratio)
                ys = [(w[1] + w[3]) / 2 for _, w in pairs]
                if ys and max(ys) - min(ys) > 3 * mm_pt:
                    fail(f"table {k + 1} row {r + 1}: its words do not stand on one line "
                         f"({(max(ys) - min(ys)) / mm_pt:.0f} mm from top to bottom)")
            summary.append(f"table {k + 1}: {len(zone['rows'])} rows")

    with tempfile.TemporaryDirectory() as folder:
        out, out_file = render(pdf, folder)
        src = source_raster(tif, out.w, out.h)
        px = out.w / page["width"]  # raster pixels a page pixel

        def box_px(b, grow=0.0):
            return (b[0] * px - grow, b[1] * px - grow, b[2] * px + grow, b[3] * px + grow)

        pictures = [box_px(z["box"], 3 * MM) for z in page["zones"] if z["kind"] == "picture"]
        for k, zone in enumerate(page["zones"]):
            if zone["kind"] != "picture":
                continue
            if not with_pictures:
                summary.append(f"picture {k + 1}: left out, the format carries none")
                continue
            l, t, r, b = box_px(zone["box"], -1.5 * MM)
            mx, my = (l + r) / 2, (t + b) / 2
            for name, q in (("top left", (l, t, mx, my)), ("top right", (mx, t, r, my)),
                            ("bottom left", (l, my, mx, b)), ("bottom right", (mx, my, r, b))):
                want, seen = src.darkness(q), out.darkness(q)
                if abs(want - seen) > 0.12:
                    fail(f"picture {k + 1}: its {name} quarter is {seen:.2f} dark, the source {want:.2f}")
            ring_out = [box_px(zone["box"], 10 * MM), box_px(zone["box"], 2 * MM)]

            def ring(raster):
                outer, inner = ring_out
                area = lambda q: max(0.0, q[2] - q[0]) * max(0.0, q[3] - q[1])
                a_out, a_in = area(outer), area(inner)
                return (raster.darkness(outer) * a_out - raster.darkness(inner) * a_in) / max(1.0, a_out - a_in)

            if ring(out) > ring(src) + 0.12:
                fail(f"picture {k + 1}: the band around its box is {ring(out):.2f} dark, the source {ring(src):.2f}")
            summary.append(f"picture {k + 1}: {out.darkness(box_px(zone['box'], -1.5 * MM)):.2f} dark "
                           f"(source {src.darkness(box_px(zone['box'], -1.5 * MM)):.2f})")

        # Long lines of the rendering against the lines of the source.
        out_dark, src_dark = out.dark(150), src.dark(150)
        src_near = spread(src_dark, src.w, src.h, int(3 * MM), int(3 * MM))
        stray = []
        for vertical in (False, True):
            for x0, y0, x1, y1 in long_runs(out_dark, out.w, out.h, int(15 * MM), vertical):
                if any(q[0] <= x0 and x1 <= q[2] and q[1] <= y0 and y1 <= q[3] for q in pictures):
                    continue
                points = [(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]
                outside = sum(1 for x, y in points if not src_near[y * out.w + x])
                # One line of several raster rows (or columns) is reported once.
                if outside > 0.2 * len(points) and not any(
                        abs(x0 - a[0]) <= 4 and abs(y0 - a[1]) <= 4 and abs(x1 - a[2]) <= 4 and abs(y1 - a[3]) <= 4
                        for a in stray):
                    stray.append((x0, y0, x1, y1))
        for x0, y0, x1, y1 in stray[:6]:
            fail(f"rules: a line from {x0 / MM:.0f},{y0 / MM:.0f} to {x1 / MM:.0f},{y1 / MM:.0f} mm "
                 f"where the source page has none")
        # Ink where the source page is blank.
        near = spread(src.dark(200), src.w, src.h, int(8 * MM), int(3 * MM))
        ink = out.dark(128)
        blank_ink = sum(1 for i in range(len(ink)) if ink[i] and not near[i])
        if blank_ink > 0.0015 * len(ink):
            fail(f"ink: {blank_ink} pixels ({100.0 * blank_ink / len(ink):.2f} %) where the source page is blank")
        summary.append(f"ink off the print {100.0 * blank_ink / len(ink):.3f} %")

        if review:
            os.makedirs(review, exist_ok=True)
            src_file = os.path.join(folder, "src.pgm")
            with open(src_file, "wb") as f:
                f.write(b"P5 %d %d 255\n" % (src.w, src.h) + bytes(src.p))
            subprocess.run(["convert", src_file, out_file, "-bordercolor", "gray60", "-border", "4", "+append",
                            os.path.join(review, label + ".png")], check=True)
    return failures, summary


def main():
    a = argparse.ArgumentParser()
    a.add_argument("page")
    a.add_argument("tif")
    a.add_argument("pdf")
    a.add_argument("label")
    a.add_argument("--review")
    a.add_argument("--words", type=float, default=0.9)
    a.add_argument("--no-pictures", action="store_true")
    a.add_argument("--read")
    args = a.parse_args()
    with open(args.page, encoding="utf-8") as f:
        page = json.load(f)
    read = None
    if args.read:
        raw = open(args.read, "rb").read()
        text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
        read = [norm(w) for w in text.split()]
    failures, summary = judge(page, args.tif, args.pdf, args.label, args.review, args.words, not args.no_pictures,
                              read)
    print(f"{args.label}: {'; '.join(summary)}")
    for line in failures:
        print(f"FAIL {args.label}: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
