#!/usr/bin/env python3
"""same_words.py PROGRAM_TEXT ENGINE_TEXT MIN_WORDS: whether the program's output (UTF-8, an
optional byte-order mark) holds the words the engine alone reads from the same page, in order.

A word in a hundred may differ where the program's page analysis cuts the page otherwise than one
zone over it: the test passes at a similarity of 0.97 when the engine read more than MIN_WORDS
words. Exit 0 when it passes, 1 when not.
"""
import difflib
import sys

program = open(sys.argv[1], encoding="utf-8-sig").read().split()
engine = open(sys.argv[2], encoding="utf-8").read().split()
ratio = difflib.SequenceMatcher(None, program, engine).ratio()
print(f"words: program {len(program)}, engine alone {len(engine)}, similarity {ratio:.3f}")
sys.exit(0 if len(engine) > int(sys.argv[3]) and ratio >= 0.97 else 1)
