#!/usr/bin/env bash
# Fresh Debian 12 to green tests: installs the packages, builds, runs ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${NORVIA_BUILD_DIR:-$root/build}
cd "$build"
# The tests that start the program (their names end in "Start") run after the
# others and fewer at once: each brings up its own display and a whole program.
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${NORVIA_JOBS:-$(nproc)}" --timeout 600 -E 'Start\.' || status=$?
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${NORVIA_START_JOBS:-4}" --timeout 600 -R 'Start\.' || status=$?
exit "$status"
