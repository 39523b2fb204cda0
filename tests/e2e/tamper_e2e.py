#!/usr/bin/env python3
"""The working directory is the installer's own from its creation to the
launch, under Wine: while an installer with a payload of a thousand entries
(qxsetup.exe first) unpacks, another process of the same user keeps trying
to rename the new voi*.tmp directory and to replace or delete qxsetup.exe in
it. Every try must fail, and the program that starts must be the payload's
(its report appears).

Usage: tamper_e2e.py BIN_DIR
"""
import os
import sys
import tempfile

from wine_run import start, wait, wait_for_file, wait_for_programs_to_end, windows_path


def main():
    bin_dir = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "tamper.log")
        report = os.path.join(work, "report.txt")
        boxes, stop = os.path.join(work, "boxes.log"), os.path.join(work, "stop")
        clicker = start(os.path.join(bin_dir, "boxclicker.exe"), windows_path(boxes), windows_path(stop))
        tamperer = start(os.path.join(bin_dir, "tamperer.exe"), windows_path(log), windows_path(report), "60")
        env = dict(os.environ, QXSETUP_REPORT=windows_path(report), QXSETUP_CLOSE_AFTER_MS="2000")
        installer = start(os.path.join(bin_dir, "installer_tamper.exe"), env=env)
        code = wait(installer, 120)
        if code != 0:
            failures.append("installer exit code %r" % code)
        if wait(tamperer, 90) != 0:
            failures.append("the tamperer did not finish")
        if not wait_for_file(report, 10):
            failures.append("the payload's setup program did not start (no report)")
        open(stop, "w").close()
        wait(clicker, 30)
        wait_for_programs_to_end("qxsetup.exe", 30)
        shown = open(boxes, encoding="latin-1").read().strip() if os.path.exists(boxes) else ""
        if shown:
            failures.append("message boxes: %r" % shown)
        lines = dict(line.split(" ", 1) for line in open(log).read().splitlines()) if os.path.exists(log) else {}
        print("tamperer: %r" % lines)
        if lines.get("directory", "(none)") == "(none)":
            failures.append("the tamperer never saw the working directory")
        for kind in ("rename", "replace"):
            tries, successes = (int(n) for n in lines.get(kind, "0 0").split())
            if tries == 0:
                failures.append("no %s was tried while the installer worked" % kind)
            if successes:
                failures.append("%d of %d tries to %s succeeded" % (successes, tries, kind))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("working directory held: every rename and replacement failed, the payload's program started")
    return 0


if __name__ == "__main__":
    sys.exit(main())
