#!/usr/bin/env bash
# Installs the Debian packages Busway builds and tests with, only those missing.
set -eu
pkgs=(cmake ninja-build g++ pkg-config libsqlite3-dev nlohmann-json3-dev libcli11-dev
      libbullet-dev libsdl2-dev libsdl2-mixer-dev libimgui-dev libepoxy-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core fonts-droid-fallback fonts-lohit-deva
      xvfb xauth libgl1-mesa-dri libegl1-mesa imagemagick
      python3 libtinygltf-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "busway: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
