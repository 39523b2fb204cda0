#!/usr/bin/env bash
# Installs the packages that tools/make-packages.sh made into scratch
# directories, as a publisher would, and makes an installer with each:
# the Linux tool from the .deb finds its stub in ../share/crateload, the
# Windows tool from the zip (under Wine) finds the stub beside it, and both
# make the same bytes from the same folder. Needs WINEPREFIX and a display.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(ls build/packages/crateload_*.deb)
zip=$(ls build/packages/crateload-*-win32.zip)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$scratch/files"
cp build/win32/bin/qxsetup.exe sample/payload/* "$scratch/files/"
count=$(ls "$scratch/files" | wc -l)

echo "== $deb"
dpkg-deb -x "$deb" "$scratch/deb"
tool=$scratch/deb/usr/bin/crateload
[ -f "$scratch/deb/usr/share/crateload/stub.exe" ] || fail "the .deb holds no stub"
"$tool" pack "$scratch/files" -o "$scratch/from-deb.exe" || fail "the .deb's crateload cannot pack"
"$tool" verify "$scratch/from-deb.exe" | grep -q "^$count entries OK" || fail "the packed installer does not verify"
mv "$scratch/deb/usr/share/crateload/stub.exe" "$scratch/stub.exe"
if "$tool" pack "$scratch/files" -o "$scratch/none.exe" 2>"$scratch/err.txt"; then fail "pack without a stub succeeded"; fi
grep -q "no stub found" "$scratch/err.txt" || fail "pack without a stub said: $(cat "$scratch/err.txt")"
[ ! -e "$scratch/none.exe" ] || fail "pack without a stub wrote a file"
echo "ok: packs with the stub it installed, and says so when the stub is missing"

echo "== $zip"
mkdir "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
for f in crateload.exe stub.exe README.md; do [ -f "$scratch/zip/$f" ] || fail "the zip holds no $f"; done
wine "$scratch/zip/crateload.exe" pack "$(winepath -w "$scratch/files")" -o "$(winepath -w "$scratch/from-zip.exe")" \
  </dev/null >"$scratch/wine.txt" 2>&1 || fail "the zip's crateload.exe cannot pack: $(cat "$scratch/wine.txt")"
cmp "$scratch/from-deb.exe" "$scratch/from-zip.exe" || fail "the two tools made different installers"
echo "ok: crateload.exe packs with the stub beside it, byte for byte what the Linux tool makes"
