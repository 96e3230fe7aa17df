#!/usr/bin/env bash
# Builds everything (release, with sanitized copies: the unit tests and the scenario
# scripts under ASan+UBSan, the threaded tests under TSan; and the browser build)
# and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
# The browser build and its test in headless Chromium.
bash tools/web.sh build
bash tools/web.sh test
