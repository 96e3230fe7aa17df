#!/usr/bin/env bash
# Busway in the browser. Debian's Emscripten; every third-party library built
# from Debian's source packages at the versions pinned here, cached in
# build/web-deps (nothing downloads at build time but those sources).
#   bash tools/web.sh build          writes build/web/ (index.html, .js, .wasm, packed content)
#   bash tools/web.sh serve [PORT]   serves build/web/ on 127.0.0.1 (default port 8080;
#                                    BUSWAY_HOST=0.0.0.0 for a phone on the same network)
#   bash tools/web.sh test           the browser test in headless Chromium
#   bash tools/web.sh bench          frame rate against the desktop's, first-frame time
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
DEPS=$ROOT/build/web-deps
OUT=$ROOT/build/web
JOBS=${BUSWAY_JOBS:-6}

# Source package=version, one per library.
PINS=(libsdl2=2.26.5+dfsg-1 libsdl2-mixer=2.6.2+dfsg-2 bullet=3.24+dfsg-2
      sqlite3=3.40.1-2+deb12u2 imgui=1.86+ds-1 libstb=0.0~git20220908.8b5f1f3+ds-1)

emenv() {
  # Emscripten's optimiser needs Debian's acorn; its cache must be writable.
  export NODE_PATH=/usr/share/nodejs
  export EM_CACHE=$DEPS/emcache
  mkdir -p "$DEPS"
  if [ ! -d "$EM_CACHE" ]; then cp -r /usr/share/emscripten/cache "$EM_CACHE.tmp" && mv "$EM_CACHE.tmp" "$EM_CACHE"; fi
}

# Unpacks one pinned source package into $DEPS/src/NAME (once).
fetch() {
  local pin=$1 name=${1%%=*}
  [ -f "$DEPS/src/$name/.unpacked" ] && return 0
  mkdir -p "$DEPS/dl/$name" "$DEPS/src"
  if ! ls "$DEPS/dl/$name"/*.dsc >/dev/null 2>&1; then
    (cd "$DEPS/dl/$name" && apt-get source --download-only -qq "$pin" 2>&1 | grep -v 'unsandboxed' >&2 || true)
    if ! ls "$DEPS/dl/$name"/*.dsc >/dev/null 2>&1; then
      echo "web: cannot fetch the source package $pin (is a deb-src entry there? tools/install-deps.sh adds it)" >&2
      exit 1
    fi
  fi
  rm -rf "$DEPS/src/$name"
  dpkg-source --no-check -x "$DEPS"/dl/"$name"/*.dsc "$DEPS/src/$name" >/dev/null
  touch "$DEPS/src/$name/.unpacked"
}

# A CMake project of a source package, built and installed into the prefix.
cmake_dep() {
  local name=$1; shift
  [ -f "$DEPS/stamp/$name" ] && return 0
  echo "web: building $name" >&2
  emcmake cmake -S "$DEPS/src/$name" -B "$DEPS/obj/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/prefix" -DCMAKE_PREFIX_PATH="$DEPS/prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$DEPS/obj/$name" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/obj/$name" >/dev/null
  mkdir -p "$DEPS/stamp" && touch "$DEPS/stamp/$name"
}

deps() {
  emenv
  for p in "${PINS[@]}"; do fetch "$p"; done
  cmake_dep libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake_dep libsdl2-mixer -DSDL2_DIR="$DEPS/prefix/lib/cmake/SDL2" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_INSTALL=ON
  cmake_dep bullet -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
  sqlite_dep
  # The widget library and stb are built with the game (web/CMakeLists.txt); the
  # header-only libraries are the Debian packages the desktop build uses.
  mkdir -p "$DEPS/include"
  ln -sfn /usr/include/nlohmann "$DEPS/include/nlohmann"
  ln -sfn /usr/include/CLI "$DEPS/include/CLI"
  ln -sfn "$DEPS/src/libstb" "$DEPS/include/stb"
  ln -sfn /usr/include/tiny_gltf.h "$DEPS/include/tiny_gltf.h"
}

# SQLite's one-file form is generated from its source tree by its own build (native tools).
sqlite_dep() {
  [ -f "$DEPS/stamp/sqlite3" ] && return 0
  echo "web: building sqlite3" >&2
  local obj=$DEPS/obj/sqlite3
  mkdir -p "$obj" "$DEPS/prefix/lib" "$DEPS/prefix/include"
  (cd "$obj" && "$DEPS/src/sqlite3/configure" --disable-tcl >/dev/null && make -j "$JOBS" sqlite3.c >/dev/null)
  emcc -O2 -c "$obj/sqlite3.c" -o "$obj/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0
  emar rcs "$DEPS/prefix/lib/libsqlite3.a" "$obj/sqlite3.o"
  cp "$obj/sqlite3.h" "$DEPS/prefix/include/"
  mkdir -p "$DEPS/stamp" && touch "$DEPS/stamp/sqlite3"
}

build() {
  deps
  emcmake cmake -S web -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUSWAY_WEB_DEPS="$DEPS" \
    -DBUSWAY_WEB_OUT="$OUT" >/dev/null
  cmake --build build/web-obj -j "$JOBS"
}

serve() {
  local port=${1:-8080}
  [ -f "$OUT/index.html" ] || { echo "web: nothing built; run: bash tools/web.sh build" >&2; exit 1; }
  exec node "$ROOT/web/serve.mjs" "$OUT" "$port" "${BUSWAY_HOST:-127.0.0.1}"
}

# The test's driver for Chromium, from npm at the versions of web/package-lock.json.
NODE_DIR=$ROOT/build/web-node
node_modules() {
  if [ -d "$NODE_DIR/node_modules" ] && cmp -s web/package-lock.json "$NODE_DIR/package-lock.json"; then return 0; fi
  mkdir -p "$NODE_DIR"
  cp web/package.json web/package-lock.json "$NODE_DIR/"
  (cd "$NODE_DIR" && npm ci --cache "$NODE_DIR/npm-cache" --no-audit --no-fund --loglevel=error >&2)
}

# What a run needs, said before the browser starts rather than as a crash in it.
need() {
  [ -e "$1" ] || { echo "web.sh: $1 is missing: $2" >&2; exit 2; }
}

# The browser test; CHECK is the desktop build's screenshot checker.
browser_test() {
  local check=${1:-$ROOT/build/release/tests/window/window_check_png}
  need "$OUT/index.html" "run 'bash tools/web.sh build' first"
  need "$check" "build the desktop game's tests first (cmake --preset release && cmake --build --preset release), or give the path of window_check_png"
  node_modules
  node web/browser_test.mjs --build "$OUT" --modules "$NODE_DIR" --check "$check" --work "$ROOT/build/web-test"
}

# The budgets that take a clock: the level's frame rate in Chromium against the
# desktop bench (one run), and the first frame after the page load.
bench() {
  local desktop=${1:-$ROOT/build/release/busway}
  need "$OUT/index.html" "run 'bash tools/web.sh build' first"
  need "$desktop" "build the desktop game first (cmake --preset release && cmake --build --preset release), or give its path"
  node_modules
  node web/browser_test.mjs --build "$OUT" --modules "$NODE_DIR" --work "$ROOT/build/web-bench" \
    --bench 600 --desktop "$desktop"
}

case "${1:-}" in
  build) build ;;
  deps) deps ;;
  serve) shift; serve "$@" ;;
  test) shift; browser_test "$@" ;;
  bench) shift; bench "$@" ;;
  *) echo "usage: bash tools/web.sh build | serve [PORT] | test [CHECK_PNG] | bench [DESKTOP_BUSWAY]" >&2; exit 2 ;;
esac
