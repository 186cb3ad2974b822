#!/usr/bin/env bash
# Times one long-page grab (BM_StitchGrab/Carried) of this tree next to the matching rules of
# an earlier commit (default: the first stitching, before row-checked matching), both built
# the same way and run in turns on one core, so the ratio comes from one run.
#   scripts/bench-stitch-baseline.sh [commit] [core] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-9c62e75}
core=${2:-5}
rounds=${3:-3}
jobs=${QUILLET_JOBS:-$(nproc)}
baseline="$root/build/bench-baseline"
rm -rf "$baseline"  # archived files carry the commit's times, older than any old object
mkdir -p "$baseline/src"
git -C "$root" archive "$base" | tar -x -C "$baseline/src"
cmake -S "$baseline/src" -B "$baseline/build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_SANITIZE=OFF \
  -DQUILLET_BENCH=ON >/dev/null
cmake --build "$baseline/build" -j "$jobs" --target quillet_bench >/dev/null
"$root/scripts/build.sh" bench >/dev/null
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export QUILLET_LOG_DIR=$logs  # both write their run-log lines, as a capture does
for round in $(seq "$rounds"); do
  for bench in "$baseline/build/quillet_bench" "$root/build/bench/quillet_bench"; do
    printf '%s\t' "$([ "$bench" = "$root/build/bench/quillet_bench" ] && echo now || echo "$base")"
    taskset -c "$core" "$bench" --benchmark_filter='BM_StitchGrab/Carried$' --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true 2>/dev/null | grep median
  done
done
