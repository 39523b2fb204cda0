#!/usr/bin/env bash
# Makes the packages a publisher installs: build/packages/crateload_*.deb
# (the Linux tool, the stub under /usr/share/crateload) and
# build/packages/crateload-*-win32.zip (crateload.exe and stub.exe).
# Builds the win32 preset first, for its stub.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target crateload stub >/dev/null
cmake --preset host -DCRATELOAD_STUB="$PWD/build/win32/bin/stub.exe" >/dev/null
cmake --build --preset host --target crateload >/dev/null

mkdir -p build/packages
for preset in host win32; do
  (cd "build/$preset" && cpack -B "$PWD/../packages" >/dev/null)
done
rm -rf build/packages/_CPack_Packages
ls build/packages/crateload*
