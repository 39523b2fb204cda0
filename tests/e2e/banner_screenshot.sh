#!/usr/bin/env bash
# Shows the real banner under Wine in the virtual display, takes a screenshot
# of the whole display, and checks it: the bitmap's pixels show, its 0x808080
# pixels show what lies beneath, and the window is centred.
#
# Usage: banner_screenshot.sh BANNER_PREVIEW_EXE BANNER_BMP ARTIFACT_DIR
# Needs DISPLAY and WINEPREFIX (test.sh and tools/wine-env.sh set them).
set -euo pipefail
exe=$1
bitmap=$2
artifacts=$3
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

import -window root "$artifacts/banner-before.png"
wine "$exe" 4 "$(winepath -w "$work/report.txt")" >"$work/preview.log" 2>&1 &
preview=$!
for _ in $(seq 1 100); do
  [ -s "$work/report.txt" ] && break
  sleep 0.1
done
[ -s "$work/report.txt" ] || { echo "banner_preview reported nothing"; cat "$work/preview.log"; exit 1; }
sleep 1
import -window root "$artifacts/banner-screenshot.png"
wait "$preview"

cat "$work/report.txt"
python3 "$(dirname "$0")/check_banner_screenshot.py" "$artifacts/banner-before.png" \
  "$artifacts/banner-screenshot.png" "$bitmap" "$work/report.txt"
echo "screenshot kept at $artifacts/banner-screenshot.png"
