#!/usr/bin/env bash
# Builds the game and starts it: in a window when there is a display, else the
# headless runner plays the whole game on autoplay and prints its event trace.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target busway
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/busway "$@"
fi
exec build/release/busway sim --autoplay --ad-auto-close 1 --data-dir "${TMPDIR:-/tmp}/busway-demo-$$" "$@"
