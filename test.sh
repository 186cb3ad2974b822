#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the native core
# tests (ASan/UBSan), every fuzz target over its seeds, the Windows tests under Wine, the
# end-to-end tests and the soak against the real Quillet.exe on a private display, the
# several-monitor scenarios on a display of three monitors, then the release installer's tests
# in a fresh prefix. Ends non-zero on any failure. Each stage's time shows as it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

started=$SECONDS
stage_name="" stage_started=0
end_stage() {
  [ -n "$stage_name" ] || return 0
  local took=$((SECONDS - stage_started))
  printf '== %s: %d min %02d s\n' "$stage_name" $((took / 60)) $((took % 60))
  stage_name=""
}
stage() {  # name
  end_stage
  stage_name=$1 stage_started=$SECONDS
  echo "== $1"
}

stage "packages"
scripts/deps.sh
for tree in win native bench release fuzz; do
  stage "build $tree"
  scripts/build.sh "$tree"
done

status=0
stage "native core tests"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" || status=1

stage "fuzz targets over their seed corpora"
ctest --test-dir build/fuzz --output-on-failure -L fuzz || status=1

stage "benchmark smoke run"
build/bench/quillet_bench --benchmark_min_time=0.001 >build/bench/smoke.txt 2>&1 || {
  cat build/bench/smoke.txt
  status=1
}

stage "Windows tests under Wine"
source scripts/harness.sh
trap harness_stop EXIT
harness_start
harness_start_background build/win/desktop_keeper.exe
harness_start_update_server build/win || status=1
mkdir -p build/win/artifacts
ctest --test-dir build/win --output-on-failure -L win || status=1
stage "end-to-end tests under Wine"
ctest --test-dir build/win --output-on-failure -L e2e || status=1
stage "soak under Wine"
ctest --test-dir build/win --output-on-failure -L soak || status=1

stage "several monitors: left of and above the primary, of different sizes"
harness_stop
QUILLET_MONITORS="1920x1080+0+0* 2560x1440-2560-360 1280x1024+0-1024" harness_start
harness_start_background build/win/desktop_keeper.exe
ctest --test-dir build/win --output-on-failure -L multimon || status=1

stage "installer tests (release build) in a fresh prefix"
harness_stop
harness_start
harness_start_background build/release/desktop_keeper.exe
ctest --test-dir build/release --output-on-failure -L setup || status=1
end_stage

took=$((SECONDS - started))
printf '== all: %d min %02d s, %s\n' $((took / 60)) $((took % 60)) "$([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
