# A browser's way onto the harness's private display, sourced by run.sh after harness_start:
# x11vnc serves the display and websockify serves the noVNC web client in front of it. Both
# listen on 127.0.0.1 only, on ports found free at start, and the VNC server asks for a
# password made for this run. vnc_stop ends only what vnc_start started.

vnc_log() { echo "[vnc] $*" >&2; }

# Eight letters and digits (a VNC password carries eight at most), none that read alike.
vnc_new_password() {
  python3 -c 'import secrets; a = "abcdefghijkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY346789"; print("".join(secrets.choice(a) for _ in range(8)))'
}

# A TCP port nothing listens on at 127.0.0.1 right now.
vnc_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

vnc_listening() {  # port
  [ -n "$(ss -Hltn "src 127.0.0.1:$1" 2>/dev/null)" ]
}

vnc_start_server() {
  local password_file="$HARNESS_DIR/vnc.pass"
  # Only this user may read the password; x11vnc deletes the file once it has read it ("rm:").
  (umask 077 && printf '%s\n' "$VNC_PASSWORD" >"$password_file")
  # -autoport probes for a free port itself and prints it as PORT=n: no race with other servers.
  x11vnc -display "$DISPLAY" -localhost -noipv6 -autoport 5900 -passwdfile "rm:$password_file" \
    -forever -shared -noxdamage -nolookup -norc -quiet >"$HARNESS_DIR/x11vnc.out" 2>"$HARNESS_DIR/x11vnc.log" &
  VNC_X11VNC_PID=$!
  harness_wait_for 20 grep -qs '^PORT=' "$HARNESS_DIR/x11vnc.out" || { vnc_log "x11vnc did not start"; return 1; }
  VNC_PORT=$(sed -n 's/^PORT=//p' "$HARNESS_DIR/x11vnc.out" | head -n 1)
  rm -f "$password_file"
}

vnc_start_web() {
  local attempt port
  for attempt in 1 2 3; do
    port=$(vnc_free_port)
    websockify --web /usr/share/novnc "127.0.0.1:$port" "127.0.0.1:$VNC_PORT" \
      >"$HARNESS_DIR/websockify.log" 2>&1 &
    VNC_WEBSOCKIFY_PID=$!
    # Another program may have taken the port in the meantime: then websockify ends, try again.
    if harness_wait_for 10 vnc_listening "$port" && kill -0 "$VNC_WEBSOCKIFY_PID" 2>/dev/null; then
      VNC_WEB_PORT=$port
      return 0
    fi
    kill "$VNC_WEBSOCKIFY_PID" 2>/dev/null || true
    wait "$VNC_WEBSOCKIFY_PID" 2>/dev/null || true
  done
  VNC_WEBSOCKIFY_PID=""
  vnc_log "websockify did not start"
  return 1
}

vnc_start() {
  VNC_PASSWORD=$(vnc_new_password)
  vnc_start_server && vnc_start_web
}

vnc_stop() {
  local pid
  for pid in ${VNC_WEBSOCKIFY_PID:-} ${VNC_X11VNC_PID:-}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${VNC_WEBSOCKIFY_PID:-} ${VNC_X11VNC_PID:-}; do
    wait "$pid" 2>/dev/null || true
  done
  VNC_WEBSOCKIFY_PID="" VNC_X11VNC_PID="" VNC_PASSWORD=""
}
