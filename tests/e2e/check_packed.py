#!/usr/bin/env python3
"""Reads the installers that crateload pack made with an independent PE
reader (pefile, from Debian) and holds them against what our reader sees
(pe_listing.exe) and against what went in: sections, resource tree and
checksum agree; the headers describe the moved sections; the payload,
banner and icon are the ones given; the version information, as pefile,
Windows' own GetFileVersionInfo (version_query.exe under Wine) and
crateload list read it, is what pack was asked for or what the setup
program carries; the signed installer verifies with
osslsigncode and crateload reads its payload.

Usage: check_packed.py BIN_DIR PAYLOAD_DIR PACKED_DIR
Run with Debian's python3, where python3-pefile lives. Needs WINEPREFIX.
"""
import io
import os
import subprocess
import sys
import zipfile
import zlib

import pefile

from resource_ids import BANNER_ID, ICON_ID, MANIFEST_ID, PAYLOAD_ID
from wine_run import run_logged, windows_path

RT_ICON, RT_BITMAP, RT_RCDATA, RT_GROUP_ICON, RT_MANIFEST = 3, 2, 10, 14, 24


def wine_output(bin_dir, program, *arguments):
    log = os.path.join(os.environ.get("TMPDIR", "/tmp"), "check_packed-%d.log" % os.getpid())
    result = run_logged(os.path.join(bin_dir, program), *arguments, log=log)
    os.remove(log)
    return result


def key(entry):
    return "S:" + str(entry.name) if entry.name is not None else str(entry.id)


def pefile_listing(image):
    """The facts pe_listing prints, as pefile reads them."""
    lines = ["checksum %08x" % image.OPTIONAL_HEADER.CheckSum]
    for s in image.sections:
        name = s.Name.rstrip(b"\0")[:8].decode("latin-1")
        lines.append("section %s %x %x %x %x" % (name, s.VirtualAddress, s.Misc_VirtualSize, s.PointerToRawData,
                                                 s.SizeOfRawData))
    for type_entry in image.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            for language in name_entry.directory.entries:
                data = image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                lines.append("resource %s %s %d %d %08x" % (key(type_entry), key(name_entry), language.id,
                                                             len(data), zlib.crc32(data)))
    certificate = image.OPTIONAL_HEADER.DATA_DIRECTORY[4]
    lines.append("certificate %s" % ("yes" if certificate.Size else "no"))
    return lines


def resource(image, type_id, name_id):
    for type_entry in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != type_id:
            continue
        for name_entry in type_entry.directory.entries:
            if name_entry.id == name_id:
                language = name_entry.directory.entries[0]
                return image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return None


def header_failures(image):
    """What the headers must say about a rebuilt image."""
    failures = []
    optional = image.OPTIONAL_HEADER
    sections = {s.Name.rstrip(b"\0").decode("latin-1"): s for s in image.sections}
    rsrc, reloc = sections.get(".rsrc"), sections.get(".reloc")
    directories = optional.DATA_DIRECTORY
    if not rsrc or directories[2].VirtualAddress != rsrc.VirtualAddress or directories[2].Size > rsrc.Misc_VirtualSize:
        failures.append("the resource directory does not open .rsrc")
    if reloc and (directories[5].VirtualAddress < reloc.VirtualAddress or
                  directories[5].VirtualAddress + directories[5].Size > reloc.VirtualAddress + reloc.Misc_VirtualSize):
        failures.append("the base relocation directory lies outside .reloc")
    align = optional.SectionAlignment
    end = max(s.VirtualAddress + s.Misc_VirtualSize for s in image.sections)
    if optional.SizeOfImage != (end + align - 1) // align * align:
        failures.append("SizeOfImage %#x, the sections end at %#x" % (optional.SizeOfImage, end))
    initialized = sum(s.SizeOfRawData for s in image.sections if s.Characteristics & 0x40)
    if optional.SizeOfInitializedData != initialized:
        failures.append("SizeOfInitializedData %#x, the sections hold %#x" % (optional.SizeOfInitializedData,
                                                                              initialized))
    for a, b in zip(image.sections, image.sections[1:]):
        if a.PointerToRawData + a.SizeOfRawData > b.PointerToRawData and b.SizeOfRawData:
            failures.append("sections %s and %s overlap in the file" % (a.Name, b.Name))
    if optional.CheckSum != image.generate_checksum():
        failures.append("checksum %#x, computed %#x" % (optional.CheckSum, image.generate_checksum()))
    return failures


# What the version information of each image must say (None: it has none):
# written from pack's options, or copied from the sample setup program.
SAMPLE_TEXTS = {"CompanyName": "Crateload Sample Publisher", "FileDescription": "Crateload sample setup program",
                "FileVersion": "1.4.2.9", "InternalName": "qxsetup", "LegalCopyright": "Public sample",
                "ProductName": "Crateload Sample", "ProductVersion": "1.4"}
EXPECTED_VERSIONS = {
    "stub": None,
    "installer": None,
    # The options over the setup program's own: what they do not name stays.
    "packed_versioned": {"file": "2.7.1.42", "product": "2.7.1.0", "translation": "0409 04b0", "texts": dict(
        SAMPLE_TEXTS, **{
        "CompanyName": "Crateload Test Publisher", "FileDescription": "Crateload test installer",
        "FileVersion": "2.7.1.42", "LegalCopyright": "(c) 2026 Crateload Test Publisher",
        "OriginalFilename": "installer_packed_versioned.exe", "ProductName": "Crateload Test Product",
        "ProductVersion": "2.7.1"})},
    "packed_folder": {"file": "1.4.2.9", "product": "1.4.0.0", "translation": "0409 04b0",
                      "texts": dict(SAMPLE_TEXTS, OriginalFilename="installer_packed_folder.exe")},
}


def pefile_version(image):
    if not hasattr(image, "VS_FIXEDFILEINFO"):
        return None
    fixed = image.VS_FIXEDFILEINFO[0]
    version = {"file": "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                        fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF),
               "product": "%d.%d.%d.%d" % (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                                           fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF),
               "texts": {}}
    for info in image.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                version["texts"].update({k.decode(): v.decode() for k, v in table.entries.items()})
        elif info.Key == b"VarFileInfo":
            language, code_page = info.Var[0].entry[b"Translation"].split()
            version["translation"] = "%04x %04x" % (int(language, 16), int(code_page, 16))
    return version


def windows_version(bin_dir, path):
    """As Windows' GetFileVersionInfo and VerQueryValue read it (under Wine)."""
    code, text = wine_output(bin_dir, "version_query.exe", windows_path(path))
    if text.strip() == "none":
        return None
    version = {"texts": {}}
    for line in text.splitlines():
        if line.startswith("fixed "):
            version["file"], version["product"] = line.split()[1:3]
        elif line.startswith("translation "):
            version["translation"] = line.split(" ", 1)[1]
        elif "=" in line:
            key, value = line.split("=", 1)
            version["texts"][key] = value
    return version


def our_version(bin_dir, path):
    """As crateload list shows it, after the entries."""
    code, text = wine_output(bin_dir, "crateload.exe", "list", windows_path(path))
    if "version information:" not in text:
        return None
    version = {"texts": {}}
    for line in text.split("version information:\n", 1)[1].splitlines():
        line = line.strip()
        if line.startswith(("file version ", "product version ")):
            version[line.split()[0]] = line.split()[-1]
        elif line:
            key, value = line.split(None, 1)
            version["texts"][key] = value
    return version


def version_failures(bin_dir, name, path, image):
    expected = EXPECTED_VERSIONS[name]
    failures = []
    for reader, read in (("pefile", pefile_version(image)), ("Windows", windows_version(bin_dir, path)),
                         ("crateload list", our_version(bin_dir, path))):
        if expected is None or read is None:
            if expected != read:
                failures.append("%s: %s reads version information %r, expected %r" % (name, reader, read, expected))
            continue
        for field in ("file", "product", "translation", "texts"):
            if field in read and read[field] != expected[field]:
                failures.append("%s: %s reads %s %r, expected %r" % (name, reader, field, read[field], expected[field]))
    return failures


def main():
    bin_dir, payloads, packed = sys.argv[1:4]
    failures = []
    stub_path = os.path.join(bin_dir, "stub.exe")
    stub = pefile.PE(stub_path)
    images = {"stub": stub_path, "installer": os.path.join(bin_dir, "installer.exe")}
    for name in ("folder", "zip", "custom", "versioned", "subdir", "signed"):
        images["packed_" + name] = os.path.join(packed, "installer_packed_%s.exe" % name)

    stub_warnings = set(stub.get_warnings())
    read = {}
    for name, path in images.items():
        image = pefile.PE(path)
        read[name] = image
        code, ours = wine_output(bin_dir, "pe_listing.exe", windows_path(path))
        theirs = pefile_listing(image)
        if code != 0 or ours.splitlines() != theirs:
            failures.append("%s: our reader and pefile disagree:\n  ours:   %s\n  pefile: %s" % (
                name, "\n          ".join(ours.splitlines()), "\n          ".join(theirs)))
        new_warnings = set(image.get_warnings()) - stub_warnings
        if new_warnings:
            failures.append("%s: pefile warns %s" % (name, sorted(new_warnings)))
        if name.startswith("packed_") and name != "packed_signed":
            failures += ["%s: %s" % (name, f) for f in header_failures(image)]
        if name in EXPECTED_VERSIONS:
            failures += version_failures(bin_dir, name, path, image)

    # What went in is what came out.
    if resource(stub, RT_RCDATA, PAYLOAD_ID) is not None:
        failures.append("stub: it carries a payload")
    if resource(read["packed_zip"], RT_RCDATA, PAYLOAD_ID) != open(os.path.join(payloads, "main.zip"), "rb").read():
        failures.append("packed_zip: the payload is not main.zip byte for byte")
    archive = zipfile.ZipFile(io.BytesIO(resource(read["packed_folder"], RT_RCDATA, PAYLOAD_ID)))
    folder = os.path.join(payloads, "main")
    for name in sorted(os.listdir(folder)):
        if archive.read(name) != open(os.path.join(folder, name), "rb").read():
            failures.append("packed_folder: %s differs from the folder's file" % name)
    if archive.testzip() is not None or len(archive.namelist()) != len(os.listdir(folder)):
        failures.append("packed_folder: the payload is not the folder's files")
    custom = read["packed_custom"]
    if resource(custom, RT_BITMAP, BANNER_ID) != open(os.path.join(payloads, "custom-banner.bmp"), "rb").read()[14:]:
        failures.append("packed_custom: the banner is not the BMP given")
    group = resource(custom, RT_GROUP_ICON, ICON_ID)
    ico = open(os.path.join(payloads, "custom.ico"), "rb").read()
    if group is None or group[4:6] != b"\1\0" or resource(custom, RT_ICON, group[18] | group[19] << 8) != ico[22:]:
        failures.append("packed_custom: the icon is not the .ico given")
    # Without --banner the stub's banner stays; the manifest stays always.
    if resource(read["packed_folder"], RT_BITMAP, BANNER_ID) != resource(stub, RT_BITMAP, BANNER_ID):
        failures.append("packed_folder: the stub's banner changed")
    for name in ("packed_folder", "packed_custom", "packed_zip"):
        if resource(read[name], RT_MANIFEST, MANIFEST_ID) != resource(stub, RT_MANIFEST, MANIFEST_ID):
            failures.append("%s: the manifest changed" % name)

    # The signed installer: osslsigncode accepts it, crateload reads it.
    signed = images["packed_signed"]
    verify = subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(packed, "signer.pem"), "-in", signed],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if verify.returncode != 0:
        failures.append("osslsigncode does not verify the signed installer:\n" + verify.stdout)
    code, text = wine_output(bin_dir, "crateload.exe", "verify", windows_path(signed))
    if code != 0 or "3 entries OK" not in text:
        failures.append("crateload verify of the signed installer: exit %d, %r" % (code, text))

    for f in failures:
        print("FAIL " + f)
    print("%d images read by both readers; %d failures" % (len(images), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
