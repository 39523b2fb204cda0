#!/usr/bin/env python3
"""The stack protector under the guard that the shipped executables seed
themselves (common/stack_guard.cpp), under Wine: a probe that overruns a
buffer on its stack must end at once with the overrun code, every run with
a guard of its own; the same probe that stays inside the buffer runs on.

Usage: stack_guard_e2e.py BIN_DIR
"""
import os
import re
import sys
import tempfile

from wine_run import run_logged

# What the process ends with: STATUS_STACK_BUFFER_OVERRUN (0xC0000409), of
# which a Linux exit status keeps the low byte.
OVERRUN_EXIT = 0xC0000409 & 0xFF
# The guard's value when nothing seeded it.
UNSEEDED = "2f8e7c19"


def main():
    probe = os.path.join(sys.argv[1], "stack_probe.exe")
    failures = []
    guards = []
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "probe.log")
        for count, overruns in ((8, False), (64, True), (64, True)):
            code, text = run_logged(probe, str(count), log=log, seconds=60)
            found = re.search(r"guard ([0-9a-f]{8})", text)
            if not found:
                failures.append("no guard printed: %r" % text)
                continue
            guards.append(found.group(1))
            survived = "survived" in text
            if overruns and (survived or code != OVERRUN_EXIT):
                failures.append("an overrun of %d bytes went on (exit %d): %r" % (count, code, text))
            if not overruns and (not survived or code != 0):
                failures.append("a write that fits ended the probe (exit %d): %r" % (code, text))
    if UNSEEDED in guards or "00000000" in guards:
        failures.append("the guard was never seeded: %s" % ", ".join(guards))
    if len(set(guards)) != len(guards):
        failures.append("runs shared a guard: %s" % ", ".join(guards))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("overruns stopped, guards %s" % ", ".join(guards))
    return 0


if __name__ == "__main__":
    sys.exit(main())
