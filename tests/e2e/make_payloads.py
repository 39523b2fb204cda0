#!/usr/bin/env python3
"""Makes the payloads of the end-to-end installers: one archive per case a
user can meet, made with Python's zipfile (and bytes poked where a case needs
a fault).

Usage: make_payloads.py OUTDIR QXSETUP_EXE
"""
import io
import os
import random
import sys
import zipfile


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


if __name__ == "__main__":
    main()
