#!/usr/bin/env python3
"""Makes archives with real tools for the tests, and a manifest of what went in.

The files that went in stay under OUTDIR/src (Python's under src/python), so
tests can compare what they unpack with them.

The manifest is computed from the source files themselves (sizes, CRC-32,
modification times as the tools store them: local time, even seconds), not by
reading the archives back, so the tests compare our reader with the truth.
Each "archive" line names the archive, the bytes before it, its entry count,
whether it uses data descriptors, which times it holds ("ut": Info-ZIP's
extended timestamps, "dos": the DOS date-time, "none": the moment it was
made, not checked) and the directory under OUTDIR that holds its files.

Usage: make_tool_archives.py OUTDIR
"""
import os
import random
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

STAMP = time.mktime((2021, 6, 15, 10, 20, 30, 0, 0, -1))  # local time, even seconds
FILES = {
    "hello.txt": b"Hello from Crateload.\n" * 3,
    "empty.txt": b"",
    "big.bin": None,  # filled below
    "sub/nested.txt": b"nested file\n",
    "sub/deeper/leaf.dat": bytes(range(256)) * 4,
}


def big_content():
    rng = random.Random(7)
    text = b"".join(b"line %d of a compressible text\n" % i for i in range(4000))
    noise = bytes(rng.getrandbits(8) for _ in range(60000))
    return text + noise + text


def make_sources(root):
    FILES["big.bin"] = big_content()
    for name, data in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for dirpath, dirnames, filenames in os.walk(root):
        for n in filenames + dirnames:
            os.utime(os.path.join(dirpath, n), (STAMP, STAMP))
    os.utime(root, (STAMP, STAMP))


def entry_line(name, data, mtime):
    t = time.localtime(mtime)
    size = len(data)
    crc = zlib.crc32(data) & 0xFFFFFFFF
    return "entry %s %d %08x %d %d %d %d %d %d" % (
        name, size, crc, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def fixed_time_line(name, data, when):
    return "entry %s %d %08x %d %d %d %d %d %d" % ((name, len(data), zlib.crc32(data) & 0xFFFFFFFF) + when)


def tree_entries():
    """Entries as Info-ZIP's zip -r stores them: directories get their own."""
    lines = []
    for name, data in FILES.items():
        lines.append(entry_line(name, data, STAMP))
    lines.append(entry_line("sub/", b"", STAMP))
    lines.append(entry_line("sub/deeper/", b"", STAMP))
    return lines


def zip_tool(args, cwd, stdout=None):
    subprocess.run(["zip", "-q"] + args, cwd=cwd, check=True, stdout=stdout)


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    src = os.path.join(out, "src")
    os.makedirs(src)
    make_sources(src)
    top = ["hello.txt", "empty.txt", "big.bin", "sub"]
    # Info-ZIP's "UT" block holds the true modification time, in Unix seconds.
    manifest = ["stamp %d" % int(STAMP)]

    # Info-ZIP, deflated, with its "UT" and "ux" extra fields.
    zip_tool(["-r", "-9", os.path.join(out, "infozip.zip")] + top, src)
    manifest.append("archive infozip.zip 0 7 0 ut src")
    manifest += tree_entries()

    # Info-ZIP, stored.
    zip_tool(["-r", "-0", os.path.join(out, "infozip_stored.zip")] + top, src)
    manifest.append("archive infozip_stored.zip 0 7 0 ut src")
    manifest += tree_entries()

    # Info-ZIP writing to a pipe cannot seek back: data descriptors (flag bit 3).
    with open(os.path.join(out, "streamed.zip"), "wb") as f:
        p1 = subprocess.Popen(["zip", "-q", "-r", "-"] + top, cwd=src, stdout=subprocess.PIPE)
        p2 = subprocess.Popen(["cat"], stdin=p1.stdout, stdout=f)
        p1.stdout.close()
        if p2.wait() != 0 or p1.wait() != 0:
            raise SystemExit("streaming zip failed")
    manifest.append("archive streamed.zip 0 7 1 ut src")
    manifest += tree_entries()

    # Other data before an archive whose offsets count from its own start...
    stub = b"MZ" + bytes(random.Random(3).getrandbits(8) for _ in range(4094))
    with open(os.path.join(out, "infozip.zip"), "rb") as f:
        archive = f.read()
    with open(os.path.join(out, "prefixed.bin"), "wb") as f:
        f.write(stub + archive)
    manifest.append("archive prefixed.bin %d 7 0 ut src" % len(stub))
    manifest += tree_entries()

    # ...and the same after Info-ZIP's -A has made them count from the file's start.
    shutil.copy(os.path.join(out, "prefixed.bin"), os.path.join(out, "adjusted.bin"))
    subprocess.run(["zip", "-q", "-A", os.path.join(out, "adjusted.bin")], check=True)
    manifest.append("archive adjusted.bin 0 7 0 ut src")
    manifest += tree_entries()

    # Python's zipfile: both methods, entry comments and the longest archive
    # comment the format allows.
    py_path = os.path.join(out, "python.zip")
    py_entries = [
        ("stored.txt", b"stored by python\n" * 10, zipfile.ZIP_STORED, (2019, 12, 31, 23, 59, 58)),
        ("deflated.txt", b"deflated by python\n" * 500, zipfile.ZIP_DEFLATED, (1999, 1, 2, 3, 4, 6)),
        ("folder/inner.bin", bytes(range(200)), zipfile.ZIP_DEFLATED, (2030, 7, 8, 9, 10, 12)),
    ]
    for name, data, method, when in py_entries:
        path = os.path.join(src, "python", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with zipfile.ZipFile(py_path, "w") as z:
        for name, data, method, when in py_entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = method
            info.comment = b"comment for " + name.encode()
            z.writestr(info, data)
        z.comment = b"C" * 65535
    manifest.append("archive python.zip 0 3 0 dos src/python")
    for name, data, method, when in py_entries:
        manifest.append(fixed_time_line(name, data, when))

    # Info-ZIP reading standard input learns the sizes after the local header:
    # the Zip64 marker there, the sizes in a Zip64 block, and Zip64 end records
    # before the end record. The one entry is called "-".
    stdin_dir = os.path.join(src, "stdin")
    os.makedirs(stdin_dir)
    shutil.copy(os.path.join(src, "big.bin"), os.path.join(stdin_dir, "-"))
    with open(os.path.join(src, "big.bin"), "rb") as data, open(os.path.join(out, "stdin.zip"), "wb") as f:
        subprocess.run(["zip", "-q", "-", "-"], stdin=data, stdout=f, check=True)
    manifest.append("archive stdin.zip 0 1 0 none src/stdin")
    manifest.append(entry_line("-", FILES["big.bin"], STAMP))

    # Java's jar writes a directory entry known only by its trailing slash:
    # external attributes 0, made by FAT. Written here with zipfile as jar
    # writes it.
    jar_entries = [("somedir/", b""), ("somedir/inside.txt", b"inside a jar-style directory\n")]
    jar_when = (2022, 2, 3, 4, 5, 6)
    for name, data in jar_entries:
        path = os.path.join(src, "jar", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not name.endswith("/"):
            with open(path, "wb") as f:
                f.write(data)
    jar_path = os.path.join(out, "jarstyle.zip")
    with zipfile.ZipFile(jar_path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in jar_entries:
            info = zipfile.ZipInfo(name, date_time=jar_when)
            info.create_system = 0
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    # zipfile gives every entry a Unix mode; jar gives none.
    with open(jar_path, "r+b") as f:
        archive = bytearray(f.read())
        at = archive.find(b"PK\x01\x02")
        while at >= 0:
            archive[at + 38:at + 42] = bytes(4)
            at = archive.find(b"PK\x01\x02", at + 46)
        f.seek(0)
        f.write(archive)
    manifest.append("archive jarstyle.zip 0 2 0 dos src/jar")
    for name, data in jar_entries:
        manifest.append(fixed_time_line(name, data, jar_when))

    make_name_archives(os.path.join(out, "names"))
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


# A name in three scripts, as each writer stores it.
UNICODE_NAME = "M\u00fcller \u0394 \u6f22\u5b57.txt"


def make_name_archives(out):
    """Names beyond ASCII as three writers store them, outside the manifest:
    Python's zipfile (UTF-8, flagged with bit 11), Info-ZIP zip on Linux
    (UTF-8 bytes, unflagged, made by Unix) and a hand-made MS-DOS entry in
    code page 437 (the bytes of "café.txt")."""
    shutil.rmtree(out, ignore_errors=True)
    src = os.path.join(out, "src")
    os.makedirs(src)
    with open(os.path.join(src, UNICODE_NAME), "wb") as f:
        f.write(b"unicode\n")
    with zipfile.ZipFile(os.path.join(out, "python.zip"), "w") as z:
        z.write(os.path.join(src, UNICODE_NAME), UNICODE_NAME)
    # Info-ZIP may add a Unicode extra field, but leaves bit 11 clear.
    zip_tool(["-X", os.path.join(out, "infozip.zip"), UNICODE_NAME], src)
    with zipfile.ZipFile(os.path.join(out, "cp437.zip"), "w") as z:
        info = zipfile.ZipInfo("caf_.txt", date_time=(2020, 1, 2, 3, 4, 6))
        info.create_system = 0
        z.writestr(info, b"code page 437\n")
    # zipfile writes names beyond ASCII in UTF-8, flagged; a DOS writer
    # wrote the byte 0x82 for "é", unflagged: put it in both headers.
    with open(os.path.join(out, "cp437.zip"), "r+b") as f:
        archive = f.read().replace(b"caf_.txt", b"caf\x82.txt")
        f.seek(0)
        f.write(archive)


if __name__ == "__main__":
    main()
