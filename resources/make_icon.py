#!/usr/bin/env python3
"""Draws Crateload's icon: a crate, in 16 colours, at 32 x 32 and 16 x 16.

Writes a Windows .ico file with two 4-bit images (standard 16-colour
palette) and their transparency masks.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# The standard 16-colour palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]
TRANSPARENT, FRAME, PLANK, BRACE = None, 1, 3, 11  # dark red frame, olive planks, yellow highlights


def crate(size):
    """Rows of palette indices (None for transparent), top row first."""
    margin = max(1, size // 16)
    frame = max(1, size // 8)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if not (margin <= x < size - margin and margin <= y < size - margin):
                row.append(TRANSPARENT)
                continue
            ix, iy = x - margin, y - margin
            inner = size - 2 * margin
            if ix < frame or iy < frame or ix >= inner - frame or iy >= inner - frame:
                row.append(FRAME)
            elif abs(ix - iy) <= max(0, size // 16):
                row.append(FRAME)
            elif (iy - frame) % max(3, size // 4) == 0:
                row.append(BRACE)
            else:
                row.append(PLANK)
        rows.append(row)
    return rows


def image(size):
    rows = crate(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    xor_row = (size * 4 + 31) // 32 * 4
    and_row = (size + 31) // 32 * 4
    xor = b""
    mask = b""
    for row in reversed(rows):  # bottom-up
        nibbles = [0 if p is None else p for p in row]
        packed = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor += packed + b"\0" * (xor_row - len(packed))
        bits = bytearray(and_row)
        for x, p in enumerate(row):
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + palette + xor + mask


def main():
    images = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
