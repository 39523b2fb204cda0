#!/usr/bin/env bash
# How large a payload an installer can carry: for each size (MiB), makes an
# installer whose payload is that many zero bytes before a small archive
# holding the sample setup program (the reader skips data before an
# archive, so the run unpacks one file and only the image's loading
# depends on the size), once as pack makes it and once with the
# large-address-aware flag set in its header, runs each under Wine and says
# whether the setup program started.
#   bench/win32/largest_payload.sh [MiB ...]     (default: 1024 1536 1792 1900 1950 2000 2040)
# Needs build/host/bin/big_installer (the host preset makes it) and
# build/win32/bin/{stub,qxsetup}.exe;
# writes files of up to 2 GiB under build/largest-payload/.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
work=$PWD/build/largest-payload
rm -rf "$work" && mkdir -p "$work/small"
trap 'crateload_wine_stop; rm -rf "$work"' EXIT
crateload_start_display
crateload_start_wine >/dev/null 2>&1
cp build/win32/bin/qxsetup.exe "$work/small/"
(cd "$work/small" && zip -q ../small.zip qxsetup.exe)

run() {  # MiB FLAG
  local report=$work/report.txt started=no
  rm -f "$report"
  QXSETUP_REPORT=$(winepath -w "$report") QXSETUP_CLOSE_AFTER_MS=300 timeout 240 wine "$work/setup.exe" \
    </dev/null >"$work/wine.txt" 2>&1 || true
  for _ in $(seq 1 50); do [ -s "$report" ] && started=yes && break; sleep 0.1; done
  printf '%6s MiB  %-20s  setup program started: %s\n' "$1" "$2" "$started"
}

for mib in "${@:-1024 1536 1792 1900 1950 2000 2040}"; do
  for size in $mib; do
    build/host/bin/big_installer build/win32/bin/stub.exe "$work/small.zip" $((size * 1024 * 1024)) "$work/setup.exe"
    run "$size" "as pack makes it"
    # Characteristics: the COFF header's field at 22 from the PE signature; 0x20 is large-address-aware.
    python3 - "$work/setup.exe" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    head = f.read(0x400)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    flags = struct.unpack_from("<H", head, pe + 22)[0]
    f.seek(pe + 22)
    f.write(struct.pack("<H", flags | 0x20))
PY
    run "$size" "large-address-aware"
  done
done
