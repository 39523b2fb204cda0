#!/usr/bin/env python3
"""Checks what the built installer executable carries, read with pefile (an
independent PE reader, from Debian): its resources (payload, banner bitmap,
icon, manifest), that it is a GUI program, and that it imports nothing but
system DLLs.

Usage: check_resources.py INSTALLER.exe PAYLOAD.zip RESOURCES_DIR
Run with Debian's python3, where python3-pefile lives.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from resource_ids import BANNER_ID, ICON_ID, MANIFEST_ID, PAYLOAD_ID

RT_BITMAP, RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_MANIFEST = 2, 3, 10, 14, 24
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "msvcrt.dll", "advapi32.dll"}
NEUTRAL_OR_US_ENGLISH = {0, 0x409}


def resources_of(image):
    """{(type, name, language): bytes} for integer-named resources."""
    found = {}
    directory = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)  # none without a resource section
    for type_entry in directory.entries if directory else []:
        for name_entry in type_entry.directory.entries:
            for language in name_entry.directory.entries:
                data = language.data.struct
                found[(type_entry.id, name_entry.id, language.id)] = image.get_data(data.OffsetToData, data.Size)
    return found


def main():
    exe, payload_path, resources_dir = sys.argv[1:4]
    image = pefile.PE(exe)
    resources = resources_of(image)
    failures = []

    def one(type_id, name_id):
        matches = [(key, data) for key, data in resources.items() if key[:2] == (type_id, name_id)]
        if len(matches) != 1:
            failures.append("expected one resource of type %d, id %d; found %d" % (type_id, name_id, len(matches)))
            return b""
        (key, data), = matches
        if key[2] not in NEUTRAL_OR_US_ENGLISH:
            failures.append("resource %d/%d has language 0x%x" % (type_id, name_id, key[2]))
        return data

    if one(RT_RCDATA, PAYLOAD_ID) != open(payload_path, "rb").read():
        failures.append("the RT_RCDATA payload is not the payload, byte for byte")
    if one(RT_BITMAP, BANNER_ID) != open(os.path.join(resources_dir, "banner.bmp"), "rb").read()[14:]:
        failures.append("the RT_BITMAP banner is not the banner bitmap")
    width, height, _, bits = struct.unpack_from("<IiiHH", one(RT_BITMAP, BANNER_ID) or bytes(16), 0)[1:]
    if (width, height, bits) != (272, 275, 24):
        failures.append("banner bitmap is %dx%d at %d bits" % (width, height, bits))

    group = one(RT_GROUP_ICON, ICON_ID)
    if len(group) >= 6:
        count = struct.unpack_from("<H", group, 4)[0]
        images = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        sizes = sorted((w, h, colours, bpp) for w, h, colours, _, _, bpp, _, _ in images)
        if sizes != [(16, 16, 16, 4), (32, 32, 16, 4)]:
            failures.append("icon images are %r" % sizes)
        for image_entry in images:
            if not any(key[:2] == (RT_ICON, image_entry[7]) for key in resources):
                failures.append("icon image %d is missing" % image_entry[7])

    manifest = one(RT_MANIFEST, MANIFEST_ID)
    if manifest != open(os.path.join(resources_dir, "installer.manifest"), "rb").read():
        failures.append("the RT_MANIFEST resource is not the manifest")
    if manifest:
        ns = {"a": "urn:schemas-microsoft-com:asm.v1"}
        root = ElementTree.fromstring(manifest)
        identity = root.find("a:assemblyIdentity", ns).attrib
        want = {"version": "3.6.4.0", "processorArchitecture": "X86", "name": "Vo.Crateload.BaseInstaller",
                "type": "win32"}
        if any(identity.get(k) != v for k, v in want.items()):
            failures.append("assembly identity %r" % identity)
        if root.find("a:description", ns).text != "Installs the program, can be deleted when done":
            failures.append("manifest description differs")
        dependency = root.find("a:dependency/a:dependentAssembly/a:assemblyIdentity", ns).attrib
        want = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                "processorArchitecture": "X86", "publicKeyToken": "6595b64144ccf1df", "language": "*"}
        if dependency != want:
            failures.append("common controls dependency %r" % dependency)

    subsystem = image.OPTIONAL_HEADER.Subsystem
    if subsystem != 2:
        failures.append("subsystem %d, not a GUI program" % subsystem)
    imported = [entry.dll.decode("ascii").lower() for entry in image.DIRECTORY_ENTRY_IMPORT]
    if not set(imported) <= SYSTEM_DLLS:
        failures.append("imports beyond the system: %r" % sorted(set(imported) - SYSTEM_DLLS))

    print("resources: " + ", ".join("%d/%d/0x%x (%d bytes)" % (k + (len(v),)) for k, v in sorted(resources.items())))
    print("imports: " + ", ".join(imported))
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("installer resources OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
