#!/usr/bin/env bash
# Where the installer's time goes under Wine: records one run of the
# crateload installer and one of the Win32 floor system-wide with
# `perf record -a -g`, everything on one CPU (so that the shares add up to
# the run's time), and attributes the samples (attribute.py). Run
# bench/win32.sh first: it builds what this runs.
#
# Usage: bench/win32/profile.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=${CRATELOAD_BENCH_DIR:-/dev/shm/crateload-bench}
hz=4000
[ -f "$work/crateload-installer.exe" ] || { echo "run bench/win32.sh first"; exit 1; }
./tools/install-deps.sh profile

# Everything on CPU 0, the display and Wine's services included.
taskset -cp 0 $$ >/dev/null
# shellcheck source=bench/win32/wine_setup.sh
source bench/win32/wine_setup.sh
for pid in $(pgrep -f 'Xvfb|wineserver|explorer.exe|services.exe|winedevice|plugplay|rpcss'); do
  taskset -acp 0 "$pid" >/dev/null 2>&1 || true
done
report=$work/setup-report.txt
export QXSETUP_REPORT=$(winepath -w "$report") QXSETUP_CLOSE_AFTER_MS=300

record() {  # NAME PROGRAM [ARGUMENTS]
  local name=$1
  shift
  rm -rf "$work"/wine-temp/* "$report"
  wine "$@" >/dev/null 2>&1 || true  # warm up
  sleep 1
  rm -rf "$work"/wine-temp/* "$report"
  # Until the setup program's report appears, polled without starting processes.
  local run
  run=$(printf '%q ' wine "$@")
  perf record -q -a -g -F $hz -o "$work/$name.perf" -- bash -c "$run >/dev/null 2>&1 & exec /usr/bin/python3 -S -c \
    'import os, sys, time; [time.sleep(0.005) for _ in iter(lambda: os.path.exists(sys.argv[1]), True)]' '$report'" \
    2>/dev/null
  sleep 1
}
record crateload "$work/crateload-installer.exe"
record floor "$work/win32_floor.exe" "$(winepath -w "$work/win32-payload.zip")"
python3 bench/win32/attribute.py "$work/crateload.perf" crateload-installer.exe $hz
python3 bench/win32/attribute.py "$work/floor.perf" win32_floor.exe $hz
