#!/usr/bin/env bash
# The installer end to end under Wine: installer.exe carrying the mixed
# payload against an NSIS installer of the same files and a Win32 floor
# (mapped archive, inflate, WriteFile). Each is timed from process start
# until the sample setup program has started (its report appears), in
# interleaved rounds, with the Wine prefix's temporary directories on tmpfs and emptied
# before every run. Also reports the stub's size against NSIS's empty
# installer.
#
# Usage: bench/win32.sh [ROUNDS]      (default 7; run bench/run.sh first for the payloads)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
work=${CRATELOAD_BENCH_DIR:-/dev/shm/crateload-bench}
root=$PWD

./tools/install-deps.sh bench-win32
[ -f "$work/mixed.zip" ] || python3 bench/make_payloads.py "$work"

cmake --preset win32 >/dev/null
cmake --build --preset win32 --target qxsetup win32_floor installer >/dev/null

# The same files for everyone: the mixed payload and the sample setup program.
files=$work/win32-files
rm -rf "$files" && mkdir -p "$files"
cp "$work"/mixed/* "$files/"
cp build/win32/bin/qxsetup.exe "$files/"
rm -f "$work/win32-payload.zip"
(cd "$files" && zip -q -9 -r -X "$work/win32-payload.zip" .)

echo "== building installer.exe with the mixed payload"
cmake -S . -B build/bench-win32 -G Ninja --toolchain "$root/cmake/mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCRATELOAD_PAYLOAD_ZIP="$work/win32-payload.zip" >/dev/null
cmake --build build/bench-win32 --target installer >/dev/null
cp build/bench-win32/bin/installer.exe "$work/crateload-installer.exe"

echo "== building the NSIS installers"
sed -e "s|@OUT@|$work/nsis-installer.exe|" -e "s|@FILES@|$files|" bench/win32/installer.nsi.in >"$work/installer.nsi"
sed -e "s|@OUT@|$work/nsis-empty.exe|" bench/win32/empty.nsi.in >"$work/empty.nsi"
makensis -V1 "$work/installer.nsi" >/dev/null
makensis -V1 "$work/empty.nsi" >/dev/null
cp build/win32/bin/win32_floor.exe "$work/"

# shellcheck source=bench/win32/wine_setup.sh
source bench/win32/wine_setup.sh

python3 bench/win32/timing.py "$work" "$rounds"

payload=$(stat -c %s "$work/win32-payload.zip")
bitmap=$(($(stat -c %s resources/banner.bmp) - 14))
exe=$(stat -c %s "$work/crateload-installer.exe")
echo
echo "stub size: installer.exe $exe bytes - payload $payload - banner bitmap $bitmap = $((exe - payload - bitmap)) bytes"
echo "           NSIS empty installer: $(stat -c %s "$work/nsis-empty.exe") bytes"
