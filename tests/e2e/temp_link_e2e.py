#!/usr/bin/env python3
"""The working directory's paths come from where it really is, under Wine:
the prefix's system temporary directory (where Wine's elevated installer
works) is made a link to a folder A; as soon as the installer has made its
voi*.tmp directory there, another process makes a directory of the same name
in a folder B of its own and re-points the link to B. Every entry must
still go to A, the setup program must start from A, the deletion at restart
must name A, and B must stay empty.

(Wine follows the Unix link and has no junctions; the same race with the
user's temporary directory, and a path that still passes through a link,
are the host simulation's tests.)

Usage: temp_link_e2e.py BIN_DIR
"""
import os
import sys
import tempfile
import time

from wine_run import (pending_deletions, start, wait, wait_for_file, wait_for_programs_to_end, windows_path,
                      working_directory_base, working_directory_base_at)


def re_point_when_made(link, ours, theirs, seconds=60):
    """Waits for the working directory in `ours`; then gives `theirs` one of
    the same name and points `link` there. The name, or None."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        # (GetTempFileName's file comes first, then the directory in its place.)
        made = [n for n in os.listdir(ours) if n.lower().startswith("voi") and os.path.isdir(os.path.join(ours, n))]
        if made:
            os.mkdir(os.path.join(theirs, made[0]))
            os.symlink(theirs, link + ".new")
            os.replace(link + ".new", link)
            return made[0]
        time.sleep(0.002)
    return None


def main():
    bin_dir = sys.argv[1]
    failures = []
    system_temp = working_directory_base()
    # The two folders lie on the prefix's drive C: Wine names a folder
    # outside its drives through Z:, where a mount (a tmpfs /tmp) would be a
    # mount point, which the installer rightly refuses to work through.
    with tempfile.TemporaryDirectory(dir=os.path.join(os.environ["WINEPREFIX"], "drive_c")) as work:
        ours, theirs = os.path.join(work, "A"), os.path.join(work, "B")
        os.mkdir(ours)
        os.mkdir(theirs)
        report, boxes, stop = (os.path.join(work, n) for n in ("report.txt", "boxes.log", "stop"))
        clicker = start(os.path.join(bin_dir, "boxclicker.exe"), windows_path(boxes), windows_path(stop))
        with working_directory_base_at(ours):
            env = dict(os.environ, QXSETUP_REPORT=windows_path(report), QXSETUP_CLOSE_AFTER_MS="200")
            installer = start(os.path.join(bin_dir, "installer_tamper.exe"), env=env)
            name = re_point_when_made(system_temp, ours, theirs)
            code = wait(installer, 120)
            wait_for_file(report, 10)
            wait_for_programs_to_end("qxsetup.exe", 30)
        open(stop, "w").close()
        wait(clicker, 30)

        if code != 0:
            failures.append("installer exit code %r" % code)
        if not name:
            failures.append("no working directory was made")
        else:
            unpacked = os.listdir(os.path.join(ours, name))
            if len(unpacked) != 201:
                failures.append("%d files in the directory the run made" % len(unpacked))
            if os.listdir(os.path.join(theirs, name)):
                failures.append("files went to the other folder: %r" % sorted(os.listdir(os.path.join(theirs, name)))[:5])
            lines = open(report, encoding="latin-1").read().splitlines() if os.path.exists(report) else []
            directory = next((l.split("=", 1)[1] for l in lines if l.startswith("directory=")), "")
            if directory.lower() != windows_path(os.path.join(ours, name)).lower():
                failures.append("the setup program ran from %r" % directory)
            elif ("\\??\\" + directory.lower()) not in pending_deletions().lower():
                failures.append("the directory the run made is not registered for deletion at restart")
        shown = open(boxes, encoding="latin-1").read().strip() if os.path.exists(boxes) else ""
        if shown:
            failures.append("message boxes: %r" % shown)
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("the link re-pointed once %s was made changed nothing: files, launch and removal stayed there" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
