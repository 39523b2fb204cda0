#!/usr/bin/env python3
"""Checks that the executables that ship keep the platform's protections:
ASLR (DYNAMIC_BASE, with the relocations it needs) and DEP (NX_COMPAT).

Usage: check_hardening.py EXE...
Run with Debian's python3, where python3-pefile lives.
"""
import os
import sys

import pefile

DYNAMIC_BASE = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
NX_COMPAT = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
BASE_RELOCATION = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]


def failures_of(path):
    image = pefile.PE(path, fast_load=True)
    characteristics = image.OPTIONAL_HEADER.DllCharacteristics
    section_names = [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in image.sections]
    failures = []
    if not characteristics & DYNAMIC_BASE:
        failures.append("no DYNAMIC_BASE")
    if not characteristics & NX_COMPAT:
        failures.append("no NX_COMPAT")
    if image.OPTIONAL_HEADER.DATA_DIRECTORY[BASE_RELOCATION].Size == 0 or ".reloc" not in section_names:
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
