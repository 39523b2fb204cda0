#!/usr/bin/env python3
"""DLL planting, under Wine: a marker DLL, built here from a few lines of C
with the cross compiler, is copied beside installer.exe and crateload.exe
under the name of each DLL those programs could load by name and that
Windows does not keep as a KnownDLL. Wine is told to take native DLLs first.
The installer and crateload.exe (list, verify, extract and pack) must do
their work as usual and no marker may load.

The crypto DLLs are planted because the compiler's stack-protector runtime
seeds its guard through CryptAcquireContextA in a constructor, before main
or WinMain runs: that loads the RSA provider (rsaenh) and what it needs by
name before any of our code can restrict the search.

DLLs that Wine loads before a program's first instruction cannot be judged
here: Wine's own user32 imports version.dll (Windows' does not), and Wine has
no KnownDLLs, so it takes shlwapi, imm32, ole32 and the like from the
program's folder where Windows never would.

Usage: planted_dll_e2e.py BIN_DIR ARCHIVE
"""
import os
import shutil
import subprocess
import sys
import tempfile

from wine_run import run_logged, start, wait, wait_for_file, wait_for_programs_to_end, windows_path

# Loaded after start under Wine (traced with WINEDEBUG=+loaddll): uxtheme,
# msimg32, and through a cryptographic provider rsaenh, crypt32 and bcrypt.
# The others are what Windows' message boxes, shell and providers fetch on
# demand: planted too, in case Wine loads them.
PLANTED = ["uxtheme", "msimg32", "dwmapi", "cryptbase", "cryptsp", "propsys", "profapi", "userenv", "apphelp",
           "ntmarta", "oleacc", "wldp", "sspicli", "crypt32", "rsaenh", "bcrypt", "bcryptprimitives"]


def take_markers(markers):
    """The markers left so far, which are then cleared."""
    loaded = sorted(os.listdir(markers))
    for name in loaded:
        os.remove(os.path.join(markers, name))
    return loaded


def main():
    bin_dir, archive = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        marker = os.path.join(work, "marker.dll")
        subprocess.run(["i686-w64-mingw32-gcc", "-shared", "-O2", "-o", marker,
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "planted", "marker.c")], check=True)
        folder = os.path.join(work, "Downloads")
        markers = os.path.join(work, "markers")
        os.makedirs(folder)
        os.makedirs(markers)
        for name in PLANTED:
            shutil.copy(marker, os.path.join(folder, name + ".dll"))
        for program in ("installer_main.exe", "crateload.exe", "stub.exe"):
            shutil.copy(os.path.join(bin_dir, program), folder)
        shutil.copy(archive, os.path.join(folder, "payload.zip"))

        report = os.path.join(work, "report.txt")
        os.environ.update(CRATELOAD_MARKER_DIR=windows_path(markers), QXSETUP_REPORT=windows_path(report),
                          QXSETUP_CLOSE_AFTER_MS="1000")
        os.environ["WINEDLLOVERRIDES"] = os.environ.get("WINEDLLOVERRIDES", "") + ";" + ",".join(PLANTED) + "=n,b"
        # A control: the sample setup program, which does nothing about its
        # DLL search, must load a marker from the same folder, or this test
        # could not see planting at all.
        shutil.copy(os.path.join(bin_dir, "qxsetup.exe"), os.path.join(folder, "control.exe"))
        control_env = dict(os.environ, QXSETUP_REPORT=windows_path(os.path.join(work, "control.txt")))
        wait(start(os.path.join(folder, "control.exe"), env=control_env), 60)
        wait_for_programs_to_end("control.exe", 30)
        control = take_markers(markers)
        if not control:
            failures.append("the control program loaded no planted DLL: this test sees nothing")
        print("the control program loaded: %s" % ", ".join(control))

        installer = start(os.path.join(folder, "installer_main.exe"))
        if wait(installer, 120) != 0:
            failures.append("the installer did not finish with exit code 0")
        if not wait_for_file(report, 20):
            failures.append("the setup program did not start (no report)")
        wait_for_programs_to_end("qxsetup.exe", 30)
        loaded = take_markers(markers)
        if loaded:
            failures.append("planted DLLs ran in the installer: %s" % ", ".join(loaded))

        payload = windows_path(os.path.join(folder, "payload.zip"))
        unpacked = os.path.join(work, "unpacked")
        commands = [("list", payload), ("verify", payload), ("extract", payload, windows_path(unpacked)),
                    ("pack", windows_path(unpacked), "-o", windows_path(os.path.join(work, "packed.exe")))]
        for arguments in commands:
            code, text = run_logged(os.path.join(folder, "crateload.exe"), *arguments,
                                    log=os.path.join(work, "crateload.log"))
            if code != 0:
                failures.append("crateload.exe %s exited with %d: %s" % (arguments[0], code, text.strip()))
            loaded = take_markers(markers)
            if loaded:
                failures.append("planted DLLs ran in crateload.exe %s: %s" % (arguments[0], ", ".join(loaded)))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("no planted DLL loaded (%s), and both programs did their work" % ", ".join(PLANTED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
