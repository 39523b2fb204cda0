#!/usr/bin/env bash
# Builds what packing an installer takes, after installing what is missing:
# the stub (win32) and crateload (Linux), configured to find that stub.
# Further win32 targets named are built alongside (make-packages.sh wants
# crateload.exe, demo.sh the sample setup program).
#
# Usage: tools/build-crateload.sh [WIN32_TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target stub "$@" >/dev/null
cmake --preset host -DCRATELOAD_STUB="$PWD/build/win32/bin/stub.exe" >/dev/null
cmake --build --preset host --target crateload >/dev/null
