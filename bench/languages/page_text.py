#!/usr/bin/env python3
"""page_text.py: a page of running text in one language, made of the words of its word list.

    page_text.py WORDLIST SEED [--words N] [--no-spaces] [--right-to-left LOGICAL]

WORDLIST holds one word a line; a line of several fields separated by TABs gives its word in the
last field (the program's kept lists, "<count>\\t<word>"). Words of letters only are kept (a word
with a digit, a full stop or a space is left out). N words (default 110) are drawn with a fixed
seed and set as sentences of 5 to 11 words, the first letter a capital and a full stop at the end,
in two paragraphs separated by an empty line. With --no-spaces (Japanese, Chinese) words holding
Latin letters are left out, the words of a sentence are written together and each sentence is a
paragraph of its own, so that the page's lines break between sentences. With --right-to-left
(Hebrew) each sentence is a paragraph of its own, short enough for one printed line, written in the
order it is seen (the page drawer sets characters left to right); the text in reading order goes to
LOGICAL. Prints the text (UTF-8) on standard output.
"""
import random
import sys


def words_of(path, no_latin=False):
    words = []
    with open(path, encoding="utf-8", errors="ignore") as f:
        for line in f:
            w = line.rstrip("\n").split("\t")[-1].strip()
            if no_latin and any(c.isascii() for c in w):
                continue
            if 2 <= len(w) <= 14 and all(c.isalpha() or c in "'-" for c in w) and w[0].isalpha():
                words.append(w)
    return sorted(set(words))


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit("usage: page_text.py WORDLIST SEED [--words N] [--no-spaces]")
    path, seed = args[0], int(args[1])
    count = int(args[args.index("--words") + 1]) if "--words" in args else 110
    joined = "--no-spaces" in args
    logical = args[args.index("--right-to-left") + 1] if "--right-to-left" in args else None
    words = words_of(path, no_latin=joined)
    if not words:
        sys.exit("page_text.py: no words in " + path)
    rng = random.Random(seed)
    sentences, left = [], count
    while left > 0:
        n = min(left, rng.randint(4, 7) if logical else rng.randint(5, 11))
        left -= n
        chosen = [rng.choice(words) for _ in range(n)]
        chosen[0] = chosen[0][0].upper() + chosen[0][1:]
        sentences.append(("" if joined else " ").join(chosen) + ("。" if joined else "."))
    if logical:
        lines = sentences[:14]
        with open(logical, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        print("\n\n".join(line[::-1] for line in lines))
    elif joined:
        print("\n\n".join(sentences[:8]))
    else:
        half = (len(sentences) + 1) // 2
        print(" ".join(sentences[:half]) + "\n\n" + " ".join(sentences[half:]))


if __name__ == "__main__":
    main()
