#!/usr/bin/env bash
# Runs every fuzz harness for SECONDS (default 600) each, side by side, with
# AddressSanitizer and UndefinedBehaviorSanitizer. An input that takes longer
# than 10 s is a finding (a hang), as is any crash or failed check. Prints
# the executions and findings of each harness; findings are kept in
# build/fuzz/findings/<harness>/, the grown corpora in build/fuzz/corpus/.
#
# Usage: tools/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
harnesses=(archive_walk unpack_memory wininit pe_image)

./tools/install-deps.sh fuzz || exit 1
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz --target "${harnesses[@]/%/_fuzz}" >/dev/null || exit 1

for harness in "${harnesses[@]}"; do
  work=build/fuzz/corpus/$harness
  findings=build/fuzz/findings/$harness
  mkdir -p "$work" "$findings"
  build/fuzz/bin/${harness}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$harness" \
    >"build/fuzz/$harness.log" 2>&1 &
done
wait

echo
printf '%-16s %14s %10s %9s\n' harness executions corpus findings
status=0
for harness in "${harnesses[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$harness.log" | tail -1)
  found=$(find "build/fuzz/findings/$harness" -type f | wc -l)
  corpus=$(find "build/fuzz/corpus/$harness" -type f | wc -l)
  printf '%-16s %14s %10s %9s\n' "$harness" "${runs:-?}" "$corpus" "$found"
  [ "$found" -eq 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "findings: see build/fuzz/findings/ and build/fuzz/<harness>.log"
exit "$status"
