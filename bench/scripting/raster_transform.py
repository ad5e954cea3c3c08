"""RasterFacade.transform of a 4096 x 4096 GeoTIFF by 10 control points
(polynomial 1, bilinear) beside gdalwarp with the same points and options on
the same file: wall time and peak memory of each, each in a process of its
own, interleaved. Run by hand:

    PYTHONPATH=build/python /usr/bin/python3 bench/scripting/raster_transform.py [pairs]

The process of ours includes starting the framework and loading its plug-ins."""

import os
import subprocess
import sys
import tempfile
import time

PIXELS = [(0, 0), (4095, 0), (0, 4095), (4095, 4095), (2048, 2048), (640, 3000), (3500, 500), (1200, 300),
          (2900, 3700), (300, 1300)]


def map_of(x, y):
    return (30 + x * 1e-4 + y * 2e-5, 60 - y * 1e-4 + x * 1e-5)


OURS = """
import os, sys
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
import vantro
from vantro import qel_core_dp, qel_gui
gui = qel_gui.ShadowGui.create()
gui.initialize()
points = [qel_core_dp.PointBinding(p, m) for p, m in %r]
qel_core_dp.RasterFacade.transform(sys.argv[1], sys.argv[2], points, vantro.orvex_factory().fromEpsg(4326),
                                   1, 1, "GTiff", "")
"""


def timed(command):
    """Wall seconds and peak resident MiB of one process, by /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, check=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds, kib = result.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kib) / 1024


def main():
    from osgeo import gdal

    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    folder = tempfile.mkdtemp(prefix="raster-transform-")
    source = os.path.join(folder, "big.tif")
    ds = gdal.GetDriverByName("GTiff").Create(source, 4096, 4096, 3, gdal.GDT_Byte)
    for band in range(1, 4):
        ds.GetRasterBand(band).Fill(band * 60)
    ds = None
    points = [(p, map_of(*p)) for p in PIXELS]
    vrt = os.path.join(folder, "gcps.vrt")
    translate = ["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:4326"]
    for p, m in points:
        translate += ["-gcp", repr(float(p[0])), repr(float(p[1])), repr(m[0]), repr(m[1])]
    subprocess.run(translate + [source, vrt], check=True)
    script = os.path.join(folder, "ours.py")
    with open(script, "w") as file:
        file.write(OURS % points)
    runs = {"RasterFacade.transform": [], "gdalwarp": []}
    for i in range(pairs):
        for side in (("ours", "theirs") if i % 2 == 0 else ("theirs", "ours")):
            output = os.path.join(folder, "out%d-%s.tif" % (i, side))
            if side == "ours":
                runs["RasterFacade.transform"].append(timed([sys.executable, script, source, output]))
            else:
                runs["gdalwarp"].append(timed(["gdalwarp", "-q", "-order", "1", "-r", "bilinear", vrt, output]))
    for name, results in runs.items():
        seconds = sorted(r[0] for r in results)[len(results) // 2]
        peak = max(r[1] for r in results)
        print("%-24s %.2f s (median of %d), peak %.0f MiB" % (name, seconds, len(results), peak))


if __name__ == "__main__":
    main()
