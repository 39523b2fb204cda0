#!/usr/bin/env bash
# Makes the packages a publisher installs: build/packages/crateload_*.deb
# (the Linux tool, the stub under /usr/share/crateload) and
# build/packages/crateload-*-win32.zip (crateload.exe and stub.exe).
# Builds the win32 preset first, for its stub.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/build-crateload.sh crateload

mkdir -p build/packages
for preset in host win32; do
  (cd "build/$preset" && cpack -B "$PWD/../packages" >/dev/null)
done
rm -rf build/packages/_CPack_Packages
ls build/packages/crateload*
