#!/usr/bin/env python3
"""Builds the benchmark's three payloads from files on this machine, all in
the archive's root, zipped by Info-ZIP zip -9:

  mixed  ~60 MB, ~950 files: system binaries and shared libraries, text,
         already compressed .gz and .png files
  small  2000 text files of 1-8 KB
  large  one ~200 MB file of concatenated binaries

The same machine gives the same files, so runs compare like with like.

Usage: make_payloads.py WORKDIR      (writes WORKDIR/{mixed,small,large}.zip)
"""
import glob
import os
import random
import shutil
import subprocess
import sys

MB = 1 << 20


def regular_files(patterns):
    seen = set()
    for pattern in patterns:
        for path in sorted(glob.glob(pattern, recursive=True)):
            real = os.path.realpath(path)
            if real not in seen and os.path.isfile(real) and not os.path.islink(path):
                seen.add(real)
                yield real


def take(patterns, budget, count, largest):
    chosen, total = [], 0
    for path in regular_files(patterns):
        size = os.path.getsize(path)
        if 0 < size <= largest and total + size <= budget:
            chosen.append(path)
            total += size
        if len(chosen) >= count or total >= budget * 0.98:
            break
    return chosen


def stage(directory, paths):
    os.makedirs(directory)
    for i, path in enumerate(paths):
        base = os.path.basename(path).replace(" ", "_")
        shutil.copyfile(path, os.path.join(directory, "%04d-%s" % (i, base)))


def zip_directory(directory, archive):
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", "-9", "-r", "-X", archive, "."], cwd=directory, check=True)


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    for name in ("mixed", "small", "large"):
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)

    binaries = take(["/usr/lib/x86_64-linux-gnu/*.so*", "/usr/bin/*"], 52 * MB, 520, 3 * MB)
    text = take(["/usr/share/doc/*/copyright", "/usr/share/common-licenses/*", "/usr/include/**/*.h"],
                8 * MB, 450, 1 * MB)
    gz = take(["/usr/share/doc/**/changelog*.gz", "/usr/share/man/man1/*.gz"], 4 * MB, 150, 2 * MB)
    png = take(["/usr/share/icons/**/*.png", "/usr/share/**/*.png"], 4 * MB, 130, 2 * MB)
    stage(os.path.join(work, "mixed"), binaries + text + gz + png)

    corpus = b"".join(open(p, "rb").read() for p in text)
    rng = random.Random(2000)
    os.makedirs(os.path.join(work, "small"))
    for i in range(2000):
        size = rng.randint(1024, 8192)
        start = rng.randrange(0, len(corpus) - size)
        with open(os.path.join(work, "small", "text-%04d.txt" % i), "wb") as f:
            f.write(corpus[start:start + size])

    os.makedirs(os.path.join(work, "large"))
    with open(os.path.join(work, "large", "large.bin"), "wb") as out:
        total = 0
        for path in regular_files(["/usr/lib/x86_64-linux-gnu/**/*.so*", "/usr/bin/*", "/usr/lib/**/*"]):
            if total >= 200 * MB:
                break
            data = open(path, "rb").read()[: 200 * MB - total]
            out.write(data)
            total += len(data)

    for name in ("mixed", "small", "large"):
        zip_directory(os.path.join(work, name), os.path.join(work, name + ".zip"))
        files = sum(len(f) for _, _, f in os.walk(os.path.join(work, name)))
        size = sum(os.path.getsize(os.path.join(r, n)) for r, _, fs in os.walk(os.path.join(work, name)) for n in fs)
        print("%-6s %5d files, %6.1f MB, archive %6.1f MB" % (
            name, files, size / MB, os.path.getsize(os.path.join(work, name + ".zip")) / MB))


if __name__ == "__main__":
    main()
