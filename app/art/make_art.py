#!/usr/bin/env python3
"""Draws the program's artwork: the window and desktop icon (vellumar.png),
the hand pointer (HAND-M.CUR), the list's carry pointer (drag.ico), and the
desktop's icon theme files (PNG sizes and a scalable SVG of the same drawing).

The files are committed; run this again only after changing a drawing:
    python3 app/art/make_art.py app/art packaging/icons
"""
import math
import struct
import sys
import zlib
from pathlib import Path

# Pixel maps for the pointers: '#' outline (black), '.' fill (white),
# anything else transparent.
HAND = """
      ##
     #..#
     #..#
     #..#
     #..#
     #..###
     #..#..###
     #..#..#..##
  ## #..#..#..#.#
 #..##........#..#
 #...#...........#
  #..............#
  #..............#
   #.............#
   #............#
    #...........#
    #..........#
     #.........#
     #.........#
     ###########
"""
HAND_HOTSPOT = (7, 1)

DRAG = """
               #
              #.#
             #...#
            #.....#
           #.......#
          ####...####
             #...#
             #...#
             #...#
      ####################
      #..................#
      ####################
             #...#
             #...#
             #...#
          ####...####
           #.......#
            #.....#
             #...#
              #.#
               #
"""


def pixel_map(text, size=32):
    """RGBA rows (top first) of a pixel map drawn in text."""
    lines = text.strip("\n").split("\n")
    rows = []
    for y in range(size):
        line = lines[y] if y < len(lines) else ""
        row = []
        for x in range(size):
            ch = line[x] if x < len(line) else " "
            if ch == "#":
                row.append((0, 0, 0, 255))
            elif ch == ".":
                row.append((255, 255, 255, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_file(rows, kind, hotspot=(0, 0)):
    """An .ico (kind 1) or .cur (kind 2) file with one 32-bit image."""
    size = len(rows)
    xor = b"".join(
        bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + bytes(mask)
    if kind == 2:
        planes, bits = hotspot
    else:
        planes, bits = 1, 32
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, planes, bits, len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def png_file(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def app_icon_colour(px, py):
    """The icon's colour at a point of its 256-unit drawing area."""
    # rounded tile 16..240 with radius 40
    dx = max(56 - px, 0, px - 200)
    dy = max(56 - py, 0, py - 200)
    if math.hypot(dx, dy) > 40:
        return (0, 0, 0, 0)
    shade = int(20 * py / 256)
    color = (14, 110 - shade, 120 - shade, 255)
    # the book: two pages meeting at the spine, slightly tilted
    for side in (-1, 1):
        u = (px - 128) * side
        top = 70 + u * 0.12
        if 6 <= u <= 92 and top <= py <= top + 110:
            edge = u > 86 or py > top + 104
            color = (200, 214, 220, 255) if edge else (250, 250, 246, 255)
            # text lines on the pages
            line = (py - top - 18) % 16
            if 18 <= u <= 76 and py < top + 96 and 0 <= line < 4:
                color = (150, 170, 178, 255)
    if 124 <= px <= 132 and 70 <= py <= 186:
        color = (10, 70, 78, 255)
    # the arrow below the book, pointing right
    if 196 <= py <= 212 and 64 <= px <= 168:
        color = (245, 170, 40, 255)
    if 164 <= px <= 200 and abs(py - 204) <= (200 - px) * 0.75:
        color = (245, 170, 40, 255)
    return color


def app_icon(size=256, samples=1):
    """A teal rounded tile with an open white book and an amber arrow;
    `samples` squared points per pixel smooth the edges of small sizes."""
    rows = []
    s = size / 256.0
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for j in range(samples):
                for i in range(samples):
                    c = app_icon_colour((x + (i + 0.5) / samples - 0.5) / s,
                                        (y + (j + 0.5) / samples - 0.5) / s)
                    acc[0] += c[0] * c[3]
                    acc[1] += c[1] * c[3]
                    acc[2] += c[2] * c[3]
                    acc[3] += c[3]
            n = samples * samples
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                            round(acc[2] / acc[3]), round(acc[3] / n)))
        rows.append(row)
    return rows


def app_icon_svg():
    """The same drawing as app_icon_colour, as vector shapes."""
    shapes = [
        '<defs><linearGradient id="tile" x1="0" y1="16" x2="0" y2="240" '
        'gradientUnits="userSpaceOnUse">'
        '<stop offset="0" stop-color="#0e6d77"/><stop offset="1" stop-color="#0e5b65"/>'
        '</linearGradient></defs>',
        '<rect x="16" y="16" width="224" height="224" rx="40" fill="url(#tile)"/>',
    ]
    for side in (-1, 1):
        def at(u, dy):
            return "%g,%g" % (128 + side * u, 70 + u * 0.12 + dy)
        shapes.append('<polygon fill="#c8d6dc" points="%s %s %s %s"/>'
                      % (at(6, 0), at(92, 0), at(92, 110), at(6, 110)))
        shapes.append('<polygon fill="#fafaf6" points="%s %s %s %s"/>'
                      % (at(6, 0), at(86, 0), at(86, 104), at(6, 104)))
        for k in range(5):
            dy = 18 + 16 * k
            shapes.append('<polygon fill="#96aab2" points="%s %s %s %s"/>'
                          % (at(18, dy), at(76, dy), at(76, dy + 4), at(18, dy + 4)))
    shapes.append('<rect x="124" y="70" width="8" height="116" fill="#0a464e"/>')
    shapes.append('<rect x="64" y="196" width="104" height="16" fill="#f5aa28"/>')
    shapes.append('<polygon fill="#f5aa28" points="164,177 200,204 164,231"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256">\n  ' + "\n  ".join(shapes) + "\n</svg>\n")


ICON_NAME = "example.vellumar.Vellumar"
ICON_SIZES = (48, 64, 128, 256)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    (out / "HAND-M.CUR").write_bytes(icon_file(pixel_map(HAND), 2, HAND_HOTSPOT))
    (out / "drag.ico").write_bytes(icon_file(pixel_map(DRAG), 1))
    (out / "vellumar.png").write_bytes(png_file(app_icon()))
    if len(sys.argv) > 2:
        theme = Path(sys.argv[2]) / "hicolor"
        for size in ICON_SIZES:
            folder = theme / ("%dx%d" % (size, size)) / "apps"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / (ICON_NAME + ".png")).write_bytes(png_file(app_icon(size, 4)))
        folder = theme / "scalable" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / (ICON_NAME + ".svg")).write_text(app_icon_svg())


if __name__ == "__main__":
    main()
