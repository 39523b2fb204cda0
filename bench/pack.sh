#!/usr/bin/env bash
# Pack benchmark: crateload pack against makensis (Debian's nsis, its default
# zlib compressor, File /r of the same folder) on the payload shapes
# publishers ship (bench/make_pack_payloads.py): many small files, 1.05 GB
# and 1.68 GB of half text and half random files, 1.45 GB of random files
# (an installer carries at most 1.5 GiB).
# ROUNDS rounds, each running both tools once per payload, interleaved, so
# that a busy moment of a shared machine falls on both alike; wall and CPU
# time and peak memory from GNU time, the size of what each made, and the
# payload's share of it: crateload's as it reports it, makensis's as its
# installer less the one makensis makes with nothing to install (each tool's
# stub differs: crateload's carries a 224 KB banner). Medians go to
# RESULTS/summary.md as a table.
#
# Usage: bench/pack.sh [ROUNDS] [SHAPE...]   (defaults 3 and every shape)
# The payloads (about 4.3 GB) are made once in $CRATELOAD_PACK_BENCH_DIR
# (default /var/tmp/crateload-pack-bench); remove the folder when done.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
shift || true
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(small mixed large random)
work=${CRATELOAD_PACK_BENCH_DIR:-/var/tmp/crateload-pack-bench}

./tools/install-deps.sh bench bench-win32  # GNU time; makensis
cmake --preset host >/dev/null
cmake --build --preset host --target crateload >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target stub qxsetup >/dev/null
crateload=$PWD/build/host/bin/crateload
stub=$PWD/build/win32/bin/stub.exe

mkdir -p "$work"
python3 bench/make_pack_payloads.py "$work" "${shapes[@]}"
results=$work/results
rm -rf "$results" && mkdir -p "$results"
out=$work/out
mkdir -p "$out"

# One timed run: NAME SHAPE ROUND COMMAND...; a line of results in results/runs.tsv.
timed() {
  local tool=$1 shape=$2 round=$3 output=$4
  shift 4
  rm -f "$output"
  sync
  local status=0
  /usr/bin/time -f '%e\t%U\t%S\t%M' -o "$results/time.txt" "$@" >"$results/$tool-$shape.log" 2>&1 || status=$?
  local size=0 payload=0
  [ "$status" -eq 0 ] && [ -f "$output" ] && size=$(stat -c %s "$output")
  if [ "$tool" = crateload ]; then
    payload=$(sed -n 's/.*a payload of \([0-9]*\) bytes.*/\1/p' "$results/$tool-$shape.log")
  elif [ "$size" -gt 0 ]; then
    payload=$((size - nsis_empty))
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$shape" "$round" "$status" "$(tail -1 "$results/time.txt")" "$size" \
    "${payload:-0}" >>"$results/runs.tsv"
  rm -f "$output"
}

for shape in "${shapes[@]}"; do
  cp build/win32/bin/qxsetup.exe "$work/$shape/qxsetup.exe"
  sed -e "s|@OUT@|$out/nsis-$shape.exe|" -e "s|@FILES@|$work/$shape|" bench/pack/installer.nsi.in >"$work/$shape.nsi"
done
# makensis's installer with nothing to install: its stub and script.
grep -v '^  File ' bench/pack/installer.nsi.in | sed -e "s|@OUT@|$out/nsis-empty.exe|" >"$work/empty.nsi"
makensis -V1 "$work/empty.nsi" >/dev/null
nsis_empty=$(stat -c %s "$out/nsis-empty.exe")
echo "makensis with nothing to install: $nsis_empty bytes" >"$results/nsis-empty.txt"
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$results/machine.txt"
for round in $(seq 1 "$rounds"); do
  for shape in "${shapes[@]}"; do
    echo "== round $round of $rounds: $shape"
    timed crateload "$shape" "$round" "$out/crateload-$shape.exe" \
      "$crateload" pack "$work/$shape" -o "$out/crateload-$shape.exe" --stub "$stub"
    timed makensis "$shape" "$round" "$out/nsis-$shape.exe" makensis -V1 "$work/$shape.nsi"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results/machine.txt"
python3 bench/pack_summary.py "$results/runs.tsv" | tee "$results/summary.md"
