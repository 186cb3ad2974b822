#!/usr/bin/env bash
# Replays generated long-page captures of every kind for seeds 1 .. SEEDS (default 200) in an
# optimised native build and prints, kind by kind, how many came back exactly.
#   scripts/stitch-corpus.sh [SEEDS] [first seed] [kind name]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLET_JOBS:-$(nproc)}
tree="$root/build/corpus"
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DQUILLET_SANITIZE=OFF >/dev/null
cmake --build "$tree" -j "$jobs" --target stitch_corpus_run >/dev/null
"$tree/stitch_corpus_run" "${1:-200}" "${2:-1}" ${3:+"$3"}
