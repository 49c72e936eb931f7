#!/usr/bin/env python3
"""word_kinds.py: why the words of a reading are wrong, by kind, over all pages of a bench run.

    realdocs_bench --show [--no-tesseract] DIR > run.txt   (or accuracy_bench --show DIR)
    word_kinds.py [--reader program|engine|tesseract] [--examples N] [--pages] run.txt [...]

Reads the "--- truth" / "--- <reader>" blocks that the page benches print with --show (texts
already folded as they are scored) and, per page, takes the truth's words not found in the
reading in any order (each reading word used once, as the score does). Each such word is put in
the first kind that explains it against the reading's words left over:
  joined      the word and its truth neighbour read as one word (a missing space)
  split       two neighbouring leftover reading words make the word (an extra space)
  hyphen      the word read broken at a line end ("exam-" + "ple" or "exam-ple")
  case        same letters, other case
  marks       same once punctuation and quotes are taken off both (marks stuck, lost or added)
  ligature    a wrong reading around fi, fl, ff
  digit       one or two digits read as letters or letters as digits (0/O, 1/l/I, 5/S ...)
  letter1     one wrong, missing or extra character
  letters     two to a third of the letters wrong (a near reading)
  lost        no reading near it (the word is missing or read beyond recognition)
and prints the counts by kind (share of all truth words), with examples.
"""
import collections
import re
import sys

DIGIT_LOOK = set("0O 1l 1I lI 5S 2Z 8B 6b 9g 0o 4A 7T".split())


def blocks(path):
    """Yields (page, {reader: text}) for each page shown in a bench run: a page starts at its
    "--- truth" block; its name is that of the last page row printed before it."""
    page, shown, texts, key = None, None, {}, None
    row = re.compile(r"^(\S+)\s+\d+\s+(\||\d+\.\d+%)")
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = row.match(line)
            if m:
                page, key = m.group(1), None
                continue
            if line.startswith("--- ") or line == "---":
                key = line[4:].strip() or None
                if key == "truth":
                    if texts:
                        yield shown, texts
                    shown, texts = page, {}
                if key is not None:
                    texts[key] = ""
                continue
            if key is not None:
                texts[key] += (" " if texts[key] else "") + line
    if texts:
        yield shown, texts


def edit(a, b, cap=99):
    if abs(len(a) - len(b)) > cap:
        return cap + 1
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def bare(w):
    return re.sub(r"[^\w]", "", w)


def classify(truth, reading):
    """Returns [(kind, truth word, reading evidence)] for the truth words missed in any order."""
    left = collections.Counter(reading)
    missed = []
    for i, w in enumerate(truth):
        if left[w] > 0:
            left[w] -= 1
        else:
            missed.append(i)
    # the reading's words left over once the found ones are used, with their places
    used = collections.Counter(truth) & collections.Counter(reading)
    pos = []
    for k, w in enumerate(reading):
        if used[w] > 0:
            used[w] -= 1
        else:
            pos.append(k)
    extra = {k: reading[k] for k in pos}
    out = []

    def take(k):
        extra.pop(k, None)

    for i in missed:
        w = truth[i]
        kind, ev = None, ""
        nxt = truth[i + 1] if i + 1 < len(truth) else None
        prv = truth[i - 1] if i > 0 else None
        cands = list(extra.items())
        for k, r in cands:
            if (nxt and bare(r) and bare(r) == bare(w + nxt)) or (prv and bare(r) and bare(r) == bare(prv + w)):
                kind, ev = "joined", r
                break
        if not kind:
            for k, r in cands:
                if k + 1 in extra and bare(r + extra[k + 1]) == bare(w) and bare(w):
                    r2 = extra[k + 1]
                    kind, ev = ("hyphen" if r.endswith("-") else "split"), r + " " + r2
                    take(k + 1)
                    break
        if not kind:
            for k, r in cands:
                if "-" in r and "-" not in w and r.replace("-", "") == w:
                    kind, ev = "hyphen", r
                    break
                if r.endswith("-") and len(r) > 2 and w.startswith(r[:-1]):
                    kind, ev = "hyphen", r
                    break
        if not kind and bare(w):
            b = bare(w)
            for k, r in cands:
                if r != w and r.lower() == w.lower():
                    kind, ev = "case", r
                    break
            if not kind:
                for k, r in cands:
                    if bare(r) == b:
                        kind, ev = "marks", r
                        break
        if not kind:
            best, bk = 99, None
            for k, r in cands:
                if abs(len(r) - len(w)) > max(2, len(w) // 3):
                    continue
                d = edit(w, r)
                if d < best:
                    best, bk = d, k
            if bk is not None and best <= max(1, len(w) // 3):
                r = extra[bk]
                ev = r
                diffs = [(a, b) for a, b in zip(w, r) if a != b] if len(r) == len(w) else []
                if re.search("f[fil]", w) and not re.search("f[fil]", r) and best <= 3:
                    kind = "ligature"
                elif diffs and all((a + b) in DIGIT_LOOK or (b + a) in DIGIT_LOOK for a, b in diffs) and \
                        any(c.isdigit() for c in w + r):
                    kind = "digit"
                elif best == 1:
                    kind = "letter1"
                else:
                    kind = "letters"
                if bare(r).lower() == bare(w).lower() and bare(w):
                    kind = "marks"
        if kind:
            for k, r in list(extra.items()):
                if r == ev.split(" ")[0]:
                    take(k)
                    break
        out.append((kind or "lost", w, ev))
    return out


def main(argv):
    reader, examples, files = "program", 6, []
    it = iter(argv)
    for a in it:
        if a == "--reader":
            reader = next(it)
        elif a == "--examples":
            examples = int(next(it))
        elif a == "--pages":
            pass
        else:
            files.append(a)
    counts, ex, total, pages = collections.Counter(), collections.defaultdict(list), 0, 0
    by_page = {}
    for path in files:
        for page, texts in blocks(path):
            if "truth" not in texts or reader not in texts:
                continue
            truth, reading = texts["truth"].split(), texts[reader].split()
            total += len(truth)
            pages += 1
            res = classify(truth, reading)
            by_page[page] = collections.Counter(k for k, _, _ in res)
            for k, w, e in res:
                counts[k] += 1
                if len(ex[k]) < examples * 4:
                    ex[k].append(f"{w}->{e}")
    print(f"{pages} pages, {total} truth words, {sum(counts.values())} missed in any order ({reader})")
    for k, n in counts.most_common():
        sample = ex[k][:: max(1, len(ex[k]) // max(1, examples))][:examples]
        print(f"  {k:9s} {n:6d} {100.0 * n / max(1, total):6.2f} %   {'  '.join(sample)}")
    if "--pages" in argv:
        for p, c in by_page.items():
            print(p, dict(c))


if __name__ == "__main__":
    main(sys.argv[1:])
