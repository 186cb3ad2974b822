#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the native core
# tests (ASan/UBSan), every fuzz target over its seeds, the Windows tests under Wine and the end-to-end tests against
# the real Quillet.exe on a private display, then the release installer's tests in a
# fresh prefix. Ends non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/deps.sh
scripts/build.sh win native bench release fuzz

status=0
echo "== native core tests"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" || status=1

echo "== fuzz targets over their seed corpora"
ctest --test-dir build/fuzz --output-on-failure -L fuzz || status=1

echo "== benchmark smoke run"
build/bench/quillet_bench --benchmark_min_time=0.001 >build/bench/smoke.txt 2>&1 || {
  cat build/bench/smoke.txt
  status=1
}

echo "== Windows and end-to-end tests under Wine"
source scripts/harness.sh
trap harness_stop EXIT
harness_start
harness_start_background build/win/desktop_keeper.exe
harness_start_update_server build/win || status=1
mkdir -p build/win/artifacts
ctest --test-dir build/win --output-on-failure -L win || status=1
ctest --test-dir build/win --output-on-failure -L e2e || status=1
ctest --test-dir build/win --output-on-failure -L soak || status=1

echo "== several monitors: left of and above the primary, of different sizes"
harness_stop
QUILLET_MONITORS="1920x1080+0+0* 2560x1440-2560-360 1280x1024+0-1024" harness_start
harness_start_background build/win/desktop_keeper.exe
ctest --test-dir build/win --output-on-failure -L multimon || status=1

echo "== installer tests (release build) in a fresh prefix"
harness_stop
harness_start
harness_start_background build/release/desktop_keeper.exe
ctest --test-dir build/release --output-on-failure -L setup || status=1

exit $status
