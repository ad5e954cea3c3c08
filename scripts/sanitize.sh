#!/usr/bin/env bash
# Builds the program and its tests with a sanitizer into build-<kind>/ (or
# $NORVIA_BUILD_DIR) and runs the suite there, start tests included:
#
#   bash scripts/sanitize.sh address|thread [ctest arguments, e.g. -R Ogr]
#
# NORVIA_SANITIZE_TARGETS names the targets to build (default: all). Every
# process the tests start, the started program too, writes its reports into
# <build>/sanitizer-reports; the run fails when any report is there, listing
# them, or when a test fails. Suppressions: scripts/sanitize/*.supp, for
# Debian's libraries only, each with its reason.
set -euo pipefail
kind=${1:-}
case "$kind" in
  address|thread) shift ;;
  *) echo "usage: $0 address|thread [ctest arguments]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVIA_BUILD_DIR:-$root/build-$kind}
jobs=${NORVIA_JOBS:-$(nproc)}
bash "$root/scripts/install-deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVIA_SANITIZE="$kind" \
    -DNORVIA_BUILD_BENCH=OFF
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" ${NORVIA_SANITIZE_TARGETS:+--target $NORVIA_SANITIZE_TARGETS}

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
supp=$root/scripts/sanitize
# A report is a failure of its test and a file of its own; the process goes
# on where the sanitizer allows it, so one fault does not hide the next.
# Full stacks on allocation, so that a leak through Debian's libraries names them.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:halt_on_error=1:exitcode=66:log_path=$reports/address"
export LSAN_OPTIONS="suppressions=$supp/leak.supp:print_suppressions=0:exitcode=66"
export TSAN_OPTIONS="suppressions=$supp/thread.supp:print_suppressions=0:halt_on_error=0:exitcode=66:log_path=$reports/thread:second_deadlock_stack=1"
cd "$build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 3600 "$@" || status=$?
found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  echo "Sanitizer reports:" >&2
  for report in $found; do
    echo "== $report" >&2
    head -40 "$report" >&2
  done
  exit 1
fi
exit "$status"
