#!/usr/bin/env python3
"""The payload policy's table of names, differentially: what pack makes, the
installer unpacks under exactly those names; what pack refuses, the
installer would have failed on.

From tests/data/payload_names.txt: one folder with every name the table
unpacks (every script, names at the length limit, the names of its distinct
groups) and the setup program, which the Linux crateload must pack and whose
installer, run under Wine, must leave exactly the folder's names in its
working directory; and one folder per name of the table that fails (and per
group of names alike) that a Linux folder can hold, which pack must refuse.
Then the installers the build made with one such name of each kind
(make_payloads.py) must fail with "Failure unzipping part of payload" and
leave nothing behind. Lengths are judged for a 60-character working
directory: the packed installer runs with a temporary directory that makes
its working directory at most that long, the failing ones with one longer.

Usage: names_e2e.py HOST_CRATELOAD BIN_DIR NAMES_TABLE
Needs DISPLAY and WINEPREFIX.
"""
import os
import subprocess
import sys
import tempfile
import time

from payload_names import linux_can_hold, read_cases
from wine_run import pending_deletions, unix_path, wait, windows_path, working_directory_base_at

FAILURE = ("Error", "Failure unzipping part of payload")
KINDS = ["colon", "device", "trailing", "reserved", "not-utf8", "too-long", "alike"]


def make_folder(path, names, setup):
    os.makedirs(path)
    for name in names:
        with open(os.path.join(os.fsencode(path), name), "wb") as f:
            f.write(setup if name == b"qxsetup.exe" else name)


def pack(crateload, stub, folder, output):
    run = subprocess.run([crateload, "pack", folder, "-o", output, "--stub", stub], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    return run.returncode, run.stderr.decode("utf-8", "replace")


def temporary_directory(length):
    """A directory under the prefix's drive C whose Windows path (C:\\t\\...)
    is `length` characters long."""
    name = "n" * (length - len("C:\\t\\"))
    path = os.path.join(os.environ["WINEPREFIX"], "drive_c", "t", name)
    os.makedirs(path, exist_ok=True)
    assert len(windows_path(path)) == length, windows_path(path)
    return path


def run_installer(bin_dir, program, temp, work, name):
    """Runs an installer with `temp` as its temporary directory; returns the
    boxes it showed and the working directory the setup program ran in (a
    Linux path, or None)."""
    log, stop = os.path.join(work, name + "-boxes.log"), os.path.join(work, name + "-stop")
    report = os.path.join(work, name + "-report.txt")
    clicker = subprocess.Popen(["wine", os.path.join(bin_dir, "boxclicker.exe"), windows_path(log), windows_path(stop),
                                "200"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine takes TMP and TEMP from its registry, not from the environment it
    # is started with: a batch file sets them for the installer alone. Wine
    # runs it elevated, though, and an elevated installer works in the
    # system's temporary directory: that leads to `temp` for the run.
    batch = os.path.join(work, name + ".bat")
    with open(batch, "w") as f:
        f.write("@set TMP=%s\r\n@set TEMP=%s\r\n@\"%s\"\r\n" % (windows_path(temp), windows_path(temp),
                                                               windows_path(program)))
    env = dict(os.environ, QXSETUP_REPORT=windows_path(report), QXSETUP_CLOSE_AFTER_MS="500")
    with working_directory_base_at(temp):
        installer = subprocess.Popen(["wine", "cmd", "/c", windows_path(batch)], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        code = wait(installer, 90)
    open(stop, "w").close()
    wait(clicker, 30)
    boxes = []
    if os.path.exists(log):
        with open(log, encoding="latin-1") as f:
            boxes = [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
    directory = None
    for _ in range(50):
        if os.path.exists(report) and os.path.getsize(report) > 0:
            break
        time.sleep(0.1)
    if os.path.exists(report):
        for line in open(report, encoding="latin-1").read().splitlines():
            if line.startswith("directory="):
                directory = unix_path(line.split("=", 1)[1])
    if code is None:
        boxes.append(("(test)", "the installer did not finish within 90 s"))
    return boxes, directory


def main():
    crateload, bin_dir, table = sys.argv[1:4]
    if not os.path.exists(crateload):
        raise SystemExit("no Linux crateload at %s: build the host preset first" % crateload)
    stub = os.path.join(bin_dir, "stub.exe")
    setup = open(os.path.join(bin_dir, "qxsetup.exe"), "rb").read()
    cases = read_cases(table)
    failures, checked = [], 0
    with tempfile.TemporaryDirectory() as work:
        # Everything the table unpacks, in one folder.
        unpacked = [n for v, n in cases if v == "unpack" or v.startswith("distinct:")] + [b"qxsetup.exe"]
        folder = os.path.join(work, "unpacked")
        make_folder(folder, unpacked, setup)
        installer = os.path.join(work, "unpacked.exe")
        code, said = pack(crateload, stub, folder, installer)
        checked += 1
        if code != 0:
            failures.append("pack refused the folder of names the table unpacks: " + said)
        else:
            temp = temporary_directory(48)
            boxes, directory = run_installer(bin_dir, installer, temp, work, "unpacked")
            found = sorted(os.listdir(os.fsencode(directory))) if directory else None
            if directory and os.path.realpath(os.path.dirname(directory)) != os.path.realpath(temp):
                failures.append("the packed installer unpacked into %s, not under %s" % (directory, temp))
            if boxes or found != sorted(unpacked):
                failures.append("the packed installer showed %r and unpacked %r, not %r" % (boxes, found, sorted(unpacked)))
            # Every file, whatever its name, and the directory are to go at the next restart.
            if directory:
                prefix = "\\??\\" + windows_path(directory).lower()
                pending = [l.strip().lower() for l in pending_deletions().replace("\\0", "\n").splitlines()]
                registered = [p for p in pending if p.startswith(prefix)]
                if len(registered) != len(unpacked) + 1 or any("?" in p[len(prefix):] for p in registered):
                    failures.append("registered for deletion at restart: %r" % registered)

        # Every failing name a folder can hold, and every group of names alike: refused.
        refused = [(v, [n]) for v, n in cases if v in KINDS and linux_can_hold(n)]
        groups = sorted({v for v, _ in cases if v.startswith("alike:")})
        refused += [(g, [n for v, n in cases if v == g]) for g in groups]
        for i, (verdict, names) in enumerate(refused):
            folder = os.path.join(work, "refused%d" % i)
            make_folder(folder, names if b"qxsetup.exe" in names else names + [b"qxsetup.exe"], setup)
            output = os.path.join(work, "refused%d.exe" % i)
            code, said = pack(crateload, stub, folder, output)
            checked += 1
            if code != 1 or "nothing was written" not in said or os.path.exists(output):
                failures.append("pack did not refuse %s %r: exit %d, %s" % (verdict, names, code, said))

        # The installer fails on one name of each kind, and leaves nothing.
        temp = temporary_directory(53)
        for kind in KINDS:
            name = "names_" + kind.replace("-", "_")
            boxes, directory = run_installer(bin_dir, os.path.join(bin_dir, "installer_%s.exe" % name), temp, work, name)
            checked += 1
            left = [n for n in os.listdir(temp) if n.lower().startswith("voi")]
            if boxes != [FAILURE] or directory or left:
                failures.append("%s: boxes %r, setup ran in %r, left %r" % (name, boxes, directory, left))
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (checked - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
