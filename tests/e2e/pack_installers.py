#!/usr/bin/env python3
"""Makes installers the way a publisher does: crateload.exe pack under Wine,
with the stub beside it, from the end-to-end payloads (a folder, ready
archives, a custom banner and icon, version information), and signs one with osslsigncode and a
throwaway self-signed certificate. The tests that follow run and read them.

Usage: pack_installers.py BIN_DIR PAYLOAD_DIR OUT_DIR
Writes OUT_DIR/installer_packed_{folder,zip,custom,versioned,subdir,signed}.exe and
OUT_DIR/signer.pem (the certificate). Needs WINEPREFIX.
"""
import os
import shutil
import subprocess
import sys

from wine_run import run_logged, windows_path


# The version information installer_packed_versioned.exe is made with.
VERSION_OPTIONS = ["--product-name", "Crateload Test Product", "--product-version", "2.7.1",
                   "--company", "Crateload Test Publisher", "--description", "Crateload test installer",
                   "--copyright", "(c) 2026 Crateload Test Publisher", "--file-version", "2.7.1.42"]


def pack(bin_dir, out_dir, name, source, *options):
    """Runs crateload.exe pack; returns its output, or stops with it."""
    output = os.path.join(out_dir, "installer_packed_%s.exe" % name)
    arguments = ["pack", windows_path(source), "-o", windows_path(output)]
    arguments += [windows_path(o) if os.path.exists(o) else o for o in options]
    code, text = run_logged(os.path.join(bin_dir, "crateload.exe"), *arguments,
                            log=os.path.join(out_dir, "pack-%s.log" % name))
    if code != 0 or not os.path.exists(output):
        raise SystemExit("crateload pack %s failed (exit %d):\n%s" % (name, code, text))
    return text


def sign(out_dir, unsigned, signed):
    key, certificate = os.path.join(out_dir, "signer.key"), os.path.join(out_dir, "signer.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=Crateload test publisher", "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-n", "Crateload test",
                    "-in", unsigned, "-out", signed], check=True, stdout=subprocess.DEVNULL)


def main():
    bin_dir, payloads, out_dir = sys.argv[1:4]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    pack(bin_dir, out_dir, "folder", os.path.join(payloads, "main"))
    pack(bin_dir, out_dir, "zip", os.path.join(payloads, "main.zip"))
    pack(bin_dir, out_dir, "custom", os.path.join(payloads, "main"), "--banner",
         os.path.join(payloads, "custom-banner.bmp"), "--icon", os.path.join(payloads, "custom.ico"))
    pack(bin_dir, out_dir, "versioned", os.path.join(payloads, "main"), *VERSION_OPTIONS)
    text = pack(bin_dir, out_dir, "subdir", os.path.join(payloads, "subdir.zip"))
    if "docs/readme.txt" not in text or "subfolders" not in text:
        raise SystemExit("pack did not warn about the entry in a subfolder:\n" + text)
    sign(out_dir, os.path.join(out_dir, "installer_packed_folder.exe"),
         os.path.join(out_dir, "installer_packed_signed.exe"))
    print("packed and signed into %s" % out_dir)


if __name__ == "__main__":
    main()
