#!/usr/bin/env python3
"""Attributes the CPU time of one installer run, recorded system-wide with
`perf record -a -g` on one CPU, to who spent it: the program's own code, the
parts of Wine (the Windows-side DLLs, win32u's GDI and window code, the X11
driver), the kernel's work for it by kind, the wineserver, the X server and
Wine's desktop process. The window runs from the program's first sample to
the setup program's first: what the benchmark times.

Usage: attribute.py PERF_DATA PROGRAM_NAME SAMPLE_HZ
"""
import collections
import re
import subprocess
import sys


def window(data, program):
    first = {}
    out = subprocess.run(["perf", "script", "-i", data, "-G", "-F", "comm,time"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if fields:
            first.setdefault(" ".join(fields[:-1])[:15], float(fields[-1].rstrip(":")))
    return first[program[:15]], first["qxsetup.exe"]


def kind(comm, program, frames):
    ip, _, dso = frames[0]
    if comm == "swapper":
        return "idle"
    if comm.startswith("wineserver"):
        return "wineserver"
    if comm == "Xvfb":
        return "X server (Xvfb)"
    if comm == "explorer.exe":
        return "Wine's desktop (explorer.exe)"
    if comm in ("python3", "bash", "perf") or comm.startswith(("pyenv", "readlink")):
        return "measuring (perf, the report poller)"
    if comm != program[:15]:
        return "other processes"
    if "kallsyms" in dso:
        stack = " ".join(f[1] for f in frames)
        if re.search(r"getdents64|statx|openat", stack):
            return "kernel: file name lookups"
        if "shmem_file_write_iter" in stack:
            return "kernel: writing file data"
        if re.search(r"pipe_read|pipe_write|unix_stream", stack):
            return "kernel: messages to wineserver and X"
        return "kernel: other"
    if "perf-" in dso:  # code Wine loaded from PE files
        return "the program's code (inflate, CRC-32, reader)" if 0x400000 <= ip < 0x600000 else "Wine's Windows-side DLLs"
    if "i386-windows" in dso:
        return "Wine's Windows-side DLLs"
    if "win32u.so" in dso:
        return "win32u (GDI, window surfaces)"
    if re.search(r"winex11|libX11|libxcb|libXext|libXrender", dso):
        return "X11 driver and Xlib"
    if "ntdll.so" in dso:
        return "ntdll (Unix side)"
    if re.search(r"libc\.so|vdso", dso):
        return "libc"
    return "other, in the program"


def main():
    data, program, hz = sys.argv[1], sys.argv[2], float(sys.argv[3])
    start, end = window(data, program)
    counts = collections.Counter()
    command = ["perf", "script", "-i", data, "--cpu", "0", "--time", "%.6f,%.6f" % (start, end), "-F",
               "comm,ip,sym,dso"]
    comm, frames = None, []
    for line in subprocess.run(command, capture_output=True, text=True).stdout.splitlines() + [""]:
        if not line.strip() or not line[0].isspace():
            if comm is not None and frames:
                counts[kind(comm, program, frames)] += 1
            frames = []
            comm = line.split()[0] if line.strip() else None
            continue
        match = re.match(r"\s*([0-9a-f]+)\s+(.*?)\s+\((.*)\)\s*$", line)
        if match:
            frames.append((int(match.group(1), 16), match.group(2), match.group(3)))
    print("%s: %.3f s from its start until the setup program started" % (program, end - start))
    for name, count in counts.most_common():
        if name not in ("idle",):
            print("  %-45s %6.0f ms" % (name, count * 1000 / hz))
    print("  %-45s %6.0f ms" % ("idle", counts["idle"] * 1000 / hz))


if __name__ == "__main__":
    main()
