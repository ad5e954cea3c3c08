#!/usr/bin/env bash
# Fresh Debian 12 to a running program: installs the packages, builds
# everything and runs what programs exist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${NORVIA_BUILD_DIR:-$root/build}
if [ -x "$build/bin/Dunmore" ]; then
  "$build/bin/Dunmore" text "$root/../shared/testdata/tab" "$@"
else
  echo "Built. Programs in $build/bin:"
  find "$build/bin" -maxdepth 1 -type f -executable ! -name '*_tests' -printf '  %f\n' | sort
fi
