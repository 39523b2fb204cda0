#!/usr/bin/env python3
"""crateload.exe extract under Wine into a directory where Linux planted
what Windows programs under Wine cannot make: symbolic links (Wine's
CreateSymbolicLink makes none) to a directory and to a file outside, a FIFO,
and a hard link. Wine follows a Unix link even where a program asks for the
link itself, and deletes a link's target when asked to delete the link, so
the walk below DIR must see the links by their paths and never remove what
it cannot tell apart from its target. Nothing outside may change, the run
must not hang on the FIFO, and a plain file in an entry's place is replaced.

Names beyond ASCII, among them: marked UTF-8 (Python's zipfile marks them),
unmarked UTF-8 from a Unix host (Info-ZIP zip on Linux) and unmarked code
page 437 (made by hand, as a DOS writer made them) must land under their
true characters, which Wine shows Linux in UTF-8; a link planted under such
a name is refused as any other.

The directory-swap race is not run here: under Wine only a Linux process can
make links, and Wine's share modes do not bind it (see the README).

Usage: extract_links_e2e.py BIN_DIR
"""
import os
import subprocess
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
    "Verkn\u00fcpfung/x.txt": b"planted",  # Verknüpfung is a link to outside
}
# The entries that would go through a link, and the link.
THROUGH_LINKS = {"docs/new.txt": "docs", "Verkn\u00fcpfung/x.txt": "Verkn\u00fcpfung"}
# Names Python's zipfile marks UTF-8.
MARKED_UTF8 = {
    "M\u00fcller.txt": b"marked UTF-8",
    "\u65e5\u672c.txt": b"marked UTF-8",
    "Ordner-\u00e9/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt": b"marked UTF-8, in a directory",
}
# A DOS writer's name in code page 437, put in by hand, and its characters.
CP437_NAME, CP437_STAND_IN, CP437_TRUE = b"caf\x82 \xe1.txt", b"caf_ _.txt", "caf\u00e9 \u00df.txt"
CP437_DATA = b"code page 437"
# What Info-ZIP zip on Linux stores unmarked: a directory and a file in it.
UNIX_UTF8_DIRECTORY, UNIX_UTF8_FILE = "Gr\u00fc\u00dfe", "\u4e2d\u6587.txt"


def extract(bin_dir, archive, target, log):
    """crateload.exe's exit code and what it said (in UTF-8, as it writes names)."""
    code, text = run_logged(os.path.join(bin_dir, "crateload.exe"), "extract", windows_path(archive),
                            windows_path(target), log=log, seconds=60)
    return code, text.encode("latin-1").decode("utf-8", "replace")


def plant(outside, target):
    """What Linux puts in place before the run."""
    for name, text in (("secret.txt", b"keep me"), ("hard.txt", b"keep me too")):
        with open(os.path.join(outside, name), "wb") as f:
            f.write(text)
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(target, "readme.txt"))
    for link in ("docs", "linked", "Verkn\u00fcpfung"):
        os.symlink(outside, os.path.join(target, link))
    os.mkfifo(os.path.join(target, "fifo.txt"))
    os.link(os.path.join(outside, "hard.txt"), os.path.join(target, "hard.txt"))
    with open(os.path.join(target, "plain.txt"), "wb") as f:
        f.write(b"old")


def make_archive(path):
    with zipfile.ZipFile(path, "w") as z:
        for name, data in list(ENTRIES.items()) + list(MARKED_UTF8.items()):
            z.writestr(name, data)
        dos = zipfile.ZipInfo(CP437_STAND_IN.decode(), date_time=(2020, 1, 2, 3, 4, 6))
        dos.create_system = 0
        z.writestr(dos, CP437_DATA)
    with open(path, "rb") as f:
        archive = f.read()
    with open(path, "wb") as f:
        f.write(archive.replace(CP437_STAND_IN, CP437_NAME))


def check_links(code, text, outside, target, failures):
    if code != 1:
        failures.append("exit code %d, expected 1" % code)
    for entry, link in THROUGH_LINKS.items():
        if "%s: refused, it would be written through the link %s" % (entry, link) not in text:
            failures.append("the link %s on the way was not refused" % link)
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


def check_names(target, failures):
    """Every name under its true characters, and no other."""
    expected = {name.split("/")[0] for name in list(ENTRIES) + list(MARKED_UTF8)} | {CP437_TRUE}
    if set(os.listdir(target)) != expected:
        failures.append("the names landed as %r, not %r" % (sorted(os.listdir(target)), sorted(expected)))
    for name, data in list(MARKED_UTF8.items()) + [(CP437_TRUE, CP437_DATA)]:
        path = os.path.join(target, name)
        if not os.path.isfile(path) or open(path, "rb").read() != data:
            failures.append("%s does not hold the entry" % name)


def check_unix_utf8_names(bin_dir, work, failures):
    """Info-ZIP's unmarked UTF-8 names, a directory entry among them."""
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, UNIX_UTF8_DIRECTORY))
    with open(os.path.join(source, UNIX_UTF8_DIRECTORY, UNIX_UTF8_FILE), "wb") as f:
        f.write(b"from Info-ZIP")
    archive, target = os.path.join(work, "infozip.zip"), os.path.join(work, "infozip")
    subprocess.run(["zip", "-q", "-r", "-X", archive, UNIX_UTF8_DIRECTORY], cwd=source, check=True)
    if any(i.flag_bits & 0x800 or i.create_system != 3 for i in zipfile.ZipFile(archive).infolist()):
        failures.append("Info-ZIP marked its names UTF-8, or not as made by Unix: nothing unmarked to test")
    code, text = extract(bin_dir, archive, target, os.path.join(work, "infozip.log"))
    if code != 0:
        failures.append("the Info-ZIP archive: exit code %d: %s" % (code, text))
    found = {name: sorted(os.listdir(os.path.join(target, name))) for name in os.listdir(target)}
    if found != {UNIX_UTF8_DIRECTORY: [UNIX_UTF8_FILE]}:
        failures.append("Info-ZIP's names landed as %r" % found)


def main():
    bin_dir = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        outside, target = os.path.join(work, "outside"), os.path.join(work, "target")
        os.makedirs(outside)
        os.makedirs(target)
        plant(outside, target)
        archive = os.path.join(work, "a.zip")
        make_archive(archive)
        code, text = extract(bin_dir, archive, target, os.path.join(work, "extract.log"))
        check_links(code, text, outside, target, failures)
        check_names(target, failures)
        check_unix_utf8_names(bin_dir, work, failures)
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        print("crateload said:\n" + text)
        return 1
    print("ok: nothing outside changed, and every name landed under its characters")
    return 0


if __name__ == "__main__":
    sys.exit(main())
