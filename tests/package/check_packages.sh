#!/usr/bin/env bash
# Installs the packages that tools/make-packages.sh made into scratch
# directories, as a publisher would, and makes an installer with each:
# the Linux tool from the .deb finds its stub in ../share/crateload, the
# Windows tool from the zip (under Wine) finds the stub beside it, and both
# make the same bytes from the same folder; the .deb's version, manual page,
# lintian's verdict, and its CMake package used by a publisher's project.
# Needs WINEPREFIX and a display.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(ls build/packages/crateload_*.deb)
zip=$(ls build/packages/crateload-*-win32.zip)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$scratch/files" "$scratch/deb-out" "$scratch/zip-out"
cp build/win32/bin/qxsetup.exe sample/payload/* "$scratch/files/"
# A file of several pieces, text and then noise and text again, so that both
# tools' pieces, joined on threads of their own, are compared too.
python3 -c '
import random, sys
rng = random.Random(7)
text = b"".join(b"%d crates, %d files and a banner.\n" % (i, i * 7) for i in range(40000))
sys.stdout.buffer.write(text[:1200000] + rng.randbytes(1100000) + text[:700000])' >"$scratch/files/pieces.bin"
count=$(ls "$scratch/files" | wc -l)

echo "== $deb"
dpkg-deb -x "$deb" "$scratch/deb"
tool=$scratch/deb/usr/bin/crateload
[ -f "$scratch/deb/usr/share/crateload/stub.exe" ] || fail "the .deb holds no stub"
"$tool" pack "$scratch/files" -o "$scratch/deb-out/setup.exe" || fail "the .deb's crateload cannot pack"
"$tool" verify "$scratch/deb-out/setup.exe" | grep -q "^$count entries OK" || fail "the packed installer does not verify"
version=$(dpkg-deb -f "$deb" Version)
[ "$("$tool" --version)" = "crateload $version" ] || fail "crateload --version says $("$tool" --version), the package is $version"
for f in usr/share/man/man1/crateload.1.gz usr/share/doc/crateload/copyright usr/share/doc/crateload/changelog.gz; do
  [ -f "$scratch/deb/$f" ] || fail "the .deb holds no $f"
done
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$scratch/deb/usr/share/man/man1/crateload.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page does not render cleanly: $man_warnings"
lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || fail "lintian: $(cat "$scratch/lintian.txt")"
echo "ok: packs with the stub it installed; --version, the manual page, copyright and changelog; lintian is content"

# A publisher's CMake project against the installed package: the installer
# is made, made again when a file of the folder changes or is added (and
# only then), carries the version information asked for, and runs.
project=$scratch/project
cp -r "$scratch/files" "$scratch/project-files"
cmake -S tests/package/cmake_project -B "$project" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/deb/usr" \
  -DPAYLOAD_DIR="$scratch/project-files" >"$scratch/cmake.txt" 2>&1 || fail "the CMake project does not configure: $(cat "$scratch/cmake.txt")"
build_project() { cmake --build "$project" >"$scratch/build.txt" 2>&1 || fail "the CMake project does not build: $(cat "$scratch/build.txt")"; }
build_project
grep -q "Packing the installer setup.exe" "$scratch/build.txt" || fail "the build did not pack: $(cat "$scratch/build.txt")"
"$tool" verify "$project/setup.exe" >"$scratch/verify.txt" || fail "the CMake-made installer does not verify"
grep -q "ProductName      Publisher Product" "$scratch/verify.txt" || fail "no version information: $(cat "$scratch/verify.txt")"
grep -q "product version  3.1.4.0" "$scratch/verify.txt" || fail "wrong product version: $(cat "$scratch/verify.txt")"
build_project
if grep -q "Packing" "$scratch/build.txt"; then fail "the installer was made again with nothing changed"; fi
echo "changed" >>"$scratch/project-files/readme.txt"
build_project
grep -q "Packing" "$scratch/build.txt" || fail "a changed file did not make the installer again"
echo "added" >"$scratch/project-files/added.txt"
build_project
"$tool" list "$project/setup.exe" | grep -q " added.txt$" || fail "an added file is not in the installer made again"
report=$scratch/project-report.txt
QXSETUP_REPORT=$(winepath -w "$report") QXSETUP_CLOSE_AFTER_MS=300 wine "$project/setup.exe" </dev/null >"$scratch/run.txt" 2>&1 ||
  fail "the CMake-made installer failed: $(cat "$scratch/run.txt")"
for _ in $(seq 1 100); do [ -s "$report" ] && break; sleep 0.1; done
grep -q "^file=added.txt" "$report" 2>/dev/null || fail "the setup program did not start among the files: $(cat "$report" 2>&1)"
echo "ok: find_package(Crateload) and crateload_add_installer make an installer that runs, again when the folder changes"
mv "$scratch/deb/usr/share/crateload/stub.exe" "$scratch/stub.exe"
if "$tool" pack "$scratch/files" -o "$scratch/none.exe" 2>"$scratch/err.txt"; then fail "pack without a stub succeeded"; fi
grep -q "no stub found" "$scratch/err.txt" || fail "pack without a stub said: $(cat "$scratch/err.txt")"
[ ! -e "$scratch/none.exe" ] || fail "pack without a stub wrote a file"
echo "ok: packs with the stub it installed, and says so when the stub is missing"

echo "== $zip"
mkdir "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
for f in crateload.exe stub.exe README.md crateload.txt copyright.txt changelog.txt; do
  [ -f "$scratch/zip/$f" ] || fail "the zip holds no $f"
done
wine "$scratch/zip/crateload.exe" pack "$(winepath -w "$scratch/files")" -o "$(winepath -w "$scratch/zip-out/setup.exe")" \
  </dev/null >"$scratch/wine.txt" 2>&1 || fail "the zip's crateload.exe cannot pack: $(cat "$scratch/wine.txt")"
cmp "$scratch/deb-out/setup.exe" "$scratch/zip-out/setup.exe" || fail "the two tools made different installers"
echo "ok: crateload.exe packs with the stub beside it, byte for byte what the Linux tool makes"
