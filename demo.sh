#!/usr/bin/env bash
# Makes an installer the way a publisher does, with `crateload pack`, from
# the sample payload, and runs it under Wine in a virtual display; then
# tells what happened: the banner screenshot, where the files were unpacked,
# that the setup program started, and that the working directory is
# scheduled for removal at the next restart.
set -euo pipefail
cd "$(dirname "$0")"

echo "== building the stub and the sample setup program (win32), and crateload (Linux)"
./tools/build-crateload.sh qxsetup

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo/payload"
cp sample/payload/* build/win32/bin/qxsetup.exe "$demo/payload/"
echo "== crateload pack $demo/payload -o $demo/installer.exe"
build/host/bin/crateload pack "$demo/payload" -o "$demo/installer.exe"

# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
trap crateload_wine_stop EXIT
crateload_start_display
crateload_start_wine

artifacts=build/win32/artifacts
mkdir -p "$artifacts"
report=$(mktemp)
rm -f "$report" "$artifacts/demo-banner.png"

echo "== running $demo/installer.exe under Wine (display $DISPLAY)"
QXSETUP_REPORT=$(winepath -w "$report") QXSETUP_CLOSE_AFTER_MS=3000 \
  wine "$demo/installer.exe" >/dev/null 2>&1 &
installer=$!
# Catch the banner once it is painted: it stays until the setup program is idle.
banner=shown
python3 tests/e2e/banner_on_screen.py resources/banner.bmp "$artifacts/demo-banner.png" 20 || banner=missed
status=0
wait "$installer" || status=$?
for _ in $(seq 1 50); do [ -s "$report" ] && break; sleep 0.1; done

echo
echo "installer exit code: $status"
if [ "$banner" = shown ]; then
  echo "banner screenshot:   $artifacts/demo-banner.png (the banner, painted)"
else
  echo "banner screenshot:   NONE: the banner never showed painted on the screen"
  status=1
fi
if [ -s "$report" ]; then
  directory=$(sed -n 's/^directory=//p' "$report" | tr -d '\r')
  echo "files unpacked into: $directory"
  echo "                     ($(winepath -u "$directory"))"
  echo "setup program:       qxsetup.exe started from there and saw:"
  sed -n 's/^file=/                       /p' "$report" | tr -d '\r'
  pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' || true)
  if grep -qiF "\\??\\$directory" <<<"$pending"; then
    echo "removal:             the directory and its files are registered for deletion at the next restart"
    echo "                     (PendingFileRenameOperations in Wine's registry)"
  else
    echo "removal:             NOT registered for deletion at restart"
    status=1
  fi
else
  echo "setup program:       did not start (no report)"
  status=1
fi
rm -f "$report"
exit "$status"
