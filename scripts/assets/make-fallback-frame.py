#!/usr/bin/env python3
"""Draws the bundled fallback frame: a 352 x 288 street with a tram, as a 24-bit BMP.

Usage: make-fallback-frame.py OUTPUT.bmp
Everything is drawn from simple shapes with a fixed random seed, so the file is
the same on every run.
"""
import random
import struct
import sys

W, H = 352, 288


def clamp(v):
    return max(0, min(255, int(v)))


def main(path):
    rnd = random.Random(2007)
    img = [[(0, 0, 0)] * W for _ in range(H)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(H, y1)):
            row = img[y]
            for x in range(max(0, x0), min(W, x1)):
                row[x] = colour

    # Evening sky, lighter towards the horizon.
    for y in range(0, 120):
        t = y / 120
        rect(0, y, W, y + 1, (clamp(70 + 90 * t), clamp(90 + 80 * t), clamp(140 + 60 * t)))
    # Houses along the street with lit and dark windows.
    x = 0
    while x < W:
        w = rnd.randint(40, 80)
        top = rnd.randint(30, 80)
        shade = rnd.randint(60, 110)
        rect(x, top, x + w, 170, (shade, shade - 10, shade - 20))
        for wy in range(top + 8, 160, 18):
            for wx in range(x + 6, x + w - 10, 14):
                lit = rnd.random() < 0.35
                rect(wx, wy, wx + 8, wy + 10, (230, 200, 120) if lit else (40, 45, 55))
        x += w + rnd.randint(0, 6)
    # Pavement and road.
    rect(0, 170, W, 185, (120, 118, 112))
    for y in range(185, H):
        g = clamp(55 + (y - 185) * 0.25 + rnd.randint(-4, 4))
        rect(0, y, W, y + 1, (g, g, g + 3))
    # Two rails with their sleepers' shadows.
    for rail_y in (246, 266):
        rect(0, rail_y, W, rail_y + 3, (175, 175, 180))
    for sx in range(0, W, 22):
        rect(sx, 244, sx + 4, 272, (48, 46, 44))
    # The tram: a bright body with a darker roof, windows and a pantograph.
    tx0, tx1, ty0, ty1 = 150, 330, 150, 248
    rect(tx0, ty0, tx1, ty1, (235, 205, 60))
    rect(tx0, ty0, tx1, ty0 + 10, (200, 60, 40))
    rect(tx0, ty1 - 16, tx1, ty1, (200, 60, 40))
    for wx in range(tx0 + 10, tx1 - 20, 30):
        rect(wx, ty0 + 18, wx + 22, ty0 + 48, (90, 120, 150))
    rect(tx1 - 26, ty0 + 18, tx1 - 8, ty1 - 20, (70, 90, 110))  # door
    rect(tx0 + 70, ty0 - 22, tx0 + 72, ty0, (30, 30, 30))
    rect(tx0 + 50, ty0 - 24, tx0 + 100, ty0 - 21, (30, 30, 30))
    rect(0, ty0 - 23, W, ty0 - 22, (25, 25, 25))  # overhead wire
    rect(tx0 + 4, ty1 - 10, tx0 + 14, ty1 - 4, (255, 250, 230))  # headlight

    row_bytes = W * 3
    pad = (4 - row_bytes % 4) % 4
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up rows
        for (r, g, b) in img[y]:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
