#!/usr/bin/env python3
"""The working directory and the setup program are the installer's own from
their creation to the launch, under Wine: over RUNS runs of an installer
whose payload holds two hundred small entries and then a setup program that
takes about a second to unpack, another process of the same user (the
tamperer), woken as each new voi*.tmp name appears, swaps the directory the
moment it exists (renames it away and makes one of its own, holding only a
marker file, under the same name), then spins with no pause until the setup
program has started: it tries to rename the directory and, once
qxsetup.exe is there, to open it for writing, to replace it, to rename it
away and to delete it. Every try must fail, no box may appear, no directory
the tamperer planted may be unpacked into, launched from, left with files
or removed, and the program that starts each time must be the payload's,
from that run's directory.

Usage: tamper_e2e.py BIN_DIR
"""
import os
import shutil
import sys
import tempfile
import time

from wine_run import (start, wait, wait_for_file, wait_for_programs_to_end, windows_path, working_directories,
                      working_directory_base)

RUNS = 10
ATTACKS = ("swap", "rename", "write", "replace", "move", "delete")
# The one file of a directory the tamperer plants.
MARKER = "tamperer-planted.txt"


def one_run(bin_dir, report, failures):
    """Runs the installer once; the directory the setup program ran from."""
    env = dict(os.environ, QXSETUP_REPORT=windows_path(report), QXSETUP_CLOSE_AFTER_MS="200")
    started = time.time()
    code = wait(start(os.path.join(bin_dir, "installer_tamper.exe"), env=env), 120)
    if code != 0:
        failures.append("installer exit code %r" % code)
    if not wait_for_file(report, 10):
        failures.append("the payload's setup program did not start (no report)")
        return None
    lines = open(report, encoding="latin-1").read().splitlines()
    directory = next((l.split("=", 1)[1] for l in lines if l.startswith("directory=")), "")
    names = {l.split("=", 1)[1] for l in lines if l.startswith("file=")}
    if MARKER in names:
        failures.append("the setup program ran from a directory the tamperer planted: %s" % directory)
    elif len(names) != 201 or "qxsetup.exe" not in names:
        failures.append("the setup program saw %d files in %s" % (len(names), directory))
    print("run: %.1f s, from %s" % (time.time() - started, directory))
    return directory


def main():
    bin_dir = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        log, report = os.path.join(work, "tamper.log"), os.path.join(work, "report.txt")
        boxes, stop = os.path.join(work, "boxes.log"), os.path.join(work, "stop")
        tamper_stop = os.path.join(work, "tamper-stop")
        clicker = start(os.path.join(bin_dir, "boxclicker.exe"), windows_path(boxes), windows_path(stop))
        tamperer = start(os.path.join(bin_dir, "tamperer.exe"), windows_path(log), windows_path(report),
                         windows_path(tamper_stop), "300")
        if not wait_for_file(log + ".ready", 60, empty_too=True):
            failures.append("the tamperer did not start")
        directories = []
        for _ in range(RUNS):
            before = working_directories()
            directory = one_run(bin_dir, report, failures)
            wait_for_programs_to_end("qxsetup.exe", 30)
            if os.path.exists(report):
                os.remove(report)
            if directory:
                directories.append(directory)
            # Registered for deletion at restart; gone now, so that the runs
            # do not fill the disk (and the tamperer moves on after a failed one).
            for name in working_directories() - before:
                shutil.rmtree(os.path.join(working_directory_base(), name), ignore_errors=True)
        open(tamper_stop, "w").close()
        if wait(tamperer, 60) != 0:
            failures.append("the tamperer did not finish")
        open(stop, "w").close()
        wait(clicker, 30)
        shown = open(boxes, encoding="latin-1").read().strip() if os.path.exists(boxes) else ""
        if shown:
            failures.append("message boxes: %r" % shown)
        lines = dict(line.split(" ", 1) for line in open(log).read().splitlines()) if os.path.exists(log) else {}
        print("tamperer: %r" % lines)
        if int(lines.get("directories", "0")) != RUNS or len(set(directories)) != RUNS:
            failures.append("the tamperer saw %s of %d working directories" % (lines.get("directories"), RUNS))
        for kind in ATTACKS:
            tries, successes = (int(n) for n in lines.get(kind, "0 0").split())
            if tries == 0:
                failures.append("no %s was tried while the installer worked" % kind)
            if successes:
                failures.append("%d of %d tries to %s succeeded" % (successes, tries, kind))
        used = lines.get("plants-used", "0")
        if used != "0":
            failures.append("the installer unpacked into or removed %s directories the tamperer planted" % used)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("%d runs: every try to swap, rename, write, replace, move or delete failed; the payload's program started"
          % RUNS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
