"""Geometry work of a script through vantro beside shapely and osgeo.ogr in
the same interpreter (/usr/bin/python3), over the countries of
countries.tab and 10^5 points of points.tab: the WKB round trip, intersects
with a probe area, buffer and area. Each library runs in a process of its
own, so the peak memory is its own. GEOS buffers a country in seconds, so the buffer step takes the first
BUFFERED countries only (all the points). Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/geometry_vs_shapely.py

DIR is what ../shared/bench/make-data.sh wrote. Prints, per data set and
library, the seconds of each step and the process's peak resident memory."""

import json
import os
import resource
import subprocess
import sys
import time

POINTS = 100000
BUFFERED = 10


def wkbs(path, limit):
    from osgeo import ogr
    ogr.UseExceptions()
    source = ogr.Open(path)
    layer = source.GetLayer(0)
    result = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        if geometry is not None:
            result.append(bytes(geometry.ExportToIsoWkb()))
        if len(result) == limit:
            break
    extent = layer.GetExtent()
    return result, extent


def probe_wkt(extent):
    minx, maxx, miny, maxy = extent
    cx, cy, w, h = (minx + maxx) / 2, (miny + maxy) / 2, (maxx - minx) / 4, (maxy - miny) / 4
    return "POLYGON ((%r %r, %r %r, %r %r, %r %r, %r %r))" % (cx - w, cy - h, cx + w, cy - h, cx + w, cy + h,
                                                            cx - w, cy + h, cx - w, cy - h)


def library(name):
    """(from_wkb, to_wkb, from_wkt, intersects, buffer, area) of one library."""
    if name == "vantro":
        from vantro import qel_core_geometry, qel_gui
        gui = qel_gui.ShadowGui.create()
        gui.initialize()
        library.keep = gui
        G = qel_core_geometry.ShadowGeometry
        return (G.from_wkb, lambda g: g.to_wkb(), G.from_wkt, lambda a, b: a.intersects(b),
                lambda g, d: G.buffer(g, d), lambda g: g.area())
    if name == "shapely":
        import shapely.wkb
        import shapely.wkt
        return (shapely.wkb.loads, lambda g: g.wkb, shapely.wkt.loads, lambda a, b: a.intersects(b),
                lambda g, d: g.buffer(d, 16), lambda g: g.area)
    from osgeo import ogr
    ogr.UseExceptions()
    return (ogr.CreateGeometryFromWkb, lambda g: g.ExportToIsoWkb(), ogr.CreateGeometryFromWkt,
            lambda a, b: a.Intersects(b), lambda g, d: g.Buffer(d, 16), lambda g: g.GetArea())


def child(name, path, limit, distance, buffered):
    blobs, extent = wkbs(path, limit)
    from_wkb, to_wkb, from_wkt, intersects, buffer, area = library(name)
    timings = {}
    start = time.perf_counter()
    shapes = [from_wkb(blob) for blob in blobs]
    for shape in shapes:
        to_wkb(shape)
    timings["wkb round trip"] = time.perf_counter() - start
    probe = from_wkt(probe_wkt(extent))
    start = time.perf_counter()
    hits = sum(1 for shape in shapes if intersects(shape, probe))
    timings["intersects"] = time.perf_counter() - start
    start = time.perf_counter()
    for shape in shapes[:buffered]:
        buffer(shape, distance)
    timings["buffer"] = time.perf_counter() - start
    start = time.perf_counter()
    total = sum(area(shape) for shape in shapes)
    timings["area"] = time.perf_counter() - start
    print(json.dumps({"count": len(shapes), "hits": hits, "area": total, "timings": timings,
                      "peak_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))


def main():
    if len(sys.argv) == 6:
        child(sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]))
        return 0
    data = os.environ.get("NORVIA_BENCH_DATA")
    sets = [("countries.tab", 0, 0.1, BUFFERED), ("points.tab", POINTS, 0.01, POINTS)]
    if not data or not all(os.path.exists(os.path.join(data, name)) for name, _, _, _ in sets):
        print("countries.tab and points.tab not found: set NORVIA_BENCH_DATA to the folder make-data.sh wrote",
              file=sys.stderr)
        return 2
    for name, limit, distance, buffered in sets:
        print(name, "(buffers: %d)" % buffered, flush=True)
        for lib in ("vantro", "shapely", "ogr"):
            out = subprocess.run([sys.executable, __file__, lib, os.path.join(data, name), str(limit), str(distance),
                                  str(buffered)], check=True, capture_output=True, text=True)
            r = json.loads(out.stdout.strip().splitlines()[-1])
            steps = "  ".join("%s %.3f s" % (step, seconds) for step, seconds in r["timings"].items())
            print("  %-8s %7d shapes  %s  peak %.0f MiB  (hits %d, area %.6g)"
                  % (lib, r["count"], steps, r["peak_kib"] / 1024, r["hits"], r["area"]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
