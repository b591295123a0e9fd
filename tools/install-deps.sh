#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Talvenor need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev zlib1g-dev
  emscripten nodejs
  xvfb xauth x11-utils libx11-dev libxtst-dev webkit2gtk-driver
  chromium fonts-dejavu-core fonts-noto-color-emoji fonts-inter
  librsvg2-bin appstream appstream-util desktop-file-utils dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
