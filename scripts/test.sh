#!/usr/bin/env bash
# Fresh Debian 12 to green tests: installs the packages, builds, runs ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${NORVIA_BUILD_DIR:-$root/build}
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${NORVIA_JOBS:-$(nproc)}" --timeout 600
