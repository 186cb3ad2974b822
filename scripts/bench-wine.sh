#!/usr/bin/env bash
# Times the overlay's start (screen copy, dimming, first paint), its repaints and the editor's
# share of them under Wine at several Xvfb screen sizes, each in a harness of its own, and a
# pin's drag step at 1920 x 1080. With --memory: Quillet.exe's resident and peak memory around
# captures at 1920 x 1080 and 3840 x 2160 instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh win
source scripts/harness.sh
if [ "${1:-}" = --memory ]; then
  for screen in 1920x1080x24 3840x2160x24; do
    QUILLET_SCREEN=$screen harness_start
    harness_start_background build/win/desktop_keeper.exe
    wine build/win/overlay_memory_bench.exe </dev/null 2>/dev/null || true
    harness_stop
  done
  exit 0
fi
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
# Three monitors of different sizes, left of and above the primary (4480 x 2104 in all, with
# parts no monitor shows), next to one screen of the same size.
for layout in "4480x2104x24" "1920x1080+0+0* 2560x1440-2560-360 1280x1024+0-1024"; do
  case $layout in
    *" "*) QUILLET_MONITORS=$layout harness_start ;;
    *) QUILLET_SCREEN=$layout harness_start ;;
  esac
  echo "== $layout"
  wine build/win/overlay_start_bench.exe </dev/null >"$HARNESS_DIR/bench.txt" 2>/dev/null || true
  cat "$HARNESS_DIR/bench.txt"
  harness_stop
done
