#!/usr/bin/env bash
# Builds the installer with the sample payload and runs it under Wine in a
# virtual display, then tells what happened: the banner screenshot, where the
# files were unpacked, that the setup program started, and that the working
# directory is scheduled for removal at the next restart.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
echo "== building the installer (win32)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target installer >/dev/null

# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
trap crateload_wine_stop EXIT
crateload_start_display
crateload_start_wine

artifacts=build/win32/artifacts
mkdir -p "$artifacts"
report=$(mktemp)
rm -f "$report" "$artifacts/demo-banner.png"

echo "== running build/win32/bin/installer.exe under Wine (display $DISPLAY)"
QXSETUP_REPORT=$(winepath -w "$report") QXSETUP_CLOSE_AFTER_MS=3000 \
  wine build/win32/bin/installer.exe >/dev/null 2>&1 &
installer=$!
# Catch the banner while it is up: it stays until the setup program is idle.
for _ in $(seq 1 200); do
  if xdotool search --name '^Banner$' >/dev/null 2>&1; then
    import -window root "$artifacts/demo-banner.png"
    break
  fi
  sleep 0.05
done
status=0
wait "$installer" || status=$?
for _ in $(seq 1 50); do [ -s "$report" ] && break; sleep 0.1; done

echo
echo "installer exit code: $status"
if [ -f "$artifacts/demo-banner.png" ]; then
  echo "banner screenshot:   $artifacts/demo-banner.png"
else
  echo "banner screenshot:   (the banner was gone before it could be taken)"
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
