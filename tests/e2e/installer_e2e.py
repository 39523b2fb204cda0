#!/usr/bin/env python3
"""End-to-end tests of the real installer under Wine in a virtual display.

Each case runs one installer executable, answers its message boxes with our
boxclicker helper, and checks from outside what happened: the boxes that
appeared (caption and text, in order), the exit code, the files the sample
setup program found beside it (its report), the working directory removed
after a failure or registered for deletion at restart after a launch (Wine's
registry), and, for one case, a screenshot while the banner is up.

The installers that crateload pack made (PACKED_DIR, see pack_installers.py)
must behave exactly like those the build made from the same payloads; the
stub without a payload says so.

Usage: installer_e2e.py BIN_DIR ARTIFACT_DIR PACKED_DIR
Needs DISPLAY and WINEPREFIX (test.sh and tools/wine-env.sh set them).
"""
import os
import subprocess
import sys
import tempfile
import time

from wine_run import pending_deletions, windows_path, working_directories
SUBDIRECTORIES = "Subdirectories not implemented in installer!"
MAIN_FILES = ["data.bin", "qxsetup.exe", "readme.txt"]

# name, expected boxes as (caption, text), whether the setup program starts, files it sees
CASES = [
    ("main", [], True, MAIN_FILES),
    ("notzip", [("Error", "Couldn't figure out payload")], False, None),
    # An archive with no entries is its end record alone, at position 0, where
    # the search does not count a match: the payload is not recognised.
    ("empty", [("Error", "Couldn't figure out payload")], False, None),
    ("nosetup", [("Error", "Did not find 'qxsetup.exe' in payload")], False, None),
    ("subdir", [("docs/readme.txt", SUBDIRECTORIES)], True, ["qxsetup.exe"]),
    ("corrupt", [("Error", "Failure unzipping part of payload")], False, None),
    # The payload resource in two languages: none of them is unpacked.
    ("twopayloads", [("Error", "Couldn't find payload")], False, None),
    ("packed_folder", [], True, MAIN_FILES),
    ("packed_zip", [], True, MAIN_FILES),
    ("packed_custom", [], True, MAIN_FILES),
    ("packed_versioned", [], True, MAIN_FILES),
    ("packed_subdir", [("docs/readme.txt", SUBDIRECTORIES)], True, ["qxsetup.exe"]),
    ("packed_signed", [], True, MAIN_FILES),
    ("stub", [("Error", "Payload not present")], False, None),
]


def installer_path(name, bin_dir, packed_dir):
    if name == "stub":
        return os.path.join(bin_dir, "stub.exe")
    return os.path.join(packed_dir if name.startswith("packed_") else bin_dir, "installer_%s.exe" % name)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def run_case(name, program, bin_dir, artifacts, work):
    log = os.path.join(work, name + "-boxes.log")
    stop = os.path.join(work, name + "-stop")
    report = os.path.join(work, name + "-report.txt")
    screenshot = os.path.join(artifacts, "installer-%s.png" % name)
    before = working_directories()

    # Boxes stay up for a second, so the screen can be seen with them.
    clicker = subprocess.Popen(["wine", os.path.join(bin_dir, "boxclicker.exe"), windows_path(log),
                                windows_path(stop), "1000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, QXSETUP_REPORT=windows_path(report), QXSETUP_CLOSE_AFTER_MS="2000")
    installer = subprocess.Popen(["wine", program], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shot_taken = False
    deadline = time.time() + 90
    while installer.poll() is None and time.time() < deadline:
        if not shot_taken and os.path.exists(log) and os.path.getsize(log) > 0:
            time.sleep(0.3)
            subprocess.run(["import", "-window", "root", screenshot], check=False)
            shot_taken = True
        time.sleep(0.1)
    if installer.poll() is None:
        installer.kill()
        return ["the installer did not finish within 90 s"]
    exit_code = installer.returncode
    open(stop, "w").close()
    clicker.wait(timeout=30)

    failures = []
    expected_boxes, launches, files = next((c[1], c[2], c[3]) for c in CASES if c[0] == name)
    boxes = []
    with open(log, encoding="latin-1") as f:
        for line in f:
            caption, _, text = line.rstrip("\n").partition("\t")
            boxes.append((unescape(caption), unescape(text)))
    if boxes != expected_boxes:
        failures.append("boxes %r, expected %r" % (boxes, expected_boxes))
    if exit_code != 0:
        failures.append("exit code %d" % exit_code)

    made = working_directories() - before
    if launches:
        # Give the setup program a moment to write its report.
        for _ in range(50):
            if os.path.exists(report) and os.path.getsize(report) > 0:
                break
            time.sleep(0.1)
        if not os.path.exists(report):
            failures.append("the setup program did not start (no report)")
        else:
            lines = open(report, encoding="latin-1").read().splitlines()
            directory = next((l.split("=", 1)[1] for l in lines if l.startswith("directory=")), "")
            seen = sorted(l.split("=", 1)[1] for l in lines if l.startswith("file="))
            if seen != sorted(files):
                failures.append("setup program saw %r, expected %r" % (seen, files))
            if len(made) != 1:
                failures.append("expected the working directory to stay, found %r" % sorted(made))
            elif not directory.lower().endswith(list(made)[0].lower()):
                failures.append("setup program ran from %r, not the working directory" % directory)
            # Scheduled for deletion at restart: its files, then the directory.
            pending = pending_deletions().lower()
            if directory and ("\\??\\" + directory.lower()) not in pending:
                failures.append("working directory not registered for deletion at restart")
            for f in files:
                if directory and ("\\??\\" + directory.lower() + "\\" + f.lower()) not in pending:
                    failures.append("%s not registered for deletion at restart" % f)
    else:
        if made:
            failures.append("working directory left behind: %r" % sorted(made))
        if os.path.exists(report):
            failures.append("the setup program started")
    return failures


def main():
    bin_dir, artifacts, packed_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, *_ in CASES:
            failures = run_case(name, installer_path(name, bin_dir, packed_dir), bin_dir, artifacts, work)
            if failures:
                failed += 1
                print("FAIL %s: %s" % (name, "; ".join(failures)))
            else:
                passed += 1
                print("ok   %s" % name)
    print("screenshots kept in %s" % artifacts)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
