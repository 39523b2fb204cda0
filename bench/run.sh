#!/usr/bin/env bash
# Extraction benchmark: crateload extract against Info-ZIP unzip, bsdtar, 7z,
# Python's zipfile and two floors of our own (zlib inflate + CRC-32 in
# 16384-byte pieces, without and with writing), on three payloads built from
# this machine's files. Everything runs on tmpfs; the output directory is
# wiped before every run. ROUNDS rounds of every command, interleaved, with
# RUNS timed runs each (hyperfine); medians over all of them. One run per
# round interleaves finest: a slow moment of a shared machine then falls on
# every tool alike. Peak memory from GNU time.
#
# Usage: bench/run.sh [ROUNDS] [RUNS]       (defaults 15 and 1)
# Then:  bench/win32.sh                      (the installer end to end under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
runs=${2:-1}
work=${CRATELOAD_BENCH_DIR:-/dev/shm/crateload-bench}

./tools/install-deps.sh bench

cmake --preset host >/dev/null
cmake --build --preset host --target crateload zlib_floor >/dev/null
crateload=$PWD/build/host/bin/crateload
floor=$PWD/build/host/bin/zlib_floor

mkdir -p "$work"
if [ ! -f "$work/mixed.zip" ] || [ ! -f "$work/small.zip" ] || [ ! -f "$work/large.zip" ]; then
  python3 bench/make_payloads.py "$work"
fi
out=$work/out
results=$work/results
rm -rf "$results"
mkdir -p "$results"

declare -A commands=(
  [crateload]="$crateload extract ARCHIVE $out"
  [unzip]="unzip -q -o ARCHIVE -d $out"
  [bsdtar]="bsdtar -xf ARCHIVE -C $out"
  [7z]="7z x -y -bso0 -bsp0 -o$out ARCHIVE"
  [python]="/usr/bin/python3 -m zipfile -e ARCHIVE $out"
  [floor]="$floor ARCHIVE"
  [floor-write]="$floor --write $out ARCHIVE"
)
order=(crateload unzip bsdtar 7z python floor floor-write)

for payload in mixed small large; do
  archive=$work/$payload.zip
  for round in $(seq 1 "$rounds"); do
    args=()
    for tool in "${order[@]}"; do
      args+=(--command-name "$tool" "${commands[$tool]//ARCHIVE/$archive}")
    done
    echo "== $payload, round $round of $rounds"
    hyperfine -N --style basic --warmup 1 --runs "$runs" --prepare "bash -c 'rm -rf $out && mkdir -p $out'" \
      --export-json "$results/$payload-$round.json" "${args[@]}" >/dev/null
  done
  for tool in "${order[@]}"; do
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -v ${commands[$tool]//ARCHIVE/$archive} 2>"$results/$payload-$tool.time" >/dev/null || true
  done
done
rm -rf "$out"
python3 bench/summarize.py "$work" "$results"
