#!/usr/bin/env bash
# Fresh Debian 12 to the running program: installs the packages, builds
# everything, copies the spatial sample tables into build/samples and starts
# Norvia.GIS on them and on any further arguments (the first opens a map
# window, each further one asks where it goes).
#
# Without a display (DISPLAY unset) the program runs under xvfb-run on one
# table, so that no question waits; once two screen grabs in a row agree and
# differ from the empty screen, the grab is left in build/screenshot.png, the
# program is closed as its close button closes it, and its exit code printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${NORVIA_BUILD_DIR:-$root/build}
program=$build/bin/Norvia.GIS
samples=$build/samples
# The shared folder beside the clone, or where NORVIA_SHARED_DIR says.
testdata=${NORVIA_SHARED_DIR:-$root/../shared}/testdata/tab

# A TAB table with the files of its set that exist.
copy_set() {
  local dir=$1 base=$2 suffix
  for suffix in tab dat map id ind; do
    if [ -e "$dir/$base.$suffix" ]; then
      cp "$dir/$base.$suffix" "$samples/"
    fi
  done
}

rm -rf "$samples"
mkdir -p "$samples"
tables=()
for base in all_geoms polygon_without_index first_table; do
  if [ ! -e "$testdata/$base.tab" ]; then
    echo "Missing sample table: $testdata/$base.tab" >&2
    exit 1
  fi
  copy_set "$testdata" "$base"
  tables+=("$samples/$base.tab")
done
if [ -n "${NORVIA_BENCH_DATA:-}" ]; then
  for base in countries points; do
    if [ -e "$NORVIA_BENCH_DATA/$base.tab" ]; then
      copy_set "$NORVIA_BENCH_DATA" "$base"
      tables+=("$samples/$base.tab")
    fi
  done
fi
chmod u+w "$samples"/*

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "${tables[@]}" "$@"
fi

one=$samples/polygon_without_index.tab
if [ -e "$samples/countries.tab" ]; then
  one=$samples/countries.tab
fi
screenshot=$build/screenshot.png
# The program's own settings for this run: no earlier version to offer, no
# last session to reopen.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export root build program one screenshot home
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  set -u
  export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
  import -window root "$home/empty.png"
  "$program" "$one" &
  pid=$!
  # Up to three minutes for two equal grabs that differ from the empty screen.
  previous=
  settled=
  for i in $(seq 1 180); do
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    import -window root "$home/grab-$i.png" 2>/dev/null || continue
    if [ -n "$previous" ] \
      && [ "$(compare -metric AE "$previous" "$home/grab-$i.png" null: 2>&1)" = 0 ] \
      && [ "$(compare -metric AE "$home/empty.png" "$home/grab-$i.png" null: 2>&1)" != 0 ]; then
      settled=$home/grab-$i.png
      break
    fi
    previous=$home/grab-$i.png
  done
  if [ -n "$settled" ]; then
    cp "$settled" "$screenshot"
    echo "Screenshot: $screenshot"
  else
    echo "The screen did not settle; no screenshot" >&2
  fi
  # The title follows the interface language.
  for window in $(xdotool search --onlyvisible --name "^(ГИС Норвия|Norvia GIS)\$" 2>/dev/null); do
    "$build/bin/norvia-close-window" "$window"
  done
  for i in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "Norvia.GIS did not close; stopping it" >&2
    kill "$pid"
  fi
  wait "$pid"
  echo "Norvia.GIS exit code: $?"
'
