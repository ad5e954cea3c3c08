"""`for f in t.items(): f["value"]` over points.tab (value a float) and over
a copy whose value is Decimal (12, 3) (written by ogr2ogr from a CSV with a
.csvt), beside `for f in layer: f["value"]` of osgeo.ogr in the same
interpreter. Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/decimal_items.py

DIR is what ../shared/bench/make-data.sh wrote; the copy is made once as
points-decimal.tab beside it. Prints per file and reader the features read,
the time per feature and the kind of value read."""

import os
import subprocess
import sys
import tempfile
import time


def decimal_copy(data):
    """points.tab with value as Decimal (12, 3): through a CSV whose .csvt types the columns."""
    target = os.path.join(data, "points-decimal.tab")
    if os.path.exists(target):
        return target
    folder = tempfile.mkdtemp()
    csv = os.path.join(folder, "points.csv")
    subprocess.run(["ogr2ogr", "-f", "CSV", csv, os.path.join(data, "points.tab"), "-select", "id,name,value,x,y"],
                   check=True)
    with open(os.path.join(folder, "points.csvt"), "w") as types:
        types.write("Integer,String(254),Real(12.3),Real,Real\n")
    subprocess.run(["ogr2ogr", "-f", "MapInfo File", "-a_srs", "EPSG:4326", "-oo", "X_POSSIBLE_NAMES=x",
                    "-oo", "Y_POSSIBLE_NAMES=y", "-nln", "points-decimal", target, csv], check=True)
    return target


def timed(values):
    start = time.perf_counter()
    count, kind = 0, None
    for value in values:
        count += 1
        kind = kind or type(value).__name__
    return count, time.perf_counter() - start, kind


def main():
    data = os.environ.get("NORVIA_BENCH_DATA")
    if not data or not os.path.exists(os.path.join(data, "points.tab")):
        print("points.tab not found: set NORVIA_BENCH_DATA to the folder make-data.sh wrote", file=sys.stderr)
        return 2
    import vantro
    from osgeo import ogr
    from vantro import qel_core_core, qel_gui
    ogr.UseExceptions()
    gui = qel_gui.ShadowGui.create()
    gui.initialize()
    io = qel_core_core.ShadowIO(vantro.core())
    io.setDefaultCatalog(gui.catalog())
    for path in (os.path.join(data, "points.tab"), decimal_copy(data)):
        table = io.openfile(path)
        dataset = ogr.Open(path)
        layer = dataset.GetLayer(0)
        readers = (("vantro", lambda: (f["value"] for f in table.items())),
                   ("osgeo.ogr", lambda: (f["value"] for f in layer)))
        for name, values in readers:
            count, seconds, kind = timed(values())
            print("%-18s %-9s %8d features %7.3f us/feature  value %s"
                  % (os.path.basename(path), name, count, 1e6 * seconds / max(count, 1), kind))
        dataset = None
        gui.catalog().remove(table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
