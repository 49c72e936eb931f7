#!/usr/bin/env python3
"""judge_test.py: the rendering judge passes a rendering that keeps the page and fails each fault
that layout-keeping outputs have shown.

    judge_test.py LAYOUT_JUDGE.py

A small A4 page is written as a PDF (a title, a line of text, a ruled 2 x 2 table holding
"24,700", a grey picture); its rendering at 300 dpi is the source page and pdftotext's boxes of
its words are the page's description. The judge must pass the page itself, and fail:
  moved     the text 20 mm to the right                           -> "away from their place"
  grid      the table's rules drawn at the page's top left corner -> "rules:"
  picture   the picture left out                                  -> "picture"
  number    "24, 700" for "24,700"                                -> "table 3 row 2"
  paper     the page on Letter paper                              -> "paper:"
  astray    a line of text off the print, low on the page         -> "stand away from the page's print"
"""
import json
import os
import re
import subprocess
import sys
import tempfile

W, H = 595, 842  # A4 in points


def pdf(path, text_dx=0, grid_at=None, picture=True, number="24,700", paper=(W, H), astray=False):
    """A one-page PDF: Helvetica text, a ruled table (at grid_at when given), a grey box."""
    ops = ["BT /F1 20 Tf %d 760 Td (Harbour Report) Tj ET" % (72 + text_dx),
           "BT /F1 12 Tf %d 720 Td (The committee met on Tuesday morning.) Tj ET" % (72 + text_dx)]
    if astray:
        ops.append("BT /F1 12 Tf 300 100 Td (Stray words far from the print) Tj ET")
    tx, ty = grid_at or (72, 560)  # the table's top left corner
    ops.append("1 w")
    for k in range(3):
        ops.append("%d %d m %d %d l S" % (tx, ty - 30 * k, tx + 240, ty - 30 * k))
        ops.append("%d %d m %d %d l S" % (tx + 120 * k, ty, tx + 120 * k, ty - 60))
    for r, row in enumerate((("Quarter", "Tonnage"), ("Third", number))):
        for c, cell in enumerate(row):
            ops.append("BT /F1 12 Tf %d %d Td (%s) Tj ET" % (72 + 10 + 120 * c + text_dx, 560 - 20 - 30 * r, cell))
    if picture:
        ops.append("0.45 g 72 300 200 150 re f 0 g")
    content = "\n".join(ops).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 5 0 R >> >> "
               b"/Contents 4 0 R >>" % paper,
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def description(pdf_path):
    """The page's description from the good page: its words' boxes at 300 dpi."""
    layout = subprocess.run(["pdftotext", "-bbox", pdf_path, "-"], capture_output=True, text=True,
                            check=True).stdout
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                         layout):
        box = [round(float(v) * 300 / 72) for v in m.groups()[:4]]
        words.append({"t": m.group(5), "box": box})
    px = lambda v: round(v * 300 / 72)
    title = [w for w in words if w["box"][1] < px(842 - 740)]
    line = [w for w in words if px(842 - 740) <= w["box"][1] < px(842 - 700)]
    rows = [[w for w in words if px(842 - 560) <= w["box"][1] < px(842 - 530)],
            [w for w in words if px(842 - 530) <= w["box"][1] < px(842 - 500)]]
    box = lambda ws: [min(w["box"][0] for w in ws), min(w["box"][1] for w in ws),
                      max(w["box"][2] for w in ws), max(w["box"][3] for w in ws)]
    return {"page": "judge", "width": px(W), "height": px(H), "dpi": 300, "zones": [
        {"kind": "text", "box": box(title), "words": title},
        {"kind": "text", "box": box(line), "words": line},
        {"kind": "table", "box": [px(72), px(842 - 560), px(312), px(842 - 500)], "rows": rows, "rules": []},
        {"kind": "picture", "box": [px(72), px(842 - 450), px(272), px(842 - 300)]}]}


def main():
    judge = sys.argv[1]
    failed = False
    with tempfile.TemporaryDirectory() as d:
        good = os.path.join(d, "good.pdf")
        pdf(good)
        subprocess.run(["pdftoppm", "-r", "300", "-mono", "-tiff", "-singlefile", good, os.path.join(d, "page")],
                       check=True)
        page = os.path.join(d, "page.json")
        with open(page, "w") as f:
            json.dump(description(good), f)
        cases = [("good", {}, None), ("moved", {"text_dx": 57}, "away from their place"),
                 ("grid", {"grid_at": (20, 830)}, "rules:"), ("picture", {"picture": False}, "picture"),
                 ("number", {"number": "24, 700"}, "table 3 row 2"), ("paper", {"paper": (612, 792)}, "paper:"),
                 ("astray", {"astray": True}, "stand away from the page's print")]
        for name, change, want in cases:
            out = os.path.join(d, name + ".pdf")
            pdf(out, **change)
            r = subprocess.run([sys.executable, judge, page, os.path.join(d, "page.tif"), out, name],
                               capture_output=True, text=True)
            verdict = r.stdout + r.stderr
            ok = r.returncode == 0 if want is None else (r.returncode == 1 and want in verdict)
            print(("ok  " if ok else "BAD ") + name + (": " + verdict.strip().replace("\n", " | ") if not ok else ""))
            failed |= not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
