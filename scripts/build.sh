#!/usr/bin/env bash
# Configures and builds everything into build/ (or $NORVIA_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVIA_BUILD_DIR:-$root/build}
jobs=${NORVIA_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
if [ ! -f "$build/build.ninja" ]; then
  # No debug information by default: with it the tree takes over 6 GB.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${NORVIA_BUILD_TYPE:-Release}" "$@"
fi
cmake --build "$build" -j "$jobs"
