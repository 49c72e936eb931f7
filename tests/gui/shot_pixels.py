#!/usr/bin/env python3
"""shot_pixels.py: questions about the pixels of a screenshot, for the window tests.

  shot_pixels.py count FILE R,G,B [X0 Y0 X1 Y1]   pixels of exactly that colour (in the box)
  shot_pixels.py bbox FILE R,G,B [X0 Y0 X1 Y1]    their bounding box "x0 y0 x1 y1" (exclusive
                                                  ends), or nothing when there is none
  shot_pixels.py rows FILE R,G,B MIN              the first row holding at least MIN of them,
                                                  with the middle of that row's run: "x y"
  shot_pixels.py component FILE R,G,B X Y         the bounding box "x0 y0 x1 y1" of the pixels
                                                  of that colour joined (8 ways) to (X, Y)
  shot_pixels.py sides FILE R,G,B X0 Y0 X1 Y1     the share in percent of each side of the box
                                                  (top, bottom, left, right: the outermost rows
                                                  and columns inside it) that has the colour

The screenshot is read through ImageMagick's convert as a binary PPM, so no imaging module of
Python is needed.
"""
import subprocess
import sys


def load(path):
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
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
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("shot_pixels: %s is not an 8-bit colour picture" % path)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def box(args, width, height):
    if len(args) >= 4:
        x0, y0, x1, y1 = (int(a) for a in args[:4])
        return max(x0, 0), max(y0, 0), min(x1, width), min(y1, height)
    return 0, 0, width, height


def at(pixels, width, x, y):
    return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]


def component(pixels, width, height, colour, x, y):
    if at(pixels, width, x, y) != colour:
        sys.exit("shot_pixels: (%d, %d) does not have that colour" % (x, y))
    seen, todo = {(x, y)}, [(x, y)]
    x0, y0, x1, y1 = x, y, x + 1, y + 1
    while todo:
        px, py = todo.pop()
        x0, y0, x1, y1 = min(x0, px), min(y0, py), max(x1, px + 1), max(y1, py + 1)
        for nx in (px - 1, px, px + 1):
            for ny in (py - 1, py, py + 1):
                if (0 <= nx < width and 0 <= ny < height and (nx, ny) not in seen and
                        at(pixels, width, nx, ny) == colour):
                    seen.add((nx, ny))
                    todo.append((nx, ny))
    return x0, y0, x1, y1


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    colour = bytes(int(c) for c in sys.argv[3].split(","))
    width, height, pixels = load(path)
    if command == "rows":
        least = int(sys.argv[4])
        for y in range(height):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            xs = [x for x in range(width) if row[x * 3:x * 3 + 3] == colour]
            if len(xs) >= least:
                print(xs[0] + (xs[-1] - xs[0]) // 2, y)
                return
        return
    if command == "component":
        print(*component(pixels, width, height, colour, int(sys.argv[4]), int(sys.argv[5])))
        return
    x0, y0, x1, y1 = box(sys.argv[4:], width, height)
    if command == "sides":
        def share(points):
            points = list(points)
            hits = sum(1 for x, y in points if at(pixels, width, x, y) == colour)
            return hits * 100 // max(len(points), 1)
        print(share((x, y0) for x in range(x0, x1)), share((x, y1 - 1) for x in range(x0, x1)),
              share((x0, y) for y in range(y0, y1)), share((x1 - 1, y) for y in range(y0, y1)))
        return
    count, found = 0, None
    for y in range(y0, y1):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        start = row.find(colour, x0 * 3)
        while start >= 0 and start < x1 * 3:
            if start % 3 == 0:
                x = start // 3
                count += 1
                found = (x, y, x + 1, y + 1) if found is None else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1), max(found[3], y + 1))
            start = row.find(colour, start + 1)
    if command == "count":
        print(count)
    elif command == "bbox":
        if found is not None:
            print(*found)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
