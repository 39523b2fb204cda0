#!/usr/bin/env python3
"""Times installers under Wine from process start until the setup program
has started: the sample qxsetup.exe writes its report first thing, and the
clock stops when the report appears. Interleaved rounds; Temp emptied
before every run.

Usage: timing.py WORKDIR ROUNDS [NAME=INSTALLER.exe ...]
Extra NAME=INSTALLER.exe pairs are timed alongside, to compare variants.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time


def winpath(path):
    return subprocess.run(["winepath", "-w", path], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def main():
    work, rounds = sys.argv[1], int(sys.argv[2])
    report = os.path.join(work, "setup-report.txt")
    tools = {
        "crateload": ["wine", os.path.join(work, "crateload-installer.exe")],
        "nsis": ["wine", os.path.join(work, "nsis-installer.exe")],
        "win32-floor": ["wine", os.path.join(work, "win32_floor.exe"), winpath(os.path.join(work, "win32-payload.zip"))],
    }
    for extra in sys.argv[3:]:
        name, _, exe = extra.partition("=")
        tools[name] = ["wine", exe]
    env = dict(os.environ, QXSETUP_REPORT=winpath(report), QXSETUP_CLOSE_AFTER_MS="300")
    temp = os.path.join(work, "wine-temp")
    times = {name: [] for name in tools}
    for round_number in range(rounds + 1):  # the first round warms up and is not counted
        for name, command in tools.items():
            shutil.rmtree(temp, ignore_errors=True)
            os.makedirs(temp)
            if os.path.exists(report):
                os.remove(report)
            start = time.perf_counter()
            process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while not os.path.exists(report) and time.perf_counter() - start < 120:
                time.sleep(0.002)
            elapsed = time.perf_counter() - start
            process.wait(timeout=120)
            # Let the setup program close before the next run.
            time.sleep(0.5)
            if not os.path.exists(report):
                print("%s: the setup program never started" % name)
                return 1
            if round_number > 0:
                times[name].append(elapsed)
    floor = statistics.median(times["win32-floor"])
    print("\n%-12s %9s %9s   (from process start until the setup program started; %d runs each)" % (
        "installer", "median s", "/ floor", rounds))
    for name, values in sorted(times.items(), key=lambda kv: statistics.median(kv[1])):
        median = statistics.median(values)
        print("%-12s %9.3f %9.2f" % (name, median, median / floor))
    ratio = statistics.median(times["crateload"]) / statistics.median(times["nsis"])
    print("crateload / nsis: %.2f" % ratio)
    return 0


if __name__ == "__main__":
    sys.exit(main())
