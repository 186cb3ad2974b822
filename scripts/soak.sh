#!/usr/bin/env bash
# The long form of the soak: ROUNDS rounds of everyday use (300 by default) against the real
# Quillet.exe in a harness of its own, after the two warm-up rounds. Prints each round's
# figures; all of them are in build/win/artifacts/soak/rounds.csv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-300}

scripts/deps.sh
scripts/build.sh win

source scripts/harness.sh
trap harness_stop EXIT
harness_start
harness_start_background build/win/desktop_keeper.exe
mkdir -p build/win/artifacts/soak
export QUILLET_EXE="$root/build/win/Quillet.exe" QUILLET_ARTIFACTS="$root/build/win/artifacts"
export QUILLET_SOAK_ROUNDS=$rounds
# Wine must never write into a pipe (its background services inherit it): into a file, read
# from there as it grows.
harness_wine build/win/e2e_tests.exe --gtest_filter='Soak.*' >build/win/artifacts/soak/run.txt 2>&1 &
runner=$!
tail -f --pid=$runner build/win/artifacts/soak/run.txt 2>/dev/null | grep --line-buffered -E '^round|OK|FAILED|Failure' || true
wait $runner
