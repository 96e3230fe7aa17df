#!/usr/bin/env bash
# Builds everything (release, with the sanitized unit tests) and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
