#!/usr/bin/env bash
# Configures and builds: build/win (Quillet.exe and the Windows tests, MinGW),
# build/native (the portable core and its tests, with ASan and UBSan) and, with
# --bench, build/bench (optimised benchmarks); release: build/release (optimised and stripped
# Quillet.exe and Quillet-setup.exe with exactly that Quillet.exe inside, plus the installer's tests);
# fuzz: build/fuzz (clang: the libFuzzer targets, with ASan and UBSan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLET_JOBS:-$(nproc)}

build_win() {
  cmake -S "$root" -B "$root/build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/win" -j "$jobs"
}
build_native() {
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
}
build_bench() {
  cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DQUILLET_SANITIZE=OFF \
    -DQUILLET_BENCH=ON >/dev/null
  cmake --build "$root/build/bench" -j "$jobs" --target quillet_bench
}
build_fuzz() {
  cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_FUZZ=ON >/dev/null
  cmake --build "$root/build/fuzz" -j "$jobs"
}
build_release() {
  cmake -S "$root" -B "$root/build/release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" -j "$jobs" --target Quillet-setup setup_e2e_tests desktop_keeper
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win native)
for t in "${targets[@]}"; do
  case "$t" in
    win) build_win ;;
    native) build_native ;;
    bench|--bench) build_bench ;;
    release) build_release ;;
    fuzz) build_fuzz ;;
    *) echo "unknown build: $t" >&2; exit 2 ;;
  esac
done
