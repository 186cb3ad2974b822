# The Wine harness, sourced by run.sh and test.sh: a private Xvfb display with a window
# manager, a fresh WINEPREFIX and a HOME of this run's own. harness_stop ends only what
# harness_start started.
#   QUILLET_SCREEN  Xvfb screen geometry (default 1920x1080x24)
#   QUILLET_MONITORS  several monitors instead, e.g. "1920x1080+0+0* 2560x1440-2560-360"
#                   (size and Windows-side position of each, * the primary; see harness-monitors.sh)
#   QUILLET_KEEP    leave the harness folder (prefix, logs) behind when set

HARNESS_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$HARNESS_SCRIPTS/harness-monitors.sh"

harness_log() { echo "[harness] $*" >&2; }

harness_free_display() {
  local n
  for n in $(seq 90 250); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# Wine as the harness runs it: with a fixed address layout where the system allows it
# (scripts/harness-wine.sh says why).
harness_wine() {
  "$HARNESS_SCRIPTS/harness-wine.sh" "$@"
}

harness_wait_for() {  # seconds, command...
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# Our Xvfb serves the display (or it has ended): the display's lock names our server's pid,
# not that of another run which took the same number at the same moment.
harness_display_ready() {  # display number
  ! kill -0 "$HARNESS_XVFB_PID" 2>/dev/null ||
    { [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")" = "$HARNESS_XVFB_PID" ] && [ -e "/tmp/.X11-unix/X$1" ]; }
}

harness_start_display() {
  local n attempt
  # Only this user's programs may open the display: a cookie in the run's own folder, not -ac
  # (with -ac anyone on the machine could watch it or type into it, past any VNC password).
  export XAUTHORITY="$HARNESS_DIR/Xauthority"
  (umask 077 && : >"$XAUTHORITY")
  for attempt in 1 2 3 4 5; do
    n=$(harness_free_display) || { harness_log "no free X display number"; return 1; }
    echo "add :$n . $(python3 -c 'import secrets; print(secrets.token_hex(16))')" | xauth -q -f "$XAUTHORITY" source -
    Xvfb ":$n" -screen 0 "${HARNESS_SCREEN:-${QUILLET_SCREEN:-1920x1080x24}}" ${HARNESS_XVFB_ARGS:-} \
      -nolisten tcp -auth "$XAUTHORITY" \
      >"$HARNESS_DIR/xvfb.log" 2>&1 &
    HARNESS_XVFB_PID=$!
    harness_wait_for 20 harness_display_ready "$n" && kill -0 "$HARNESS_XVFB_PID" 2>/dev/null && break
    harness_log "display :$n was taken, trying another"
    kill "$HARNESS_XVFB_PID" 2>/dev/null || true
    wait "$HARNESS_XVFB_PID" 2>/dev/null || true
    HARNESS_XVFB_PID=""
  done
  [ -n "$HARNESS_XVFB_PID" ] || { harness_log "Xvfb did not start"; return 1; }
  export DISPLAY=":$n"
  # A window manager keeps top-most windows on top, so X screenshots show what a user sees.
  openbox --sm-disable >"$HARNESS_DIR/openbox.log" 2>&1 &
  HARNESS_OPENBOX_PID=$!
  harness_log "display $DISPLAY (${HARNESS_SCREEN:-${QUILLET_SCREEN:-1920x1080x24}})"
}

harness_write_prefix_settings() {
  local reg="$HARNESS_DIR/harness.reg"
  cat >"$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="0"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="Y"

; Faces the program asks for, mapped to installed ones of the same kind.
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"Microsoft YaHei"="Noto Sans CJK SC"
"Segoe UI"="DejaVu Sans"
"Arial"="DejaVu Sans"
"Consolas"="DejaVu Sans Mono"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  harness_wine regedit /S "$reg" </dev/null >"$HARNESS_DIR/regedit.log" 2>&1
}

harness_start_prefix() {
  export WINEPREFIX="$HARNESS_DIR/prefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  local started=$SECONDS
  # Never pipe wine: its background services would inherit the pipe.
  wineserver -p </dev/null >/dev/null 2>&1
  harness_wine wineboot --init </dev/null >"$HARNESS_DIR/wineboot.log" 2>&1
  harness_wait_for 60 test -s "$WINEPREFIX/user.reg" || { harness_log "wineboot made no prefix"; return 1; }
  harness_write_prefix_settings
  harness_log "prefix $WINEPREFIX ready in $((SECONDS - started)) s"
}

# Wine links the prefix's Desktop, Documents and Pictures to folders of $HOME, and its menu
# builder writes launchers and icons under it: a home of the run's own, made before the prefix,
# keeps saved files and shortcuts out of the user's real one (and goes with the run).
harness_use_own_home() {
  [ -n "${HARNESS_SAVED_HOME+set}" ] || HARNESS_SAVED_HOME=${HOME-}
  export HOME="$HARNESS_DIR/home"
  mkdir -p "$HOME"
}

harness_start() {
  HARNESS_DIR=$(mktemp -d /tmp/quillet-harness.XXXXXX)
  export HARNESS_DIR
  # A person's own session on the private display (./run.sh) keeps the real home, so what
  # they save outlives the run; tests always get a home of their own.
  [ -n "${HARNESS_KEEP_HOME:-}" ] || harness_use_own_home
  harness_plan_monitors || return 1
  harness_start_display && harness_start_prefix && harness_start_monitors
}

# Starts a Windows program that lives until harness_stop (for example the desktop keeper).
harness_start_background() {
  harness_wine "$@" </dev/null >"$HARNESS_DIR/background-$(basename "$1").log" 2>&1 &
}

# The update scenarios' https server on localhost (tests/harness/update_server.py), with a
# test CA made now and trusted by this prefix's own root store only. Exports its folder and
# ports as QUILLET_UPDATE_*.
harness_start_update_server() {  # the build folder that holds trust_test_ca.exe
  local dir="$HARNESS_DIR/update" here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$dir"
  python3 "$here/../tests/harness/update_server.py" --dir "$dir" </dev/null >"$HARNESS_DIR/update-server.log" 2>&1 &
  HARNESS_UPDATE_PID=$!
  harness_wait_for 60 test -s "$dir/ports.env" || { harness_log "the update server did not start"; return 1; }
  set -a
  source "$dir/ports.env"
  set +a
  harness_wine "$1/trust_test_ca.exe" "$QUILLET_UPDATE_CA" </dev/null >"$HARNESS_DIR/trust-ca.log" 2>&1 ||
    { harness_log "the test CA could not be trusted"; return 1; }
  harness_log "update server https://localhost:$QUILLET_UPDATE_TLS_PORT"
}

harness_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  for pid in ${HARNESS_UPDATE_PID:-} ${HARNESS_OPENBOX_PID:-} ${HARNESS_XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${HARNESS_UPDATE_PID:-} ${HARNESS_OPENBOX_PID:-} ${HARNESS_XVFB_PID:-}; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${HARNESS_DIR:-}" ] && [ -z "${QUILLET_KEEP:-}" ]; then
    rm -rf "$HARNESS_DIR"
  elif [ -n "${HARNESS_DIR:-}" ]; then
    harness_log "kept $HARNESS_DIR"
  fi
  if [ -n "${HARNESS_SAVED_HOME+set}" ]; then
    export HOME="$HARNESS_SAVED_HOME"
    unset HARNESS_SAVED_HOME
  fi
  HARNESS_XVFB_PID="" HARNESS_OPENBOX_PID="" HARNESS_UPDATE_PID="" HARNESS_DIR=""
  HARNESS_SCREEN="" HARNESS_XVFB_ARGS="" HARNESS_MONITOR_ARGS=()
}
