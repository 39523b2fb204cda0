#!/usr/bin/env python3
"""crateload.exe extract under Wine into a directory where Linux planted
what Windows programs under Wine cannot make: symbolic links (Wine's
CreateSymbolicLink makes none) to a directory and to a file outside, a FIFO,
and a hard link. Wine follows a Unix link even where a program asks for the
link itself, and deletes a link's target when asked to delete the link, so
the walk below DIR must see the links by their paths and never remove what
it cannot tell apart from its target. Nothing outside may change, the run
must not hang on the FIFO, and a plain file in an entry's place is replaced.

The directory-swap race is not run here: under Wine only a Linux process can
make links, and Wine's share modes do not bind it (see the README).

Usage: extract_links_e2e.py BIN_DIR
"""
import os
import sys
import tempfile
import zipfile

from wine_run import run_logged, windows_path

ENTRIES = {
    "readme.txt": b"new readme",  # a link to outside/secret.txt stands there
    "docs/new.txt": b"planted",  # docs is a link to outside
    "linked/": b"",  # a link to outside stands in this directory's place
    "fifo.txt": b"x",  # a FIFO stands there
    "hard.txt": b"new hard",  # a hard link to outside/hard.txt stands there
    "plain.txt": b"replaced",  # an old file stands there
    "other.txt": b"fine",
}


def main():
    bin_dir = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        outside, target = os.path.join(work, "outside"), os.path.join(work, "target")
        os.makedirs(outside)
        os.makedirs(target)
        for name, text in (("secret.txt", b"keep me"), ("hard.txt", b"keep me too")):
            with open(os.path.join(outside, name), "wb") as f:
                f.write(text)
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(target, "readme.txt"))
        os.symlink(outside, os.path.join(target, "docs"))
        os.symlink(outside, os.path.join(target, "linked"))
        os.mkfifo(os.path.join(target, "fifo.txt"))
        os.link(os.path.join(outside, "hard.txt"), os.path.join(target, "hard.txt"))
        with open(os.path.join(target, "plain.txt"), "wb") as f:
            f.write(b"old")
        archive = os.path.join(work, "a.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for name, data in ENTRIES.items():
                z.writestr(name, data)

        code, text = run_logged(os.path.join(bin_dir, "crateload.exe"), "extract", windows_path(archive),
                                windows_path(target), log=os.path.join(work, "extract.log"), seconds=60)
        if code != 1:
            failures.append("exit code %d, expected 1" % code)
        if "docs/new.txt: refused, it would be written through the link docs" not in text:
            failures.append("the link on the way was not refused")
        if sorted(os.listdir(outside)) != ["hard.txt", "secret.txt"]:
            failures.append("outside now holds %r" % sorted(os.listdir(outside)))
        for name, text_outside in (("secret.txt", b"keep me"), ("hard.txt", b"keep me too")):
            if open(os.path.join(outside, name), "rb").read() != text_outside:
                failures.append("outside/%s was changed" % name)
        for name in ("hard.txt", "plain.txt", "other.txt"):
            if open(os.path.join(target, name), "rb").read() != ENTRIES[name]:
                failures.append("%s does not hold the entry" % name)
        if not os.path.islink(os.path.join(target, "readme.txt")) and \
                open(os.path.join(target, "readme.txt"), "rb").read() != ENTRIES["readme.txt"]:
            failures.append("the link in readme.txt's place went, but no entry came")
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        print("crateload said:\n" + text)
        return 1
    print("ok: nothing outside changed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
