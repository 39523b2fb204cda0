#!/usr/bin/env python3
"""Makes the payloads of the end-to-end installers: one archive per case a
user can meet, made with Python's zipfile (and bytes poked where a case needs
a fault). For the installers that crateload pack makes, also the main
payload's files as a folder, and a banner and an icon unlike the stub's.

Usage: make_payloads.py OUTDIR QXSETUP_EXE
"""
import io
import os
import random
import struct
import sys
import zipfile

from resource_ids import BANNER_KEY


def archive(entries, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def main():
    out, qxsetup = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    setup = open(qxsetup, "rb").read()
    readme = b"Read me: the end-to-end payload.\r\n" * 20
    data = bytes(random.Random(5).getrandbits(8) for _ in range(30000)) + b"text " * 5000
    payloads = {
        "main": archive([("readme.txt", readme), ("data.bin", data), ("qxsetup.exe", setup)]),
        "notzip": bytes(random.Random(9).getrandbits(8) for _ in range(4000)),
        "empty": archive([]),
        "nosetup": archive([("readme.txt", readme), ("data.bin", data)]),
        "subdir": archive([("docs/readme.txt", readme), ("qxsetup.exe", setup)]),
    }
    # The setup program first, then a thousand small entries: a run long
    # enough for another process to try to tamper with the working directory.
    payloads["tamper"] = archive([("qxsetup.exe", setup)] +
                                 [("part%04d.txt" % i, readme) for i in range(1000)])
    # A stored entry whose data no longer match their CRC-32: one byte flipped.
    corrupt = bytearray(archive([("qxsetup.exe", setup), ("data.bin", data)], zipfile.ZIP_STORED))
    at = corrupt.rindex(b"text text")
    corrupt[at] ^= 0xFF
    payloads["corrupt"] = bytes(corrupt)
    for name, payload in payloads.items():
        with open(os.path.join(out, name + ".zip"), "wb") as f:
            f.write(payload)
    folder = os.path.join(out, "main")
    os.makedirs(folder, exist_ok=True)
    for name, data in (("readme.txt", readme), ("data.bin", data), ("qxsetup.exe", setup)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "custom-banner.bmp"), "wb") as f:
        f.write(custom_banner())
    with open(os.path.join(out, "custom.ico"), "wb") as f:
        f.write(custom_icon())


def custom_banner(width=180, height=90):
    """A 24-bit BMP of blue and orange stripes around a see-through hole."""
    row_size = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in range(height - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(width):
            if 60 <= x < 120 and 30 <= y < 60:
                r, g, b = BANNER_KEY
            else:
                r, g, b = (20, 60, 200) if (x // 10) % 2 else (240, 140, 20)
            row += bytes((b, g, r))
        rows += row.ljust(row_size, b"\0")
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 14 + 40) + info + rows


def custom_icon(size=16):
    """An .ico with one 32-bit image: a green square."""
    pixels = b"\x20\xc0\x20\xff" * size * size
    mask = b"\0" * (size * 4)  # rows of 32 bits, all opaque
    image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image += pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


if __name__ == "__main__":
    main()
