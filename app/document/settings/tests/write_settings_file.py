#!/usr/bin/env python3
"""Writes a settings file (".vbt") field by field with Python's struct module, independently of
the program's own writer, so that the program's reader can be checked against it.

    write_settings_file.py OUTPUT

Every field holds a value of its own (the values the settings test expects): the magic 701,
then the 1,012-byte record, all numbers little-endian."""
import struct
import sys

FIELDS = [
    # (struct format, value), in file order after the magic
    ("16s", b"abcde"),            # scanner module
    ("<i", 3),                    # scanner device
    ("<i", 600),                  # resolution
    ("<i", 7),                    # paper size
    ("<i", -20),                  # brightness
    ("<i", 45),                   # contrast
    ("<i", 2),                    # colour mode
    ("<i", 0),                    # automatic exposure
    ("<i", 1),                    # landscape
    ("<i", 1),                    # feeder
    ("<i", 0),                    # reserved
    ("<i", 29),                   # output format code
    ("<i", 0),                    # paragraph mode
    ("<i", 1),                    # keep indentation
    ("<i", 0),                    # reserved
    ("<i", 157),                  # send-to code
    ("<i", 29),                   # file code
    ("<i", 6593),                 # send-to entry name
    ("<i", 4792),                 # file entry name
    ("<i", 0),                    # include graphics
    ("<i", 1),                    # PDF bookmarks
    ("<i", 1),                    # PDF thumbnails
    ("<i", 259),                  # graphics format
    ("<i", 5),                    # JPEG quality
    ("<i", 4),                    # language
    ("<i", 0),                    # language from the profile
    ("<i", 5537),                 # pitch
    ("<i", 5539),                 # spare command
    ("<i", 1),                    # digital camera
    ("B", 1),                     # force 300 dpi
    ("3x", None),                 # reserved
    ("<i", 1),                    # font type
    ("<i", 0),                    # reserved
    ("<i", 5570),                 # input source
    ("<i", 5570),                 # output mode
    ("<i", 0),                    # reserved
    ("<i", 5571),                 # dictionary mode
    ("8x", None),                 # reserved
    ("144s", b"xxxxx\\in.tif"),   # input file, in the program folder
    ("144s", b"/srv/out.rtf"),    # output file
    ("144s", b"/srv/zones.wdw"),  # layout file
    ("144s", b"/srv/learn.DUS"),  # learned-shapes file
    ("144x", None),               # reserved
    ("<i", 1),                    # deskew
    ("<i", 0),                    # page analysis
    ("<i", 0),                    # view after scan
    ("<i", 0),                    # interactive learning
    ("<i", 1),                    # automatic-run flag
    ("<i", 1),                    # colour display off
    ("16x", None),                # reserved
    ("<i", 1),                    # automatic orientation
] + [("<I", 0x010203 * (i + 1)) for i in range(21)]  # colours


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: write_settings_file.py OUTPUT")
    data = struct.pack("<H", 701)
    for fmt, value in FIELDS:
        data += struct.pack(fmt) if value is None else struct.pack(fmt, value)
    if len(data) != 1014:
        sys.exit("the record has %d bytes, not 1,014" % len(data))
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
