#!/bin/bash
# Installs the Debian packages the program, its build and its tests need.
# Runs as root on Debian bookworm; installs only what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-image-formats-plugins
  libgl-dev libfontconfig-dev libpng-dev libcurl4-openssl-dev libfluidsynth-dev timgm6mb-soundfont libsndfile1-dev libpulse-dev
  fonts-liberation fonts-dejavu-core
  clang clang-14 libclang-rt-14-dev
  xvfb xdotool x11-apps x11-utils imagemagick python3 python3-pyftpdlib python3-numpy iproute2 util-linux procps gdb
  pulseaudio pulseaudio-utils xclip
  weston xwayland qt6-wayland
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
