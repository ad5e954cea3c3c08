#!/usr/bin/env bash
# Fresh Debian 12 to a running program: installs the packages, builds
# everything and runs Dunmore, the MAP-file statistics program, over copies
# of the sample MAP files (it writes its pictures beside the files it reads).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${NORVIA_BUILD_DIR:-$root/build}
samples=$build/samples
rm -rf "$samples"
mkdir -p "$samples"
cp "$root"/../shared/testdata/tab/*.map "$root"/../shared/testdata/tab/*.id "$samples"/
chmod u+w "$samples"/*
"$build/bin/Dunmore" text "$samples" "$@"
