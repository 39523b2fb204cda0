#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: small archives like the tests' fixtures
(stored, deflated, after a stub, with "UT" blocks, data descriptors,
directories, comments) and a few made by Info-ZIP zip and Python's zipfile,
plus "wininit.ini" texts. The corpora are kept in the repository; run this
again only to renew the seeds.

With --pe it writes only the PE reader's seeds instead: installers that
crateload pack makes from the win32 build's stub (with a tiny banner, so
that they stay small), one of them signed by osslsigncode, and
small banner and icon files.

Usage: make_seeds.py CORPUS_DIR
       make_seeds.py CORPUS_DIR --pe STUB.exe CRATELOAD
"""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zipfile
import zlib


def fixture(entries, prefix=b"", comment=b"", offsets_from_file=False):
    """entries: (name, data, method, local_extra, flags, external)."""
    out = bytearray(prefix)
    bias = 0 if offsets_from_file else len(prefix)
    central = bytearray()
    for name, data, method, extra, flags, external in entries:
        stored = data
        if method == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            stored = c.compress(data) + c.flush()
        crc = zlib.crc32(data) & 0xFFFFFFFF
        offset = len(out) - bias
        sizes = (0, 0, 0) if flags & 8 else (crc, len(stored), len(data))
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flags, method, 0x306F53D6, *sizes, len(name), len(extra))
        out += name + extra + stored
        if flags & 8:
            out += struct.pack("<IIII", 0x08074B50, crc, len(stored), len(data))
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, method, 0x306F53D6, crc,
                               len(stored), len(data), len(name), 0, 0, 0, 0, external, offset)
        central += name
    start = len(out) - bias
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start,
                       len(comment)) + comment
    return bytes(out)


def ut(write, access=None, creation=None):
    times = [t for t in (write, access, creation) if t is not None]
    flags = sum(1 << i for i, t in enumerate((write, access, creation)) if t is not None)
    data = bytes([flags]) + b"".join(struct.pack("<i", t) for t in times)
    return struct.pack("<HH", 0x5455, len(data)) + data


def archives():
    text = b"".join(b"line %d of the seed\n" % i for i in range(200))
    seeds = {
        "stored": fixture([(b"a.txt", b"hello", 0, b"", 0, 0x81A40000)]),
        "deflated": fixture([(b"big.txt", text, 8, b"", 0, 0x81800020), (b"qxsetup.exe", b"MZ" * 50, 8, b"", 0, 0x20)]),
        "prefixed": fixture([(b"x.bin", bytes(range(256)), 0, b"", 0, 0)], prefix=b"MZ" + b"\0" * 200),
        "prefixed-absolute": fixture([(b"x.bin", b"abc", 0, b"", 0, 0)], prefix=b"stub", offsets_from_file=True),
        "timestamps": fixture([(b"t", b"t", 0, ut(1000, 2000, 3000), 0, 0),
                               (b"u", b"u", 0, struct.pack("<HH", 1, 3) + b"xyz" + ut(-5), 0, 0)]),
        "descriptor": fixture([(b"streamed.txt", text, 8, b"", 8, 0x81A40000)]),
        "directories": fixture([(b"dir/", b"", 0, b"", 0, 0x41ED0010), (b"dir/f", b"f", 0, b"", 0, 0x81240000)]),
        "comment": fixture([(b"c", b"c", 0, b"", 0, 0)], comment=b"PK\x05\x06 inside a comment"),
        "empty-after-stub": fixture([], prefix=b"#"),
    }
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("python/one.txt", text)
        z.writestr(zipfile.ZipInfo("python/stored.txt", (2020, 2, 29, 12, 0, 0)), b"stored")
    seeds["python"] = buffer.getvalue()
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "a.txt"), "wb") as f:
            f.write(text)
        os.mkdir(os.path.join(work, "sub"))
        with open(os.path.join(work, "sub", "b.txt"), "wb") as f:
            f.write(b"b" * 100)
        stamp = time.mktime((2021, 6, 15, 10, 20, 30, 0, 0, -1))
        for path in ("a.txt", "sub", "sub/b.txt"):
            os.utime(os.path.join(work, path), (stamp, stamp))
        subprocess.run(["zip", "-q", "-r", "infozip.zip", "a.txt", "sub"], cwd=work, check=True)
        seeds["infozip"] = open(os.path.join(work, "infozip.zip"), "rb").read()
        streamed = subprocess.run(["zip", "-q", "-r", "-", "a.txt", "sub"], cwd=work, check=True,
                                  stdout=subprocess.PIPE).stdout
        seeds["infozip-streamed"] = streamed
    return seeds


def tiny_bmp(width, height):
    row = (width * 3 + 3) // 4 * 4
    rows = b"".join(b"".join(bytes([(x * 40) & 255, 128, (y * 60) & 255]) for x in range(width)).ljust(row, b"\0")
                    for y in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def pe_seeds(root, stub, crateload):
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(root, "pe_image")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    icon = open(os.path.join(here, "..", "..", "resources", "crateload.ico"), "rb").read()
    seeds = {"banner.bmp": tiny_bmp(3, 2), "icon.ico": icon}
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "payload")
        os.mkdir(folder)
        for name, data in (("qxsetup.exe", b"MZ" * 20), ("readme.txt", b"read me\n")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        for name, data in seeds.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        packed = os.path.join(work, "packed.exe")
        subprocess.run([crateload, "pack", folder, "-o", packed, "--stub", stub, "--banner",
                        os.path.join(work, "banner.bmp"), "--icon", os.path.join(work, "icon.ico")],
                       check=True, stdout=subprocess.DEVNULL)
        seeds["packed.exe"] = open(packed, "rb").read()
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=seed", "-keyout", os.path.join(work, "key.pem"), "-out",
                        os.path.join(work, "cert.pem")], check=True, stderr=subprocess.DEVNULL)
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(work, "cert.pem"), "-key",
                        os.path.join(work, "key.pem"), "-in", packed, "-out", os.path.join(work, "signed.exe")],
                       check=True, stdout=subprocess.DEVNULL)
        seeds["signed.exe"] = open(os.path.join(work, "signed.exe"), "rb").read()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def main():
    root = sys.argv[1]
    if len(sys.argv) == 5 and sys.argv[2] == "--pe":
        pe_seeds(root, sys.argv[3], sys.argv[4])
        return
    for harness in ("archive_walk", "unpack_memory", "wininit"):
        shutil.rmtree(os.path.join(root, harness), ignore_errors=True)
        os.makedirs(os.path.join(root, harness))
    for name, data in archives().items():
        with open(os.path.join(root, "archive_walk", name + ".zip"), "wb") as f:
            f.write(data)
        for piece in (0, 255, 16383):  # buffers of 1, 256 and 16384 bytes
            with open(os.path.join(root, "unpack_memory", "%s-%d" % (name, piece + 1)), "wb") as f:
                f.write(struct.pack("<H", piece) + data)
    ini = {
        "none": b"\x01C:\\TEMP\\voi1A.tmp\\a.exe\x01C:\\TEMP\\voi1A.tmp",
        "section": b"[boot]\r\n[Rename]\r\nX=Y\r\n\x01C:\\W\\f\x01C:\\W",
        "cr-only": b"[boot]\rshell=x\r\x01p",
        "mixed": b"a\r\n\nb\r[rename]\n[RENAME]\x01one\x01two\x01",
    }
    for name, data in ini.items():
        with open(os.path.join(root, "wininit", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    import sys
    main()
