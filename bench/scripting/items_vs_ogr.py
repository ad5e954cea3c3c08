"""points.tab read by a script through vantro (items() and ten itemsInMbr
windows) beside osgeo.ogr (the whole layer and SetSpatialFilterRect over
the same windows), each in a process of its own so the peak memory is its
own. Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/items_vs_ogr.py

DIR is what ../shared/bench/make-data.sh wrote. Prints, per reader, the
features read, the time per feature of the whole read and of the windows,
and the process's peak resident memory."""

import json
import os
import resource
import subprocess
import sys
import time


def windows(extent):
    minx, maxx, miny, maxy = extent
    width, height = (maxx - minx) / 10, (maxy - miny) / 10
    for i in range(10):
        yield minx + i * width * 0.9, miny + i * height * 0.9, width, height


def run_vantro(path):
    from vantro import qel_core_core, qel_gui
    import vantro
    gui = qel_gui.ShadowGui.create()
    gui.initialize()
    io = qel_core_core.ShadowIO(vantro.core())
    io.setDefaultCatalog(gui.catalog())
    table = io.openfile(path)
    start = time.perf_counter()
    whole = sum(1 for _ in table.items())
    whole_time = time.perf_counter() - start
    x, y, w, h = table.getMBR()
    start = time.perf_counter()
    inside = sum(sum(1 for _ in table.itemsInMbr(rect)) for rect in windows((x, x + w, y, y + h)))
    return whole, whole_time, inside, time.perf_counter() - start


def run_ogr(path):
    from osgeo import ogr
    ogr.UseExceptions()
    dataset = ogr.Open(path)
    layer = dataset.GetLayer(0)
    start = time.perf_counter()
    whole = sum(1 for _ in layer)
    whole_time = time.perf_counter() - start
    extent = layer.GetExtent()
    start = time.perf_counter()
    inside = 0
    for x, y, w, h in windows(extent):
        layer.SetSpatialFilterRect(x, y, x + w, y + h)
        inside += sum(1 for _ in layer)
    layer.SetSpatialFilter(None)
    return whole, whole_time, inside, time.perf_counter() - start


def child(reader, path):
    whole, whole_time, inside, inside_time = (run_vantro if reader == "vantro" else run_ogr)(path)
    print(json.dumps({"whole": whole, "whole_time": whole_time, "inside": inside, "inside_time": inside_time,
                      "peak_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))


def main():
    if len(sys.argv) == 3:
        child(sys.argv[1], sys.argv[2])
        return 0
    data = os.environ.get("NORVIA_BENCH_DATA")
    path = os.path.join(data or "", "points.tab")
    if not data or not os.path.exists(path):
        print("points.tab not found: set NORVIA_BENCH_DATA to the folder make-data.sh wrote", file=sys.stderr)
        return 2
    for reader in ("vantro", "ogr"):
        out = subprocess.run([sys.executable, __file__, reader, path], check=True, capture_output=True, text=True)
        r = json.loads(out.stdout.strip().splitlines()[-1])
        print(f"{reader:6}  items {r['whole']:8d}  {1e6 * r['whole_time'] / max(r['whole'], 1):7.3f} us/feature"
              f"  windows {r['inside']:8d}  {1e6 * r['inside_time'] / max(r['inside'], 1):7.3f} us/feature"
              f"  peak {r['peak_kib'] / 1024:8.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
