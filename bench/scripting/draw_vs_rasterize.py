"""countries.tab and points.tab drawn by a script's layer into a 1536 x 864
image (ShadowVectorLayer.draw through a ShadowContext on the layer's own
bounds) and by a map of that layer (ShadowMap.draw without a system: the
whole map, drawn on the renderer's thread while the script waits) beside
gdal_rasterize of the same file into the same size and QGIS's parallel
renderer (python3-qgis, not installed by scripts/install-deps.sh: skipped
with a message when missing). Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/draw_vs_rasterize.py

DIR is what ../shared/bench/make-data.sh wrote. Prints per file the time of
one draw (the best of three, the first apart) and of one gdal_rasterize run."""

import os
import subprocess
import sys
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


def map_draw_times(io, path):
    from PySide2.QtCore import Qt
    from PySide2.QtGui import QImage, QPainter
    from vantro import qel_render
    whole = qel_render.ShadowMap([qel_render.ShadowVectorLayer(io.openfile(path))])
    times = []
    for _ in range(4):
        image = QImage(WIDTH, HEIGHT, QImage.Format_ARGB32_Premultiplied)
        image.fill(Qt.white)
        painter = QPainter(image)
        start = time.perf_counter()
        whole.draw(qel_render.ShadowContext(painter))
        times.append(time.perf_counter() - start)
    return times[0], min(times[1:])


def qgis_child(path):
    """QgsMapRendererParallelJob of the file's whole extent, in a process of its own (QGIS is on PyQt5)."""
    from qgis.core import QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsVectorLayer
    from qgis.PyQt.QtCore import QSize
    app = QgsApplication([], False)
    app.initQgis()
    layer = QgsVectorLayer(path, "bench", "ogr")
    settings = QgsMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(layer.crs())
    settings.setOutputSize(QSize(WIDTH, HEIGHT))
    settings.setExtent(layer.extent())
    times = []
    for _ in range(4):
        job = QgsMapRendererParallelJob(settings)
        start = time.perf_counter()
        job.start()
        job.waitForFinished()
        job.renderedImage()
        times.append(time.perf_counter() - start)
    print("%f %f" % (times[0], min(times[1:])))


def qgis_times(path):
    """The first and the best repeated time; None without QGIS."""
    if subprocess.run([sys.executable, "-c", "import qgis.core"], capture_output=True).returncode != 0:
        return None
    out = subprocess.run([sys.executable, __file__, "qgis", path], check=True, capture_output=True, text=True)
    return tuple(float(v) for v in out.stdout.split()[-2:])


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
        print("%-14s map draw first %.3f s, repeated %.3f s" % ((name,) + map_draw_times(io, path)))
        qgis = qgis_times(path)
        if qgis is None:
            print("%-14s QGIS parallel renderer skipped: python3-qgis is not installed" % name)
        else:
            print("%-14s QGIS parallel renderer first %.3f s, repeated %.3f s" % ((name,) + qgis))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "qgis":
        qgis_child(sys.argv[2])
    else:
        main()
