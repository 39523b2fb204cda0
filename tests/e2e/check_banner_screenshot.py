#!/usr/bin/env python3
"""Checks a screenshot of the banner against the bitmap it shows.

Usage: check_banner_screenshot.py BEFORE.png AFTER.png BANNER.bmp REPORT.txt
"""
import struct
import subprocess
import sys

from resource_ids import BANNER_KEY as KEY


def read_png(path, crop=None):
    """Pixels of a PNG as rows of (r, g, b), through ImageMagick's PPM output;
    only those of the rectangle crop = (x, y, width, height) when given."""
    region = ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"] if crop else []
    ppm = subprocess.run(["convert", path] + region + ["ppm:-"], check=True, stdout=subprocess.PIPE).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    data = ppm[pos:pos + width * height * 3]
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def read_bmp(path):
    """Pixels of a 24-bit bottom-up BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    row_size = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * row_size
        rows.append([(data[start + x * 3 + 2], data[start + x * 3 + 1], data[start + x * 3]) for x in range(width)])
    return rows


def main():
    before, after, bitmap = read_png(sys.argv[1]), read_png(sys.argv[2]), read_bmp(sys.argv[3])
    report = dict(line.split(None, 1) for line in open(sys.argv[4]) if line.strip())
    x, y, w, h = map(int, report["window"].split())
    full_w, full_h = map(int, report["fullscreen"].split())
    failures = []
    if (w, h) != (len(bitmap[0]), len(bitmap)):
        failures.append("window is %dx%d, bitmap %dx%d" % (w, h, len(bitmap[0]), len(bitmap)))
    if (x, y) != ((full_w - w) // 2, (full_h - h) // 2):
        failures.append("window at %d,%d is not centred in %dx%d" % (x, y, full_w, full_h))
    if report.get("layered", "0").strip() != "1":
        failures.append("window is not layered")

    shown = holes = wrong_shown = wrong_holes = 0
    for by, row in enumerate(bitmap):
        for bx, pixel in enumerate(row):
            sx, sy = x + bx, y + by
            if not (0 <= sy < len(after) and 0 <= sx < len(after[0])):
                continue
            if pixel == KEY:
                holes += 1
                if after[sy][sx] != before[sy][sx]:
                    wrong_holes += 1
            else:
                shown += 1
                if after[sy][sx] != pixel:
                    wrong_shown += 1
    # Allow a sliver of difference (a cursor, a border pixel); nothing more.
    if wrong_shown > shown // 200:
        failures.append("%d of %d bitmap pixels do not show" % (wrong_shown, shown))
    if holes == 0 or wrong_holes > holes // 200:
        failures.append("%d of %d key pixels do not show what lies beneath" % (wrong_holes, holes))
    # The screenshot must differ from the display before: the banner was there.
    if shown and wrong_shown == shown:
        failures.append("the banner does not appear at all")

    print("bitmap pixels shown: %d/%d; key pixels see-through: %d/%d" %
          (shown - wrong_shown, shown, holes - wrong_holes, holes))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("banner screenshot OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
