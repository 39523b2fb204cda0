#!/usr/bin/env python3
"""Generates the folders the pack benchmark packs, in the shapes publishers
ship (every file in the folder's root, one of them qxsetup.exe):

  small   20,000 files of 1-8 KB, half text and half random (about 92 MB)
  mixed   50 files, 1.05 GB, half text and half random
  large   80 files, 1.68 GB, half text and half random
  random  92 random files, 1.45 GB (an installer carries at most 1.5 GiB)

plus qxsetup.exe in each. Text is drawn from a fixed vocabulary with a
skewed word frequency, as prose and logs are; random data is incompressible.
A fixed seed gives the same folders on every run and machine, so runs
compare like with like.

Usage: make_pack_payloads.py WORKDIR [SHAPE...]   (default: every shape)
"""
import os
import random
import sys

KB = 1000
MB = 1000 * 1000

SHAPES = {
    # name: (file count, smallest, largest, share of text files)
    "small": (20000, 1 * KB, 8 * KB, 0.5),
    "mixed": (50, 10 * MB, 32 * MB, 0.5),
    "large": (80, 10 * MB, 32 * MB, 0.5),
    "random": (92, 10 * MB, 32 * MB, 0.0),
}
TOTALS = {"small": 92 * MB, "mixed": 1050 * MB, "large": 1680 * MB, "random": 1450 * MB}


def text_pool(rng, size):
    """Text of `size` bytes: words of a 6,000-word vocabulary, Zipf-like."""
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    vocabulary = ["".join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(2, 11)))
                  for _ in range(6000)]
    weights = [1.0 / (rank + 1) for rank in range(len(vocabulary))]
    words, length = [], 0
    while length < size:
        line = rng.choices(vocabulary, weights=weights, k=rng.randint(6, 16))
        text = " ".join(line) + (".\n" if rng.random() < 0.7 else ",\n")
        words.append(text)
        length += len(text)
    return "".join(words).encode()[:size]


def sizes(rng, shape):
    count, smallest, largest, _ = SHAPES[shape]
    drawn = [rng.randint(smallest, largest) for _ in range(count)]
    scale = TOTALS[shape] / sum(drawn)
    return [max(1, int(s * scale)) for s in drawn]


def write_shape(workdir, shape, pool):
    folder = os.path.join(workdir, shape)
    done = os.path.join(workdir, shape + ".done")
    if os.path.exists(done):
        return
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(shape)
    text_share = SHAPES[shape][3]
    with open(os.path.join(folder, "qxsetup.exe"), "wb") as out:
        out.write(b"MZ" + rng.randbytes(200 * KB))
    for index, size in enumerate(sizes(rng, shape)):
        text = rng.random() < text_share
        name = "%s-%05d.%s" % ("doc" if text else "blob", index, "txt" if text else "bin")
        with open(os.path.join(folder, name), "wb") as out:
            left = size
            while left:
                piece = min(left, 4 * MB)
                if text:
                    start = rng.randrange(len(pool) - piece)
                    out.write(pool[start:start + piece])
                else:
                    out.write(rng.randbytes(piece))
                left -= piece
    open(done, "w").close()


def main():
    workdir = sys.argv[1]
    shapes = sys.argv[2:] or list(SHAPES)
    os.makedirs(workdir, exist_ok=True)
    pool = text_pool(random.Random(1), 8 * MB)
    for shape in shapes:
        write_shape(workdir, shape, pool)
        print("made %s" % os.path.join(workdir, shape))


if __name__ == "__main__":
    main()
