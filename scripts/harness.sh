# The Wine harness, sourced by run.sh and test.sh: a private Xvfb display with a window
# manager, a fresh WINEPREFIX and a HOME of this run's own. harness_stop ends only what
# harness_start started.
#   QUILLET_SCREEN           Xvfb screen geometry (default 1920x1080x24)
#   QUILLET_MONITORS         several monitors instead, e.g. "1920x1080+0+0* 2560x1440-2560-360"
#                            (size and Windows-side position of each, * the primary; see
#                            harness-monitors.sh)
#   QUILLET_KEEP             leave the harness folder (prefix, logs) behind when set
#   QUILLET_PREFIX_TEMPLATE  where the prepared prefix is kept (default build/wine-prefix-template)
#   HARNESS_USER_FOLDERS     set by ./run.sh: the prefix's Desktop, Documents and Pictures lead
#                            to the user's own folders instead of folders of the run's home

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

harness_prefix_settings() {
  cat <<'REG'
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
}

# Wine takes about half a minute to make a prefix. The harness makes one once, with its
# settings, and gives every run a copy of it: still a fresh prefix of the run's own, in about a
# second. The template is remade when Wine, the user or the settings change.
HARNESS_TEMPLATE=${QUILLET_PREFIX_TEMPLATE:-$(cd "$HARNESS_SCRIPTS/.." && pwd)/build/wine-prefix-template}

harness_template_stamp() {
  { wine --version; id -un; echo win64; harness_prefix_settings; } 2>/dev/null | sha256sum | cut -c1-16
}

harness_template_ready() {  # stamp
  [ "$(cat "$HARNESS_TEMPLATE/.quillet-template" 2>/dev/null)" = "$1" ]
}

harness_make_template() {  # stamp
  local made="$HARNESS_TEMPLATE.new.$$" started=$SECONDS
  harness_log "preparing the Windows prefix template, once (10-30 s): $HARNESS_TEMPLATE"
  # What a run stopped halfway (Ctrl+C) left behind: the maker's pid ends its name.
  local left
  for left in "$HARNESS_TEMPLATE".new.* "$HARNESS_TEMPLATE".old.*; do
    [ -e "$left" ] && ! kill -0 "${left##*.}" 2>/dev/null && rm -rf "$left"
  done
  rm -rf "$made"
  mkdir -p "$made"
  # Never pipe wine: its background services would inherit the pipe.
  WINEPREFIX=$made harness_wine wineboot --init </dev/null >"$HARNESS_DIR/wineboot.log" 2>&1
  harness_wait_for 60 test -s "$made/user.reg" || { harness_log "wineboot made no prefix"; rm -rf "$made"; return 1; }
  harness_prefix_settings >"$HARNESS_DIR/harness.reg"
  WINEPREFIX=$made harness_wine regedit /S "$HARNESS_DIR/harness.reg" </dev/null >"$HARNESS_DIR/regedit.log" 2>&1
  # The wineserver writes the registry out as it ends, once the last program of the prefix has.
  WINEPREFIX=$made timeout 120 wineserver -w </dev/null >/dev/null 2>&1 ||
    { WINEPREFIX=$made wineserver -k </dev/null >/dev/null 2>&1; harness_log "the template's wineserver did not end"; rm -rf "$made"; return 1; }
  grep -q '"Managed"="Y"' "$made/user.reg" || { harness_log "the template lacks the harness settings"; rm -rf "$made"; return 1; }
  echo "$1" >"$made/.quillet-template"
  # A stale template goes aside first, so nobody copies one half removed.
  if [ -e "$HARNESS_TEMPLATE" ] && ! harness_template_ready "$1"; then
    mv -T "$HARNESS_TEMPLATE" "$HARNESS_TEMPLATE.old.$$" 2>/dev/null && rm -rf "$HARNESS_TEMPLATE.old.$$"
  fi
  # Another run may have published one at the same time: then theirs stays.
  mv -T "$made" "$HARNESS_TEMPLATE" 2>/dev/null || rm -rf "$made"
  harness_template_ready "$1" || { harness_log "no prefix template at $HARNESS_TEMPLATE"; return 1; }
  harness_log "prefix template ready in $((SECONDS - started)) s"
}

# The folder a person's files of one kind go to: the one xdg-user-dir names, else $HOME/NAME
# (xdg-user-dir answers $HOME itself for a kind it has no entry for, as on most servers).
harness_user_folder() {  # XDG kind (PICTURES), fallback name (Pictures)
  local dir=""
  command -v xdg-user-dir >/dev/null 2>&1 && dir=$(xdg-user-dir "$1" 2>/dev/null)
  if [ -z "$dir" ] || [ "${dir%/}" = "${HOME%/}" ]; then
    dir="$HOME/$2"
  fi
  echo "$dir"
}

harness_choose_user_folders() {  # own: the user's folders (xdg-user-dir); else the home's own
  if [ -n "$1" ]; then
    HARNESS_DESKTOP_DIR=$(harness_user_folder DESKTOP Desktop)
    HARNESS_DOCUMENTS_DIR=$(harness_user_folder DOCUMENTS Documents)
    HARNESS_PICTURES_DIR=$(harness_user_folder PICTURES Pictures)
  else
    HARNESS_DESKTOP_DIR=$HOME/Desktop HARNESS_DOCUMENTS_DIR=$HOME/Documents HARNESS_PICTURES_DIR=$HOME/Pictures
  fi
  export HARNESS_DESKTOP_DIR HARNESS_DOCUMENTS_DIR HARNESS_PICTURES_DIR
}

# Wine links the profile's Desktop, Documents, Pictures, Music, Videos and Downloads to
# folders of the home of whoever made the prefix, or to that home itself where they are
# missing, so saved files would land loose in it. Desktop, Documents and Pictures lead to the
# chosen folders (made when missing); the others become folders of the prefix.
harness_link_user_folders() {  # prefix
  local profile entry target
  for profile in "$1"/drive_c/users/*/; do
    [ "$(basename "$profile")" != Public ] || continue
    for entry in "$profile"*; do
      [ -L "$entry" ] || continue
      case "$(basename "$entry")" in
        Desktop) target=$HARNESS_DESKTOP_DIR ;;
        Documents) target=$HARNESS_DOCUMENTS_DIR ;;
        Pictures) target=$HARNESS_PICTURES_DIR ;;
        *) target="" ;;
      esac
      rm -f "$entry"
      if [ -n "$target" ]; then
        mkdir -p "$target" && ln -s "$target" "$entry"
      else
        mkdir "$entry"
      fi
    done
  done
}

harness_start_prefix() {
  export WINEPREFIX="$HARNESS_DIR/prefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local started=$SECONDS stamp
  stamp=$(harness_template_stamp)
  harness_template_ready "$stamp" || harness_make_template "$stamp" || return 1
  cp -a --reflink=auto "$HARNESS_TEMPLATE" "$WINEPREFIX" || { harness_log "could not copy the prefix template"; return 1; }
  rm -f "$WINEPREFIX/.quillet-template"
  harness_link_user_folders "$WINEPREFIX"
  # Never pipe wine: its background services would inherit the pipe.
  wineserver -p </dev/null >/dev/null 2>&1
  harness_log "prefix $WINEPREFIX ready in $((SECONDS - started)) s"
}

# Wine writes menu launchers and icons under the home's XDG folders, and openbox its log:
# a home of the run's own, made before the prefix, keeps them and saved files out of the
# user's real one (and goes with the run).
harness_use_own_home() {
  if [ -z "${HARNESS_SAVED_HOME+set}" ]; then
    HARNESS_SAVED_HOME=${HOME-}
    HARNESS_SAVED_XDG=$({ declare -p XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME 2>/dev/null || true; } |
      sed 's/^declare -[^ ]* /export /')
  fi
  export HOME="$HARNESS_DIR/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_STATE_HOME="$HOME/.local/state"
  mkdir -p "$HOME"
}

harness_start() {
  HARNESS_DIR=$(mktemp -d /tmp/quillet-harness.XXXXXX)
  export HARNESS_DIR
  # A person's session on the private display (./run.sh) saves into their own folders, so what
  # they save outlives the run; tests save into the run's home. Either way everything else
  # Wine and the window manager write stays in the run's folder.
  [ -z "${HARNESS_USER_FOLDERS:-}" ] || harness_choose_user_folders own
  harness_use_own_home
  [ -n "${HARNESS_USER_FOLDERS:-}" ] || harness_choose_user_folders ""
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
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
    eval "$HARNESS_SAVED_XDG"
    unset HARNESS_SAVED_HOME HARNESS_SAVED_XDG
  fi
  HARNESS_XVFB_PID="" HARNESS_OPENBOX_PID="" HARNESS_UPDATE_PID="" HARNESS_DIR=""
  HARNESS_SCREEN="" HARNESS_XVFB_ARGS="" HARNESS_MONITOR_ARGS=()
}
