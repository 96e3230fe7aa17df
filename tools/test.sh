#!/usr/bin/env bash
# Builds everything (release, with the sanitized unit tests, and the browser
# build) and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
# The browser build and its test in headless Chromium.
bash tools/web.sh build
bash tools/web.sh test
