#!/usr/bin/env python3
"""Checks that the executables that ship keep the platform's protections:
ASLR (DYNAMIC_BASE, with the relocations it needs) and DEP (NX_COMPAT).

Usage: check_hardening.py EXE...
"""
import os
import sys

from pe_image import (DIRECTORY_BASE_RELOCATION, IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,
                      IMAGE_DLLCHARACTERISTICS_NX_COMPAT, Image)


def failures_of(path):
    image = Image(open(path, "rb").read())
    failures = []
    if not image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE:
        failures.append("no DYNAMIC_BASE")
    if not image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT:
        failures.append("no NX_COMPAT")
    if image.directories[DIRECTORY_BASE_RELOCATION][1] == 0 or ".reloc" not in image.section_names:
        failures.append("no base relocations (a .reloc section and its directory)")
    return failures


def main():
    failed = False
    for path in sys.argv[1:]:
        failures = failures_of(path)
        print("%s: %s" % (os.path.basename(path), "; ".join(failures) if failures else "DYNAMIC_BASE, NX_COMPAT, relocations"))
        failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
