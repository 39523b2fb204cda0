#!/usr/bin/env bash
# The directory-swap race against crateload extract and its peers: while a
# tool extracts 20,000 entries into DIR/sub, a racer exchanges DIR/sub with a
# symbolic link to a directory outside DIR as fast as it can. Counts the
# files that land outside. Each tool runs ROUNDS times; under Wine too when
# WINE=1 and tools/wine-env.sh's display and server are up.
#
# Usage: bench/extract_race.sh [ROUNDS]      (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
work=${CRATELOAD_BENCH_DIR:-/dev/shm/crateload-race}

./tools/install-deps.sh bench
cmake --preset host >/dev/null
cmake --build --preset host --target crateload swap_racer >/dev/null
crateload=$PWD/build/host/bin/crateload
racer=$PWD/build/host/bin/swap_racer

rm -rf "$work"
mkdir -p "$work"
/usr/bin/python3 - "$work/race.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(20000):
        z.writestr("sub/f%05d" % i, b"x")
PY

declare -A commands=(
  [crateload]="$crateload extract $work/race.zip $work/dir"
  [bsdtar]="bsdtar -xf $work/race.zip -C $work/dir"
  [unzip]="unzip -q -o $work/race.zip -d $work/dir"
)
order=(crateload bsdtar unzip)
if [ "${WINE:-0}" = 1 ]; then
  commands[crateload.exe]="wine $PWD/build/win32/bin/crateload.exe extract $(winepath -w "$work/race.zip") $(winepath -w "$work/dir")"
  order+=(crateload.exe)
fi

for tool in "${order[@]}"; do
  for round in $(seq 1 "$rounds"); do
    rm -rf "$work/dir" "$work/outside"
    mkdir -p "$work/dir/sub" "$work/outside"
    ln -s "$work/outside" "$work/dir/swap"
    read -r -a command <<<"${commands[$tool]}"
    "$racer" "$work/dir/sub" "$work/dir/swap" "${command[@]}" >"$work/racer.txt" </dev/null || true
    exchanges=$(sed -n 's/^exchanges //p' "$work/racer.txt")
    outside=$(find "$work/outside" -type f | wc -l)
    echo "$tool round $round: $outside files outside DIR ($exchanges exchanges)"
  done
done
rm -rf "$work"
