#!/usr/bin/env python3
"""Makes an installer's payload: a ZIP of a directory's files, plus extra
files, all in the archive's root, deflated, names beyond ASCII in UTF-8
(marked so). The names are first put to the installer's own payload policy
(payload_check): a payload the installer would fail on stops the build,
with the policy's sentence.

Usage: make_payload.py PAYLOAD_CHECK OUTPUT.zip DIRECTORY [EXTRA_FILE ...]
"""
import os
import subprocess
import sys
import zipfile


def main():
    check, output, directory, extras = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    entries = []
    for root, dirs, names in os.walk(directory):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            entries.append((os.path.relpath(path, directory).replace(os.sep, "/"), path))
    entries += [(os.path.basename(path), path) for path in extras]
    judged = subprocess.run([check] + [os.fsencode(name) for name, _ in entries])
    if judged.returncode != 0:
        raise SystemExit("make_payload.py: the installer could not carry out the payload of %s" % directory)
    temporary = output + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, path in entries:
            archive.write(path, name)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
