#!/usr/bin/env python3
"""Draws the installer's icon and writes ui/res/velmora.ico.

The icon is our own: a rounded tile in a night-blue gradient with a gold "V"
and a small downward arrow under it (an install). Each size is rendered from
the same shapes with 4x4 supersampling, so the small sizes are drawn, not
shrunk. Sizes up to 64 are stored as 32-bit bitmaps, 256 as PNG, which is
what the shell expects of an .ico. Standard library only; the output is
deterministic, so re-running it changes nothing unless the drawing changes.
"""
import math
import os
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
SUB = 4  # supersamples per axis

TOP = (34, 52, 96)
BOTTOM = (12, 18, 40)
GOLD = (236, 190, 72)
GOLD_DARK = (190, 132, 36)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def rounded_square(px, py, r):
    # Inside test of the unit tile [0.04, 0.96]^2 with corner radius r.
    lo, hi = 0.04, 0.96
    cx = min(max(px, lo + r), hi - r)
    cy = min(max(py, lo + r), hi - r)
    return math.hypot(px - cx, py - cy) <= r and lo <= px <= hi and lo <= py <= hi


def in_triangle(px, py, a, b, c):
    def side(p1, p2):
        return (px - p2[0]) * (p1[1] - p2[1]) - (p1[0] - p2[0]) * (py - p2[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def sample(px, py):
    """Colour (r, g, b, a) of the unit-square point (px, py), y down."""
    if not rounded_square(px, py, 0.18):
        return (0, 0, 0, 0)
    t = py
    col = tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
    # The "V": two thick strokes meeting low in the tile.
    stroke = 0.085
    if (seg_dist(px, py, 0.22, 0.18, 0.5, 0.66) <= stroke or
            seg_dist(px, py, 0.78, 0.18, 0.5, 0.66) <= stroke):
        shade = (py - 0.1) / 0.6
        col = tuple(GOLD[i] + (GOLD_DARK[i] - GOLD[i]) * shade for i in range(3))
    # The arrow head under it.
    elif in_triangle(px, py, (0.36, 0.74), (0.64, 0.74), (0.5, 0.9)):
        col = GOLD
    return (col[0], col[1], col[2], 255)


def render(size):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    r, g, b, a = sample((x + (sx + 0.5) / SUB) / size, (y + (sy + 0.5) / SUB) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUB * SUB
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha)),))
        rows.append(row)
    return rows


def bmp_entry(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def png_entry(size, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "ui", "res",
                                                              "velmora.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_entry(size, rows) if size >= 256 else bmp_entry(size, rows)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        dim = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        data += blob
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
