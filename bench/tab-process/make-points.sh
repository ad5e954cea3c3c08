#!/usr/bin/env bash
# points-N.tab in DIR: N seeded random points with the attributes of
# make-data.sh's points.tab (the same generator, given a row count), written by GDAL.
#   make-points.sh DIR N...   e.g. make-points.sh "$NORVIA_BENCH_DATA" 100000 4000000
# Needs gdal-bin and python3. Existing outputs are kept.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
cd "$dir"
for rows in "$@"; do
  [ -f "points-$rows.tab" ] && continue
  python3 - "$rows" <<'PY'
import random, sys
rows = int(sys.argv[1])
random.seed(7)
with open('points-gen.csv', 'w') as f:
    f.write('id,name,value,x,y\n')
    for i in range(rows):
        f.write(f'{i},name_{i%977},{random.random()*1000:.3f},{random.uniform(20,60):.6f},{random.uniform(40,70):.6f}\n')
PY
  ogr2ogr -f "MapInfo File" "points-$rows.tab" points-gen.csv -nln "points-$rows" -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y \
    -oo AUTODETECT_TYPE=YES -a_srs EPSG:4326
  rm -f points-gen.csv
done
