#!/usr/bin/env bash
# Makes DIR/retile-20000.tif (default DIR: ./bench-data): a 20,000 x 20,000
# one-band Byte GeoTIFF in WGS 84, the polygons burnt with their number.
# The polygons are countries.tab of bench/make-data.sh when DIR holds it,
# else 250 seeded star-shaped polygons written by ogr2ogr from a CSV.
# Needs gdal-bin and python3. Idempotent: an existing raster is kept.
set -euo pipefail
dir=${1:-bench-data}
mkdir -p "$dir"
cd "$dir"
[ -f retile-20000.tif ] && exit 0
if [ -f countries.tab ]; then
  polygons=countries.tab
  burn=(-burn 200)
else
  polygons=retile-polygons.gpkg
  if [ ! -f "$polygons" ]; then
    python3 - <<'PY'
import math, random
random.seed(11)
with open('retile-polygons.csv', 'w') as f:
    f.write('id,WKT\n')
    for i in range(250):
        cx, cy = random.uniform(-170, 170), random.uniform(-80, 80)
        r = random.uniform(1, 12)
        n = random.randint(20, 400)
        ring = []
        for k in range(n):
            a = 2 * math.pi * k / n
            d = r * random.uniform(0.4, 1.0)
            ring.append(f'{max(-180, min(180, cx + d * math.cos(a))):.6f} {max(-90, min(90, cy + d * math.sin(a))):.6f}')
        ring.append(ring[0])
        f.write(f'{i + 1},"POLYGON (({", ".join(ring)}))"\n')
PY
    ogr2ogr -f GPKG "$polygons" retile-polygons.csv -a_srs EPSG:4326 -nln polygons -oo KEEP_GEOM_COLUMNS=NO
    rm -f retile-polygons.csv
  fi
  burn=(-a id)
fi
gdal_rasterize -q "${burn[@]}" -ot Byte -ts 20000 20000 -te -180 -90 180 90 -a_srs EPSG:4326 \
  -co TILED=NO "$polygons" retile-20000.tif
