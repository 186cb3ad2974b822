#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz) and runs each for SECONDS (default 60) on a working
# copy of its seed corpus (build/fuzz/corpus/<target>); findings are written beside it as
# crash-* files and the run's last lines are printed. Ends non-zero when any target found one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/build.sh" fuzz >/dev/null
status=0
for seeds in "$root"/tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  work="$root/build/fuzz/corpus/$name"
  mkdir -p "$work" "$root/build/fuzz/findings/$name"
  cp -n "$seeds"* "$work/" 2>/dev/null || true
  echo "== $name ($seconds s)"
  if ! "$root/build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$root/build/fuzz/findings/$name/" "$work" >"$root/build/fuzz/$name.log" 2>&1; then
    status=1
    grep -E "check failed|ERROR|SUMMARY" "$root/build/fuzz/$name.log" | head -5 || true
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$root/build/fuzz/$name.log" || true
done
exit $status
