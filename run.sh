#!/usr/bin/env bash
# Installs what is missing, builds Quillet.exe and starts it under Wine: on your display
# when there is one, else on a private Xvfb display that a browser reaches through noVNC.
# Ctrl+C stops it and everything it started.
#   ./run.sh --demo   captures, annotates and saves a sample window on a private display,
#                     prints the PNG's path and exits
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
mode=run
case "${1:-}" in
  "") ;;
  --demo) mode=demo ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

scripts/deps.sh
scripts/build.sh win

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# The demo acts with the mouse and keys, so it never runs on your own display.
if [ "$mode" = demo ]; then
  unset DISPLAY
  source scripts/harness.sh
  trap harness_stop EXIT
  trap 'exit 130' INT TERM
  harness_start
  out="$root/build/win/demo"
  mkdir -p "$out"
  rm -f "$out/quillet-demo.png" "$out/quillet-demo-overlay.png"
  export QUILLET_EXE="$root/build/win/Quillet.exe" QUILLET_ARTIFACTS="$out"
  # Never pipe wine: its background services would inherit the pipe.
  status=0
  wine build/win/quillet_demo.exe </dev/null >"$HARNESS_DIR/demo.log" 2>&1 || status=$?
  cat "$HARNESS_DIR/demo.log"
  [ "$status" -eq 0 ] || { echo "The demo failed (exit status $status)." >&2; exit 1; }
  echo "PNG: $out/quillet-demo.png"
  echo "Overlay screenshot: $out/quillet-demo-overlay.png"
  exit 0
fi

quillet=""
stop_all() {
  [ -z "$quillet" ] || kill "$quillet" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  vnc_stop 2>/dev/null || true
  harness_stop 2>/dev/null || true
}
if [ -z "${DISPLAY:-}" ]; then
  source scripts/harness.sh
  source scripts/vnc.sh
  trap stop_all EXIT
  trap 'exit 130' INT TERM
  HARNESS_KEEP_HOME=1 harness_start
  vnc_start
else
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-quillet}"
  trap stop_all EXIT
  trap 'exit 130' INT TERM
  wine wineboot --init </dev/null >/dev/null 2>&1
fi
wine build/win/Quillet.exe </dev/null >/dev/null 2>&1 &
quillet=$!
if [ -n "${VNC_PORT:-}" ]; then
  # Something to capture on the otherwise empty desktop, clear of the tray at the top left.
  wine notepad </dev/null >/dev/null 2>&1 &
  if harness_wait_for 60 xdotool search --name "Notepad" >/dev/null 2>&1; then
    xdotool search --name "Notepad" windowmove 240 140 >/dev/null 2>&1 || true
  fi
  echo "Quillet runs on the private display $DISPLAY (WINEPREFIX=$WINEPREFIX)."
  echo "X programs reach it with: DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY (e.g. import -window root screen.png)"
  echo "Open it in a browser: http://localhost:$VNC_WEB_PORT/vnc.html?autoconnect=1&resize=scale"
  echo "One-time VNC password: $VNC_PASSWORD"
  echo "(VNC itself is on localhost:$VNC_PORT; both listen on this machine only: from another"
  echo " machine, tunnel first with  ssh -L $VNC_WEB_PORT:localhost:$VNC_WEB_PORT $(id -un)@$(hostname)"
  echo " and open the same address there.)"
fi
echo "Quillet is running (press F1 over a Wine window to capture). Stop it with Ctrl+C."
wait "$quillet"
