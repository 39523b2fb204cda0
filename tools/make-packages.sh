#!/usr/bin/env bash
# Makes the packages a publisher installs: build/packages/crateload_*.deb
# (the Linux tool, the stub under /usr/share/crateload, the manual page, the
# CMake package) and build/packages/crateload-*-win32.zip (crateload.exe,
# stub.exe and the documentation as text). Builds the win32 preset first,
# for its stub.
#
# Reproducible: the same commit gives the same bytes in any folder. Time
# stamps (the PE headers', the archives' members') are SOURCE_DATE_EPOCH,
# by default the date of the changelog's top entry.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
./tools/build-crateload.sh crateload docs
cmake --build --preset host --target docs >/dev/null

mkdir -p build/packages
for preset in host win32; do
  (cd "build/$preset" && cpack -B "$PWD/../packages" >/dev/null)
done
rm -rf build/packages/_CPack_Packages
ls build/packages/crateload*
