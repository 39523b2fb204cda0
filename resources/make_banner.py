#!/usr/bin/env python3
"""Draws Crateload's splash banner: a 24-bit 272 x 275 BMP.

A rounded badge with a crate and the name on it; every pixel outside the
badge has the colour key 0x808080, so the banner window shows that outline.
No pixel of the picture itself has the key colour.

Usage: make_banner.py OUTPUT.bmp
"""
import struct
import sys

WIDTH, HEIGHT = 272, 275
KEY = (128, 128, 128)  # kBannerColourKey in resources/resource_ids.h

GLYPHS = {
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
}


def inside_rounded(x, y, left, top, right, bottom, radius):
    """True when (x, y) lies in the rounded rectangle [left, right) x [top, bottom)."""
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def draw():
    pixels = [[KEY] * WIDTH for _ in range(HEIGHT)]
    # The badge: a dark rim around a warm gradient.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if inside_rounded(x, y, 6, 6, WIDTH - 6, HEIGHT - 6, 40):
                pixels[y][x] = (40, 52, 70)
            if inside_rounded(x, y, 14, 14, WIDTH - 14, HEIGHT - 14, 32):
                t = y / HEIGHT
                pixels[y][x] = (int(250 - 40 * t), int(196 - 70 * t), int(92 - 40 * t))
    # The crate: planks with a darker frame and a diagonal brace.
    left, top, size = 86, 40, 100
    for y in range(top, top + size):
        for x in range(left, left + size):
            on_frame = x < left + 9 or x >= left + size - 9 or y < top + 9 or y >= top + size - 9
            on_brace = abs((x - left) - (y - top)) < 7
            plank_gap = (y - top) % 23 == 0
            if on_frame or on_brace:
                pixels[y][x] = (112, 66, 28)
            elif plank_gap:
                pixels[y][x] = (140, 88, 40)
            else:
                pixels[y][x] = (196, 138, 70)
    # The name, in a 5 x 7 pixel font at four times its size.
    text = "CRATELOAD"
    scale = 4
    text_width = (len(text) * 6 - 1) * scale
    x0, y0 = (WIDTH - text_width) // 2, 176
    for i, letter in enumerate(text):
        for row, line in enumerate(GLYPHS[letter]):
            for col, mark in enumerate(line):
                if mark != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        pixels[y0 + row * scale + dy][x0 + (i * 6 + col) * scale + dx] = (30, 36, 48)
    # A thin rule under the name.
    for y in range(218, 221):
        for x in range(x0, x0 + text_width):
            pixels[y][x] = (112, 66, 28)
    return pixels


def write_bmp(path, pixels):
    row_size = (WIDTH * 3 + 3) // 4 * 4
    image_size = row_size * HEIGHT
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + image_size, 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, image_size, 2835, 2835, 0, 0)
    rows = []
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up
        row = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y])
        rows.append(row + b"\0" * (row_size - len(row)))
    with open(path, "wb") as f:
        f.write(header + info + b"".join(rows))


if __name__ == "__main__":
    image = draw()
    write_bmp(sys.argv[1], image)
