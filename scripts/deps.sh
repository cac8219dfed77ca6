#!/usr/bin/env bash
# Installs the Debian packages the build needs; quick when they are all present.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      libsdl2-dev libepoxy-dev libfreetype-dev fonts-dejavu-core
      libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
      libmpg123-dev libopenal-dev libmp3lame-dev zlib1g-dev liblz4-dev
      libgl1-mesa-dri libegl-mesa0)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
