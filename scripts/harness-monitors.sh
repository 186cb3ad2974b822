# Several monitors for the Wine harness (sourced by harness.sh), when QUILLET_MONITORS names a
# layout: "WxH+X+Y" per monitor with its Windows-side position, "*" after the primary, e.g.
#   QUILLET_MONITORS="1920x1080+0+0* 2560x1440-2560-360 1280x1024+0-1024"
# One Xvfb screen the size of the whole layout (kept from resetting when a client leaves, or
# the monitors would go with it) carries one RandR monitor per entry; Wine's X11 driver takes
# them from the Xinerama view the server makes of those monitors once "UseXRandR" is "N" (its
# XRandR path sees only the one output of Xvfb), read when the wineserver starts.
#
# "Managed" = "N": Wine hands a window over the whole virtual screen to the window manager as a
# full-screen one, and openbox confines it to one monitor (the others stay black in a screen
# grab; an openbox rule for its size and position did not change that). Unmanaged, every Wine
# window is an override-redirect window placed exactly where the program puts it, and the overlay
# covers every monitor. The price: Wine raises a window it shows but never restacks it below
# the top-most ones, so a window shown after a top-most window (a pin, a pill) covers it on the
# X screen although the Win32 z-order is right. Scenarios in this layout show their own windows
# first. openbox keeps running for other programs' windows.

# Checks the layout and works out the X screen; no-op without a layout.
harness_plan_monitors() {
  [ -n "${QUILLET_MONITORS:-}" ] || return 0
  local plan
  plan=$(python3 - "$QUILLET_MONITORS" <<'PY'
import re, sys
mons = []
for i, item in enumerate(sys.argv[1].split()):
    m = re.fullmatch(r"(\d+)x(\d+)([+-]\d+)([+-]\d+)(\*?)", item)
    if not m:
        sys.exit("bad monitor %r (want WxH+X+Y, * after the primary)" % item)
    w, h, x, y = (int(v) for v in m.groups()[:4])
    mons.append((w, h, x, y, m.group(5) == "*"))
if sum(p for *_, p in mons) != 1:
    sys.exit("exactly one monitor is the primary (*)")
left = min(x for w, h, x, y, p in mons); top = min(y for w, h, x, y, p in mons)
right = max(x + w for w, h, x, y, p in mons); bottom = max(y + h for w, h, x, y, p in mons)
print("%dx%dx24" % (right - left, bottom - top))
# The primary first: the first monitor takes over the server's own "screen" monitor.
for n, (w, h, x, y, p) in enumerate(sorted(mons, key=lambda m: not m[4])):
    name = "*P" if p else "M%d" % n
    print("%s %d/%dx%d/%d+%d+%d" % (name, w, w * 254 // 960, h, h * 254 // 960, x - left, y - top))
PY
  ) || { harness_log "QUILLET_MONITORS: cannot use '$QUILLET_MONITORS'"; return 1; }
  HARNESS_SCREEN=$(head -n 1 <<<"$plan")
  HARNESS_XVFB_ARGS="-noreset"
  mapfile -t HARNESS_MONITOR_ARGS < <(tail -n +2 <<<"$plan")
}

harness_monitor_settings() {
  local reg="$HARNESS_DIR/monitors.reg"
  cat >"$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"UseXRandR"="N"
"Managed"="N"
REG
  harness_wine regedit /S "$reg" </dev/null >"$HARNESS_DIR/regedit-monitors.log" 2>&1
}

# Defines the monitors on the running display and restarts the wineserver so Wine sees them.
harness_start_monitors() {
  [ -n "${QUILLET_MONITORS:-}" ] || return 0
  local line name geometry first=screen
  for line in "${HARNESS_MONITOR_ARGS[@]}"; do
    read -r name geometry <<<"$line"  # "*P 1920/508x1080/285+2560+1024"
    xrandr --setmonitor "$name" "$geometry" "$first" >>"$HARNESS_DIR/xrandr.log" 2>&1 ||
      { harness_log "xrandr --setmonitor $name failed"; return 1; }
    first=none
  done
  harness_monitor_settings
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine's start-up again (services and the desktop process), as after the prefix was made: the
  # first test then does not race the desktop's start (a window made at that moment can fail).
  harness_wine wineboot </dev/null >>"$HARNESS_DIR/wineboot.log" 2>&1
  xrandr --listmonitors >>"$HARNESS_DIR/xrandr.log" 2>&1
  harness_log "monitors $QUILLET_MONITORS on $HARNESS_SCREEN"
}
