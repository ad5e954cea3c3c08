# The benchmark's pyramid: a 16384 x 16384 deflate-compressed GeoTIFF in
# UTM 33N with 10 m pixels whose colour encodes the position, retiled by
# gdal_retile.py into ten levels of 256 x 256 tiles; beside it a VRT of each
# level, a copy of the source with overviews, and the root index with a
# .qix.  Usage: make-data.py OUT_DIR
import glob
import os
import shutil
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

out = sys.argv[1]
side = 16384
os.makedirs(os.path.join(out, 'source'), exist_ok=True)
source = os.path.join(out, 'source', 'src.tif')
ds = gdal.GetDriverByName('GTiff').Create(source, side, side, 3, gdal.GDT_Byte,
                                          ['COMPRESS=DEFLATE', 'TILED=YES'])
ds.SetGeoTransform((500000, 10, 0, 6200000, 0, -10))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
ds.SetProjection(srs.ExportToWkt())
x = np.arange(side, dtype=np.int64)
rows = 512
for y0 in range(0, side, rows):
    y = np.arange(y0, y0 + rows, dtype=np.int64)[:, None]
    ds.GetRasterBand(1).WriteArray(np.broadcast_to(x % 256, (rows, side)).astype(np.uint8), 0, y0)
    ds.GetRasterBand(2).WriteArray(np.broadcast_to(y % 256, (rows, side)).astype(np.uint8), 0, y0)
    ds.GetRasterBand(3).WriteArray(((x // 256) * 4 + (y // 256) * 16 & 255).astype(np.uint8), 0, y0)
ds = None

pyramid = os.path.join(out, 'pyramid')
os.makedirs(pyramid, exist_ok=True)
subprocess.check_call(['/usr/bin/python3', '/usr/bin/gdal_retile.py', '-q', '-levels', '9', '-ps', '256', '256',
                       '-tileIndex', 'idx.shp', '-targetDir', pyramid, source])
for level in [pyramid] + sorted(glob.glob(os.path.join(pyramid, '*', ''))):
    tiles = sorted(glob.glob(os.path.join(level, '*.tif')))
    gdal.BuildVRT(os.path.join(level, 'level.vrt'), tiles)

overviews = os.path.join(out, 'source', 'src-overviews.tif')
shutil.copy(source, overviews)
subprocess.check_call(['gdaladdo', '-q', '--config', 'COMPRESS_OVERVIEW', 'DEFLATE', '-r', 'nearest', overviews,
                       '2', '4', '8', '16', '32', '64', '128', '256', '512'])

indexed = os.path.join(out, 'index-qix')
os.makedirs(indexed, exist_ok=True)
for file in glob.glob(os.path.join(pyramid, 'idx.*')):
    shutil.copy(file, indexed)
subprocess.check_call(['ogrinfo', '-q', '-sql', 'CREATE SPATIAL INDEX ON idx', os.path.join(indexed, 'idx.shp')])
open(os.path.join(out, '.complete'), 'w').close()
