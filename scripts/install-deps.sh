#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build needs and is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libbullet-dev libpugixml-dev
  clang libclang-rt-14-dev
  # Only the fill-rate benchmark uses it, to draw the same frames through Mesa's llvmpipe.
  libosmesa6-dev
  # The desktop window (VQ_WINDOW=1), and the X server, key presses and screenshots its test uses.
  libsdl2-dev xvfb xdotool x11-apps
  dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Lua 5.1 is built from Debian's source package with single-precision numbers (Debian's binary
# packages use doubles); the source is unpacked once into .deps/lua5.1.
bash "$(dirname "$0")/fetch-lua.sh"
