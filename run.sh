#!/usr/bin/env bash
# Installs what is missing, builds Quillet.exe and starts it under Wine: on your display
# when there is one, else on a private Xvfb display. Ctrl+C stops it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/deps.sh
scripts/build.sh win

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  source scripts/harness.sh
  trap harness_stop EXIT
  harness_start
  echo "Quillet runs on the private display $DISPLAY (WINEPREFIX=$WINEPREFIX)."
  echo "Look at it with: DISPLAY=$DISPLAY import -window root screen.png"
else
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-quillet}"
  wine wineboot --init </dev/null >/dev/null 2>&1
fi
echo "Quillet is running (press F1 over a Wine window to capture). Stop it with Ctrl+C."
wine build/win/Quillet.exe </dev/null >/dev/null 2>&1 &
quillet=$!
trap 'kill $quillet 2>/dev/null; wineserver -k 2>/dev/null; harness_stop 2>/dev/null || true' INT TERM EXIT
wait $quillet
