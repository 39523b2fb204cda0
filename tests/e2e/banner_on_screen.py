#!/usr/bin/env python3
"""Waits until the installer's banner is on the screen, painted, and keeps
a screenshot of it: a window is mapped before it is painted, so a picture
taken as soon as it exists can be black. Takes screenshots until the
bitmap's own pixels (all but the see-through colour key) show where the
window is.

Usage: banner_on_screen.py BANNER.bmp OUT.png [SECONDS]
Exit status 0 with the screenshot kept, 1 when the banner never showed.
Needs DISPLAY.
"""
import os
import subprocess
import sys
import time

from check_banner_screenshot import read_bmp, read_png
from resource_ids import BANNER_KEY


def banner_geometry():
    """(x, y) of the window named "Banner", or None."""
    found = subprocess.run(["xdotool", "search", "--name", "^Banner$"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout.split()
    if not found:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    if "X" not in values:
        return None
    return int(values["X"]), int(values["Y"])


def shows(region, bitmap):
    """Whether nearly every pixel of the bitmap but the key shows in the
    region of the screen where the window is."""
    shown = wrong = 0
    for by, row in enumerate(bitmap):
        for bx, pixel in enumerate(row):
            if pixel == BANNER_KEY:
                continue
            shown += 1
            if by >= len(region) or bx >= len(region[by]) or region[by][bx] != pixel:
                wrong += 1
    return shown > 0 and wrong <= shown // 100


def main():
    bitmap_path, out = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    bitmap = read_bmp(bitmap_path)
    shot = out + ".tmp.png"
    deadline = time.time() + seconds
    while time.time() < deadline:
        where = banner_geometry()
        if where:
            subprocess.run(["import", "-window", "root", shot], check=False, stderr=subprocess.DEVNULL)
            crop = (where[0], where[1], len(bitmap[0]), len(bitmap))
            if os.path.exists(shot) and shows(read_png(shot, crop), bitmap):
                os.replace(shot, out)
                return 0
        time.sleep(0.05)
    if os.path.exists(shot):
        os.remove(shot)
    print("the banner never showed on the screen within %g s" % seconds, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
