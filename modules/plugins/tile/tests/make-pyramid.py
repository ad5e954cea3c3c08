# A pyramid as gdal_retile.py makes it: a GeoTIFF in UTM 33N with 10 m
# pixels whose colour encodes the position (red the column, green the row,
# blue the block), retiled into levels of 64 x 64 tiles with a shapefile
# index each.  Usage: make-pyramid.py SIZE LEVELS OUT_DIR
import os
import subprocess
import sys

from osgeo import gdal, osr

size, levels, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
os.makedirs(out, exist_ok=True)
# Tiles are named after the source: src_<level>_<n>.tif.
os.makedirs(out.rstrip('/') + '.source', exist_ok=True)
source = os.path.join(out.rstrip('/') + '.source', 'src.tif')
ds = gdal.GetDriverByName('GTiff').Create(source, size, size, 3, gdal.GDT_Byte)
ds.SetGeoTransform((500000, 10, 0, 6000000, 0, -10))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
ds.SetProjection(srs.ExportToWkt())
row = bytearray(size)
for band, value in ((1, lambda x, y: x % 256), (2, lambda x, y: y % 256), (3, lambda x, y: (x // 256) * 64 + (y // 256) * 16)):
    b = ds.GetRasterBand(band)
    for y in range(size):
        for x in range(size):
            row[x] = value(x, y) & 255
        b.WriteRaster(0, y, size, 1, bytes(row))
ds = None
subprocess.check_call(['/usr/bin/python3', '/usr/bin/gdal_retile.py', '-q', '-levels', str(levels), '-ps', '64', '64',
                       '-tileIndex', 'idx.shp', '-targetDir', out, source])
print(source)
