#!/usr/bin/env bash
# Builds Crateload for both targets and runs every test: natively on Linux
# (plain and with sanitizers), and the Windows executables under Wine in a
# virtual display with a fresh Wine prefix; then makes the .deb and the
# Windows zip, makes them again in another folder and compares the bytes,
# and packs an installer with each. Exits non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo "==== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; }

stage "host build" build host
stage "host tests" ctest --preset host
stage "host-asan build" build host-asan
stage "host-asan tests" ctest --preset host-asan
stage "win32 build" build win32

# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
rm -rf "$WINEPREFIX"
trap crateload_wine_stop EXIT
stage "virtual display" crateload_start_display
stage "wine prefix" crateload_start_wine
stage "win32 tests (Wine)" ctest --preset win32
stage "packages" tools/make-packages.sh
stage "reproducible packages" tests/package/check_reproducible.sh
stage "package tests (Wine)" tests/package/check_packages.sh

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All stages passed."
