#!/usr/bin/env bash
# The first run on a machine without a desktop, as a newcomer makes it: run.sh itself,
# without DISPLAY, on its own private display and prefix.
#   headless_test.sh BrowserDesktop  ./run.sh serves the desktop to a browser: a line per
#                                    stage, a copy of the prepared prefix, VNC with the printed
#                                    password (a wrong one is refused), the noVNC page and its
#                                    WebSocket, a capture copied and saved through it into the
#                                    user's Pictures folder and nothing else into their home,
#                                    localhost only, the display's cookie, Ctrl+C ends all
#                                    it started and nothing else
#   headless_test.sh Demo            ./run.sh --demo shows its steps as they happen and saves
#                                    a PNG of the sample window's pixels with its four
#                                    annotations at their places
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# run.sh's output holds the password: only this user may read it (mktemp -d makes it 0700).
work=$(mktemp -d /tmp/quillet-headless-test.XXXXXX)
artifacts=${QUILLET_ARTIFACTS:-$root/build/win/artifacts}
mkdir -p "$artifacts"
run_pid=""
# The harness this test runs in, if any: it must outlive run.sh's Ctrl+C.
outer_display=${DISPLAY:-} outer_auth=${XAUTHORITY:-} outer_prefix=${WINEPREFIX:-}

fail() {
  echo "FAIL: $*"
  # What the private display showed then.
  [ -z "${display:-}" ] || DISPLAY=$display import -window root "$artifacts/headless-failure.png" 2>/dev/null
  # The output without the password line.
  [ -f "$work/run.out" ] && grep -v 'password' "$work/run.out" | tail -n 25
  [ -f "$work/run.err" ] && tail -n 25 "$work/run.err"
  exit 1
}

stop_run() {  # as Ctrl+C in a terminal: SIGINT to run.sh's whole process group
  [ -n "$run_pid" ] || return 0
  kill -INT -- "-$run_pid" 2>/dev/null
  for _ in $(seq 120); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.5
  done
  wait "$run_pid" 2>/dev/null
  local status=$?
  run_pid=""
  return $status
}
trap 'stop_run >/dev/null 2>&1; rm -rf "$work"' EXIT

# run.sh as a newcomer starts it: no display, and a home of its own standing for the user's,
# whose Pictures folder xdg-user-dir names and nobody has made yet.
run_sh() {
  mkdir -p "$work/home/.config"
  echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$work/home/.config/user-dirs.dirs"
  env -u DISPLAY -u WINEPREFIX -u WINEARCH -u HARNESS_DIR -u XAUTHORITY -u XDG_CONFIG_HOME \
    -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$work/home" "$root/run.sh" "$@"
}

wait_for() {  # seconds, command...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}

# Every TCP and UDP socket listening in the processes of the run: run.sh's process group
# and the wineserver of its prefix (which leaves the group to become a daemon).
wineservers_of() {  # prefix
  local pid
  for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
    grep -qzx "WINEPREFIX=$1" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
}
run_processes() {
  pgrep -g "$run_pid"
  wineservers_of "$prefix"
}
listening_sockets() {
  local pids
  pids=$(run_processes | sort -u | paste -sd '|')
  ss -Hltnup | grep -E "pid=($pids)," | awk '{print $5}'
}

# The overlay's X window: Quillet's, as large as the screen, and mapped.
overlay_windows() {  # every mapped one: a second capture may show a new window before the old goes
  local id
  for id in $(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -i '"quillet.exe"' |
    grep ' 1920x1080+' | awk '{print $1}'); do
    [[ $(DISPLAY=$display xwininfo -id "$id" 2>/dev/null) == *"Map State: IsViewable"* ]] && echo "$id"
  done
}
overlay_shown() { [ -n "$(overlay_windows)" ]; }
overlay_gone() { ! overlay_shown; }
# Keys go to the window that holds the X focus, which the window manager hands over a moment
# after a window shows or is clicked: a key sent before goes elsewhere.
focused_window() { DISPLAY=$display xdotool getwindowfocus 2>/dev/null; }
has_focus() { [ "$(focused_window)" = "$(($1))" ]; }
overlay_focused() {
  local id
  for id in $(overlay_windows); do has_focus "$id" && return 0; done
  return 1
}
# The colour of one pixel of the private display, as #RRGGBB.
pixel() { DISPLAY=$display import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# The dragged region of the notepad's white page shows framed: bright inside, dimmed beside it
# (while the pointer only hovers, the whole page under it shows bright).
# The overlay has faded in (and so takes the mouse): the notepad's white menu bar, beside the
# page the pointer hovers, shows fully dimmed (each byte * 55 / 100).
overlay_faded_in() { [ "$(pixel $((x + width - 40)) $((y - 12)))" = "#8C8C8C" ]; }
region_framed() { [ "$(pixel $((x + 250)) $((y + 200)))" = "#FFFFFF" ] && [ "$(pixel $((x + 450)) $((y + 300)))" != "#FFFFFF" ]; }
focus_report() { echo "the focus is on $(focused_window), the overlays are $(overlay_windows | paste -sd ' ')"; }
save_dialog_focused() {
  local id
  id=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep '"Save as PNG": ("quillet.exe"' | awk '{print $1}' | head -n 1)
  [ -n "$id" ] && has_focus "$id"
}
quillet_started() { [[ $(DISPLAY=$display xwininfo -root -tree 2>/dev/null) == *'"quillet.exe"'* ]]; }
notepad_shown() { DISPLAY=$display xdotool search --name Notepad >/dev/null 2>&1; }
clipboard_bmp() { DISPLAY=$display xclip -selection clipboard -t image/bmp -o >"$1" 2>/dev/null && [ -s "$1" ]; }
save_dialog_shown() { [[ $(DISPLAY=$display xwininfo -root -tree 2>/dev/null) == *'"Save as PNG": ("quillet.exe"'* ]]; }
saved_png() { compgen -G "$work/home/Bilder/Quillet_*.png"; }  # the user's Pictures folder
# Acts through websockify's WebSocket, the way noVNC in a browser reaches the VNC server.
vnc_do() { printf '%s\n' "$password" | "$here/rfb_login.py" --websocket "$web_port" "$@" >/dev/null; }

browser_desktop() {
  local outer_servers=""
  [ -z "$outer_prefix" ] || outer_servers=$(wineservers_of "$outer_prefix")
  set -m  # run.sh gets a process group of its own, as a command typed in a terminal does
  run_sh >"$work/run.out" 2>"$work/run.err" &
  run_pid=$!
  set +m
  wait_for 300 grep -q "Quillet is running" "$work/run.out" || fail "run.sh did not say Quillet is running"
  local web_port
  web_port=$(sed -n 's|^Open it in a browser: http://localhost:\([0-9]*\)/vnc.html.*|\1|p' "$work/run.out")
  vnc_port=$(sed -n 's|^(VNC itself is on localhost:\([0-9]*\);.*|\1|p' "$work/run.out")
  password=$(sed -n 's|^VNC password for this run: ||p' "$work/run.out")
  display=$(sed -n 's|^Quillet runs on the private display \(:[0-9]*\) (WINEPREFIX=\(.*\))\.$|\1|p' "$work/run.out")
  prefix=$(sed -n 's|^Quillet runs on the private display \(:[0-9]*\) (WINEPREFIX=\(.*\))\.$|\2|p' "$work/run.out")
  [ -n "$web_port" ] && [ -n "$vnc_port" ] && [ -n "$display" ] && [ -n "$prefix" ] || fail "no address printed"
  [ ${#password} -eq 8 ] || fail "the password is not 8 characters"
  # A line as each stage begins, none of the compiler's, and the harness's prepared prefix
  # copied rather than made again.
  local stages
  stages=$(grep -oE '^\[[0-9]/4\] [A-Z][a-z]+' "$work/run.out" | paste -sd '|')
  [ "$stages" = "[1/4] Installing|[2/4] Building|[3/4] Preparing|[4/4] Starting" ] || fail "stage lines: $stages"
  ! grep -qE 'Building CXX|Built target|Linking' "$work/run.out" || fail "build lines in the output"
  ! grep -q 'preparing the Windows prefix template' "$work/run.err" || fail "a second start made a prefix again"
  grep -q '^\[3/4\] Preparing Windows (a fresh prefix copied from the prepared one)' "$work/run.out" ||
    fail "the stage line does not say the prepared prefix is copied"
  grep -qx "Saved screenshots go to $work/home/Bilder .*" "$work/run.out" || fail "no word on where screenshots go"
  [ ! -e "$(dirname "$prefix")/vnc.pass" ] || fail "the password file was left behind"
  export XAUTHORITY
  XAUTHORITY=$(sed -n 's|^X programs reach it with: DISPLAY=:[0-9]* XAUTHORITY=\([^ ]*\) .*|\1|p' "$work/run.out")
  [ -n "$XAUTHORITY" ] || fail "no X authority printed"
  [ "$(stat -c %a "$XAUTHORITY")" = 600 ] || fail "others may read the display's cookie"
  env -u XAUTHORITY DISPLAY=$display xdpyinfo >/dev/null 2>&1 && fail "the display opens without its cookie"

  local login
  login=$(printf '%s\n' "$password" | "$here/rfb_login.py" "$vnc_port") || fail "VNC refused the printed password: $login"
  [[ "$login" == "logged in: 1920x1080"* ]] || fail "unexpected desktop: $login"
  # Every character moved on by one: VNC compares all eight.
  local wrong
  wrong=$(tr 'A-Za-z0-9' 'B-ZAb-za1-90' <<<"$password")
  login=$(printf '%s\n' "$wrong" | "$here/rfb_login.py" "$vnc_port")
  [ "$login" = "refused" ] || fail "a wrong password was not refused: $login"

  local page
  page=$(python3 -c "import urllib.request, sys; sys.stdout.write(urllib.request.urlopen('http://127.0.0.1:$web_port/vnc.html', timeout=10).read().decode())") \
    || fail "no noVNC page on port $web_port"
  grep -q 'noVNC' <<<"$page" || fail "the page on port $web_port is not noVNC's"
  login=$(printf '%s\n' "$password" | "$here/rfb_login.py" --websocket "$web_port") \
    || fail "no VNC login through the page's WebSocket: $login"
  [[ "$login" == "logged in: 1920x1080"* ]] || fail "unexpected desktop through the WebSocket: $login"

  # The notepad to capture is on the desktop. Through the WebSocket, as from a browser: F1
  # over it opens the overlay, a drag frames a region, Enter copies it to the clipboard.
  local notepad geometry x y width
  wait_for 60 notepad_shown || fail "no notepad on the desktop"
  notepad=$(DISPLAY=$display xdotool search --name Notepad | tail -n 1)
  geometry=$(DISPLAY=$display xdotool getwindowgeometry --shell "$notepad")
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  [ "$(pixel $((x + width - 40)) $((y - 12)))" = "#FFFFFF" ] || fail "the notepad's menu bar is not white where expected"
  wait_for 30 quillet_started || fail "Quillet has no window"
  vnc_do "point:$((x + 300)),$((y + 300))" key:ffbe || fail "could not press F1 through VNC"
  wait_for 15 overlay_shown || fail "F1 through VNC opened no overlay"
  wait_for 15 overlay_faded_in || fail "the overlay did not fade in"
  vnc_do "drag:$((x + 100)),$((y + 100)),$((x + 401)),$((y + 351))" || fail "could not drag through VNC"
  wait_for 15 region_framed || fail "the drag through VNC framed no region"
  wait_for 15 overlay_focused || fail "the overlay did not get the keyboard after the drag: $(focus_report)"
  DISPLAY=$display import -window root "$artifacts/headless-framed-through-vnc.png" 2>/dev/null
  vnc_do key:ff0d || fail "could not press Enter through VNC"
  wait_for 15 overlay_gone || fail "Enter through VNC left the overlay"
  wait_for 10 clipboard_bmp "$work/copied.bmp" || fail "no image on the clipboard after Enter"
  [ "$(identify -format '%wx%h' "$work/copied.bmp")" = "301x251" ] || fail "the copied image is not the framed 301x251"
  # And F1, a drag, Ctrl+S and Enter in the save dialog save it into the prefix's Pictures.
  vnc_do "point:$((x + 300)),$((y + 300))" key:ffbe && wait_for 15 overlay_shown || fail "no second overlay"
  wait_for 15 overlay_faded_in || fail "the second overlay did not fade in"
  vnc_do "drag:$((x + 100)),$((y + 100)),$((x + 401)),$((y + 351))" || fail "could not drag through VNC"
  wait_for 15 region_framed || fail "the second drag through VNC framed no region"
  wait_for 15 overlay_focused || fail "the second overlay did not get the keyboard after the drag: $(focus_report)"
  vnc_do key:ffe3+73 || fail "could not press Ctrl+S"
  wait_for 15 save_dialog_shown || fail "Ctrl+S through VNC showed no save dialog"
  wait_for 15 save_dialog_focused || fail "the save dialog did not get the keyboard"
  vnc_do key:ff0d || fail "could not press Enter in the save dialog"
  wait_for 15 eval "saved_png >/dev/null" || fail "nothing saved into Pictures"
  [ "$(identify -format '%wx%h' "$(saved_png)")" = "301x251" ] || fail "the saved image is not the framed 301x251"
  [ "$(readlink "$prefix/drive_c/users/$(id -un)/Desktop")" = "$work/home/Desktop" ] || fail "the prefix's Desktop is not the user's"
  [ "$(readlink "$prefix/drive_c/users/$(id -un)/Documents")" = "$work/home/Documents" ] || fail "the prefix's Documents are not the user's"

  local sockets
  sockets=$(listening_sockets)
  grep -qx "127.0.0.1:$vnc_port" <<<"$sockets" || fail "the VNC port is not among the run's sockets: $sockets"
  grep -qx "127.0.0.1:$web_port" <<<"$sockets" || fail "the web port is not among the run's sockets: $sockets"
  local outside
  outside=$(grep -vE '^127\.0\.0\.1:' <<<"$sockets")
  [ -z "$outside" ] || fail "listening beyond 127.0.0.1: $outside"

  # Ctrl+C ends everything run.sh started: its processes, its ports, its display, its prefix.
  local group
  group=$(run_processes | sort -u)
  local started=$run_pid
  # The display's server, by the pid its lock names: once it has gone, another run may take
  # the same number at once.
  local server
  server=$(tr -d ' \n' <"/tmp/.X${display#:}-lock")
  [ -n "$server" ] || fail "no lock for the display"
  stop_run
  # A wineserver told to end may take a moment to go.
  none_alive() {
    local pid
    for pid in $group; do kill -0 "$pid" 2>/dev/null && return 1; done
    return 0
  }
  wait_for 10 none_alive || fail "processes outlived Ctrl+C: $(for pid in $group; do cat /proc/$pid/comm 2>/dev/null; done)"
  pgrep -g "$started" >/dev/null && fail "run.sh's process group outlived Ctrl+C"
  # The ports are free for others at once (another run's VNC server may take the same one):
  # none may still be held by a program of this run, which all carry its folder.
  local listener
  for listener in $(ss -Hltnp | grep -E "127\.0\.0\.1:($vnc_port|$web_port) " | grep -oE 'pid=[0-9]+' | cut -c5-); do
    ! grep -qz "^HARNESS_DIR=$(dirname "$prefix")\$" "/proc/$listener/environ" 2>/dev/null ||
      fail "a port still listens after Ctrl+C: $(cat "/proc/$listener/comm" 2>/dev/null)"
  done
  ! kill -0 "$server" 2>/dev/null || fail "the display's server outlived Ctrl+C"
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X${display#:}-lock")" != "$server" ] || fail "the display outlived Ctrl+C"
  [ ! -e "$prefix" ] || fail "the prefix outlived Ctrl+C"
  # In the user's home: the saved screenshot in Pictures and the folders the prefix leads to,
  # no launcher, icon, log or file of Wine's or the window manager's.
  local left_in_home
  left_in_home=$(cd "$work/home" && find . -mindepth 1 | LC_ALL=C sort | paste -sd ' ')
  [[ "$left_in_home" =~ ^"./.config ./.config/user-dirs.dirs ./Bilder ./Bilder/Quillet_"[0-9_]+".png ./Desktop ./Documents"$ ]] \
    || fail "the run left in the user's home: $left_in_home"
  if [ -n "$outer_display" ]; then
    DISPLAY=$outer_display XAUTHORITY=$outer_auth xdpyinfo >/dev/null 2>&1 || fail "Ctrl+C ended another display"
  fi
  for pid in $outer_servers; do
    kill -0 "$pid" 2>/dev/null || fail "Ctrl+C ended another prefix's wineserver"
  done
  echo "PASS: browser desktop on ports $web_port (noVNC) and $vnc_port (VNC)"
}

demo() {
  set -m  # a process group of its own, so that a failing test can stop it as Ctrl+C would
  run_sh --demo >"$work/run.out" 2>"$work/run.err" &
  run_pid=$!
  set +m
  # Each step shows as it happens: the first while the rest is still to come.
  wait_for 300 grep -q '^demo: Quillet runs in the tray' "$work/run.out" || fail "the demo's first step did not show"
  ! grep -q '^demo: saved a' "$work/run.out" || fail "the demo's steps showed only once it had ended"
  local status=0
  wait "$run_pid" || status=$?
  run_pid=""
  if [ "$status" -ne 0 ]; then
    cp "$root/build/win/demo/quillet-demo-failure.png" "$artifacts/" 2>/dev/null
    fail "run.sh --demo failed"
  fi
  local png shot framed
  png=$(sed -n 's/^PNG: //p' "$work/run.out")
  shot=$(sed -n 's/^Overlay screenshot: //p' "$work/run.out")
  framed=$(sed -n 's/^Framed: \([0-9]* [0-9]* [0-9]* [0-9]*\) .*/\1/p' "$work/run.out")
  [ -f "$png" ] || fail "no PNG at '$png'"
  [ -f "$shot" ] || fail "no overlay screenshot at '$shot'"
  [ "$(identify -format '%wx%h' "$shot")" = "1920x1080" ] || fail "the overlay screenshot is not of the screen"
  [ -n "$framed" ] || fail "the demo printed no framed region"
  cp "$png" "$shot" "$artifacts/"
  # Decoded by ImageMagick, compared with the pattern the sample window paints and with the
  # annotations at the places the demo printed.
  convert "$png" -depth 8 "rgb:$work/demo.rgb" || fail "ImageMagick cannot decode $png"
  read -r left top width height <<<"$framed"
  [ "$(identify -format '%wx%h' "$png")" = "${width}x${height}" ] || fail "the PNG is not ${width}x${height}"
  python3 "$here/demo_check.py" "$work/demo.rgb" "$work/run.out" "$left" "$top" "$width" "$height" \
    || fail "the PNG is not the annotated sample"
  echo "PASS: demo saved $png"
}

case "${1:-}" in
  BrowserDesktop) browser_desktop ;;
  Demo) demo ;;
  *) echo "usage: $0 BrowserDesktop|Demo" >&2; exit 2 ;;
esac
