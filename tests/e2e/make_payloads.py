#!/usr/bin/env python3
"""Makes the payloads of the end-to-end installers: one archive per case a
user can meet, made with Python's zipfile (and bytes poked where a case needs
a fault). For the installers that crateload pack makes, also the main
payload's files as a folder, and a banner and an icon unlike the stub's.

For the differential test of names (names_e2e.py), one payload per kind of
failure a folder can hold, from the payload policy's table: the setup
program and the first such name of that kind, written as pack would write
it (UTF-8, bit 11 set beyond ASCII), as pack itself refuses to.

Usage: make_payloads.py OUTDIR QXSETUP_EXE NAMES_TABLE
"""
import io
import os
import random
import struct
import sys
import zipfile
import zlib

from payload_names import linux_can_hold, read_cases
from resource_ids import BANNER_KEY

# The kinds of failure whose names a folder can hold, each with one installer.
NAME_FAILURES = ["colon", "device", "trailing", "reserved", "not-utf8", "too-long", "alike"]


# The data after the tamper payload's setup program.
TAMPER_SETUP_DATA = 48 << 20


def slow_to_unpack(size):
    """Bytes of four letters in random order: deflate packs them to about a
    quarter, and inflating them is literal after literal."""
    return random.Random(7).randbytes(size).translate(bytes(b"ACGT"[i & 3] for i in range(256)))


def archive(entries, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def stored_archive(entries):
    """A ZIP of stored entries whose names are taken as bytes, as pack writes
    them: bit 11 set for a name beyond ASCII, made by Unix, mode 0644."""
    local, central = b"", b""
    for name, data in entries:
        flags = 0x800 if any(b >= 0x80 for b in name) else 0
        crc = zlib.crc32(data) & 0xFFFFFFFF
        shared = struct.pack("<HHHIIIIHH", 20, flags, 0, 0x00210000, crc, len(data), len(data), len(name), 0)
        central += b"PK\x01\x02" + struct.pack("<H", 0x031E) + shared + struct.pack("<HHHII", 0, 0, 0, 0x81A40000, len(local))
        central += name
        local += b"PK\x03\x04" + shared + name + data
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return local + central + end


def name_failure_payloads(table, setup):
    """One payload per kind of failure: the setup program and the first name
    of that kind a folder can hold (for "alike", the first group)."""
    cases = read_cases(table)
    payloads = {}
    for kind in NAME_FAILURES:
        if kind == "alike":
            group = next(v for v, _ in cases if v.startswith("alike:"))
            names = [n for v, n in cases if v == group]
        else:
            names = [next(n for v, n in cases if v == kind and linux_can_hold(n))]
        if b"qxsetup.exe" not in names:
            names = [b"qxsetup.exe"] + names
        payloads["names_" + kind.replace("-", "_")] = stored_archive([(n, setup if n == b"qxsetup.exe" else n)
                                                                      for n in names])
    return payloads


def main():
    out, qxsetup, table = sys.argv[1], sys.argv[2], sys.argv[3]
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
    # Two hundred small entries, then a setup program that takes a while to
    # unpack (the sample with data after its image, which the loader leaves
    # alone): another process has the directory to tamper with from the
    # start, and the setup program for as long as it is written and held.
    payloads["tamper"] = archive([("part%04d.txt" % i, readme) for i in range(200)] +
                                 [("qxsetup.exe", setup + slow_to_unpack(TAMPER_SETUP_DATA))])
    # A stored entry whose data no longer match their CRC-32: one byte flipped.
    corrupt = bytearray(archive([("qxsetup.exe", setup), ("data.bin", data)], zipfile.ZIP_STORED))
    at = corrupt.rindex(b"text text")
    corrupt[at] ^= 0xFF
    payloads["corrupt"] = bytes(corrupt)
    payloads.update(name_failure_payloads(table, setup))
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
