#!/usr/bin/env bash
# Times the overlay's start (screen copy, dimming, first paint), its repaints and the editor's
# share of them under Wine at several Xvfb screen sizes, each in a harness of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh win
source scripts/harness.sh
for screen in 1920x1080x24 3840x2160x24 7680x2160x24; do
  QUILLET_SCREEN=$screen harness_start
  wine build/win/overlay_start_bench.exe </dev/null >"$HARNESS_DIR/bench.txt" 2>/dev/null || true
  wine build/win/toolbar_paint_bench.exe </dev/null >>"$HARNESS_DIR/bench.txt" 2>/dev/null || true
  wine build/win/editor_repaint_bench.exe </dev/null >>"$HARNESS_DIR/bench.txt" 2>/dev/null || true
  if [ "$screen" = 1920x1080x24 ]; then
    wine build/win/pin_drag_bench.exe </dev/null >>"$HARNESS_DIR/bench.txt" 2>/dev/null || true
  fi
  cat "$HARNESS_DIR/bench.txt"
  harness_stop
done
