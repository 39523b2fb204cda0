#!/usr/bin/env python3
"""Makes an installer's payload: a ZIP of a directory's files, plus extra
files, all in the archive's root, deflated.

Usage: make_payload.py OUTPUT.zip DIRECTORY [EXTRA_FILE ...]
"""
import os
import sys
import zipfile


def main():
    output, directory, extras = sys.argv[1], sys.argv[2], sys.argv[3:]
    entries = []
    for root, dirs, names in os.walk(directory):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            entries.append((os.path.relpath(path, directory).replace(os.sep, "/"), path))
    entries += [(os.path.basename(path), path) for path in extras]
    temporary = output + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries:
            archive.write(path, name)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
