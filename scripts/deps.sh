#!/usr/bin/env bash
# Installs, with apt-get, whatever Quillet's build and tests need and the machine lacks.
set -euo pipefail

packages=(
  cmake make g++ python3 pkg-config
  g++-mingw-w64-x86-64 libz-mingw-w64-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  wine wine64 xvfb openbox x11-xserver-utils x11-utils xdotool xclip
  imagemagick libpng-dev libpng-tools libgif-dev giflib-tools ffmpeg
  fonts-noto-cjk python3-fonttools openssl
  # The private display's cookie, and the browser desktop of a run without a display
  # (VNC server, noVNC web client).
  xauth x11vnc novnc websockify
  # The fuzz targets: clang with libFuzzer and its sanitizer runtimes.
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
