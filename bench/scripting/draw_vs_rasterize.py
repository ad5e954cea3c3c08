"""countries.tab and points.tab drawn by a script's layer into a 1536 x 864
image (ShadowVectorLayer.draw through a ShadowContext on the layer's own
bounds) beside gdal_rasterize of the same file into the same size. Run by
hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/draw_vs_rasterize.py

DIR is what ../shared/bench/make-data.sh wrote. Prints per file the time of
one draw (the best of three, the first apart) and of one gdal_rasterize run."""

import os
import subprocess
import tempfile
import time

WIDTH, HEIGHT = 1536, 864


def draw_times(io, render, path):
    from PySide2.QtCore import Qt
    from PySide2.QtGui import QImage, QPainter
    from vantro import qel_render
    layer = qel_render.ShadowVectorLayer(render, io.openfile(path))
    times = []
    for _ in range(4):
        image = QImage(WIDTH, HEIGHT, QImage.Format_ARGB32_Premultiplied)
        image.fill(Qt.white)
        painter = QPainter(image)
        context = qel_render.ShadowContext(painter)
        start = time.perf_counter()
        layer.draw(context)
        times.append(time.perf_counter() - start)
        painter.end()
    return times[0], min(times[1:]), layer.bounds()


def rasterize_time(path, bounds):
    x, y, w, h = bounds
    # The same window the layer fills: its bounds grown to the image's aspect.
    scale = max(w / WIDTH, h / HEIGHT)
    cx, cy = x + w / 2, y + h / 2
    box = [cx - WIDTH * scale / 2, cy - HEIGHT * scale / 2, cx + WIDTH * scale / 2, cy + HEIGHT * scale / 2]
    out = os.path.join(tempfile.mkdtemp(), "burnt.tif")
    start = time.perf_counter()
    subprocess.run(["gdal_rasterize", "-q", "-burn", "255", "-ot", "Byte", "-ts", str(WIDTH), str(HEIGHT), "-te"]
                   + [str(v) for v in box] + [path, out], check=True)
    return time.perf_counter() - start


def main():
    import vantro
    from vantro import qel_core_core, qel_gui
    data = os.environ["NORVIA_BENCH_DATA"]
    gui = qel_gui.ShadowGui.create()
    gui.initialize()
    io = qel_core_core.ShadowIO(vantro.core())
    io.setDefaultCatalog(gui.catalog())
    for name in ("countries.tab", "points.tab"):
        path = os.path.join(data, name)
        first, best, bounds = draw_times(io, vantro.core(), path)
        gdal = rasterize_time(path, bounds)
        print("%-14s draw first %.3f s, repeated %.3f s; gdal_rasterize %.3f s" % (name, first, best, gdal))


if __name__ == "__main__":
    main()
