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

# The demo acts with the mouse and keys, so it never runs on your own display.
[ "$mode" = run ] || unset DISPLAY
if [ "$mode" = demo ]; then
  stages=("installing what is missing" "building" "preparing Windows" "running the demo")
elif [ -z "${DISPLAY:-}" ]; then
  stages=("installing what is missing" "building" "preparing Windows" "starting the desktop")
else
  stages=("installing what is missing" "building" "preparing Windows" "starting Quillet")
fi
stage=0
# One line as each stage begins, with what it is and the stages still to come.
begin_stage() {  # details
  local next="" i
  for ((i = stage + 1; i < ${#stages[@]}; i++)); do next+="${next:+, }${stages[i]}"; done
  echo "[$((stage + 1))/${#stages[@]}] ${stages[stage]^}${1:+ ($1)}${next:+; then $next}"
  stage=$((stage + 1))
}

begin_stage "apt-get, only on the first run"
scripts/deps.sh

# Only what this mode runs; the compiler's lines go to a log and show only when it fails.
targets=win:Quillet
[ "$mode" = run ] || targets=win:Quillet,quillet_demo
build_log="$root/build/run-build.log"
mkdir -p "$root/build"
if [ -x build/win/Quillet.exe ]; then
  begin_stage "what changed since the last run"
else
  begin_stage "the first time takes a few minutes with QUILLET_JOBS=${QUILLET_JOBS:-$(nproc)} compile jobs; log: build/run-build.log"
fi
if ! scripts/build.sh "$targets" >"$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  echo "The build failed; the whole log is $build_log." >&2
  exit 1
fi

export WINEDEBUG=-all
# No menu launchers or file associations of Wine's in your desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
source scripts/harness.sh

prepare_details() {
  if harness_template_ready "$(harness_template_stamp)"; then
    echo "a fresh prefix copied from the prepared one"
  else
    echo "the first time 10-30 s to prepare a prefix, kept in build/ for later runs"
  fi
}

if [ "$mode" = demo ]; then
  trap harness_stop EXIT
  trap 'exit 130' INT TERM
  begin_stage "$(prepare_details)"
  harness_start
  begin_stage "it prints each step as it goes"
  out="$root/build/win/demo"
  mkdir -p "$out"
  rm -f "$out/quillet-demo.png" "$out/quillet-demo-overlay.png"
  export QUILLET_EXE="$root/build/win/Quillet.exe" QUILLET_ARTIFACTS="$out"
  # Never pipe wine: its background services would inherit the pipe. Its output goes to a
  # file that tail shows line by line as it grows.
  : >"$HARNESS_DIR/demo.log"
  wine build/win/quillet_demo.exe </dev/null >"$HARNESS_DIR/demo.log" 2>&1 &
  demo=$!
  tail -n +1 -s 0.2 -f --pid="$demo" "$HARNESS_DIR/demo.log" &
  shown=$!
  status=0
  wait "$demo" || status=$?
  wait "$shown" || true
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
trap stop_all EXIT
trap 'exit 130' INT TERM
if [ -z "${DISPLAY:-}" ]; then
  source scripts/vnc.sh
  begin_stage "$(prepare_details)"
  # What you save goes to your own Desktop, Documents and Pictures; everything else Wine and
  # the desktop write (launchers, logs) stays in the run's folder and goes with it.
  HARNESS_USER_FOLDERS=1 harness_start
  begin_stage "display, VNC and its web page, Quillet and a Notepad to capture"
  vnc_start
else
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-quillet}"
  if [ -f "$WINEPREFIX/system.reg" ]; then
    begin_stage "the prefix $WINEPREFIX"
  else
    begin_stage "the first time 10-30 s to make the prefix $WINEPREFIX"
  fi
  wine wineboot --init </dev/null >/dev/null 2>&1
  harness_choose_user_folders own
  harness_link_user_folders "$WINEPREFIX"
  begin_stage ""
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
  echo "VNC password for this run: $VNC_PASSWORD"
  echo "(VNC itself is on localhost:$VNC_PORT; both listen on this machine only: from another"
  echo " machine, tunnel first with  ssh -L $VNC_WEB_PORT:localhost:$VNC_WEB_PORT $(id -un)@$(hostname)"
  echo " and open the same address there.)"
  echo "Its tray icon is in the small box at the top left of the desktop (Wine's stand-in for the"
  echo "notification area): a right click there opens Quillet's menu."
fi
echo "Saved screenshots go to $HARNESS_PICTURES_DIR (Ctrl+S; the save dialog can pick another folder)."
echo "Quillet is running (press F1 over a Wine window to capture). Stop it with Ctrl+C."
wait "$quillet"
