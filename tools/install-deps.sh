#!/usr/bin/env bash
# Installs the Debian packages Busway builds and tests with, only those missing.
set -eu
pkgs=(cmake ninja-build g++ pkg-config libsqlite3-dev nlohmann-json3-dev libcli11-dev
      libbullet-dev libsdl2-dev libsdl2-mixer-dev libimgui-dev libepoxy-dev libfribidi-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core fonts-droid-fallback fonts-lohit-deva
      xvfb xauth libgl1-mesa-dri libegl1-mesa imagemagick
      python3 libtinygltf-dev
      emscripten chromium dpkg-dev
      help2man file desktop-file-utils appstream hyperfine)
# The browser build compiles its libraries from Debian's source packages.
src=/etc/apt/sources.list.d/busway-src.sources
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && [ -f "$src" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  [ -f "$src" ] || echo "busway: no deb-src entry for the browser build's sources; run this script as root" >&2
  [ ${#missing[@]} -eq 0 ] || echo "busway: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ ! -f "$src" ]; then
  # The same archives as the binary entries, as sources; a list of its own
  # beside them, so an update never loses the binary indexes.
  sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' | grep -v '^#' > "$src.tmp"
  mv "$src.tmp" "$src"
fi
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
