"""A map drawn through a script's drawing context, as gdal_rasterize burns
the same file: the view the context fixes, or the whole map on the device."""

import os
import subprocess
import tempfile
import unittest

import numpy
from osgeo import gdal
from process import GUI, IO, SANDBOX, polygon_grid
from PySide2.QtCore import QRectF, Qt
from PySide2.QtGui import QImage, QPainter
from vantro import qel_core_geometry as G, qel_render as R

WIDTH, HEIGHT = 800, 600


def drawn(image):
    """Where the picture is not white."""
    image = image.convertToFormat(QImage.Format_RGB32)
    data = numpy.frombuffer(bytes(image.constBits())[:image.sizeInBytes()], dtype=numpy.uint32)
    return (data.reshape(HEIGHT, image.bytesPerLine() // 4)[:, :WIDTH] & 0xffffff) != 0xffffff


def burnt(path, folder, bounds, srs=None, more=()):
    """gdal_rasterize of the files at the bounds: the first makes the raster, in its own system unless given."""
    out = os.path.join(folder, "burnt.tif")
    raster = gdal.Rasterize(out, path, width=WIDTH, height=HEIGHT, burnValues=[255], outputType=gdal.GDT_Byte,
                            outputBounds=bounds, outputSRS=srs)
    for other in more:
        gdal.Rasterize(raster, other, burnValues=[255])  # moved into the raster's system
    raster.FlushCache()
    return raster.ReadAsArray() > 0


def fitted(rect):
    """The scene the device shows of a rectangle kept whole, centred, as [x0, y0, x1, y1]."""
    x, y, w, h = rect
    scale = max(w / WIDTH, h / HEIGHT)
    cx, cy = x + w / 2, y + h / 2
    return [cx - WIDTH * scale / 2, cy - HEIGHT * scale / 2, cx + WIDTH * scale / 2, cy + HEIGHT * scale / 2]


def coverage(expected, got):
    return numpy.logical_and(expected, got).sum() / numpy.logical_or(expected, got).sum()


class MapDrawing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=SANDBOX.name)
        self.path = polygon_grid(os.path.join(self.folder, "grid.tab"), 3857, columns=4, rows=2)
        self.table = IO.openfile(self.path)
        self.addCleanup(GUI.catalog().remove, self.table)
        self.map = R.ShadowMap([R.ShadowVectorLayer(self.table)])
        self.map.layers()[0].set_override_style(G.ShadowStyle.from_torvel("Pen (1,1,0) Brush (2,0,0)"))

    def draw(self, view=None):
        image = QImage(WIDTH, HEIGHT, QImage.Format_RGB32)
        image.fill(Qt.white)
        painter = QPainter(image)
        context = R.ShadowContext(painter)
        if view:
            context.set_cs(self.map.bestCS())
            context.set_rect(view)
        self.map.draw(context)
        self.assertFalse(painter.isActive())
        return image, context

    def assertLikeGdal(self, image, bounds):
        expected = burnt(self.path, self.folder, bounds)
        got = drawn(image)
        self.assertGreater(coverage(expected, got), 0.97)

    def test_a_context_with_a_system_draws_its_view(self):
        image, context = self.draw((3001000, 7000000, 2000, 1500))
        shown = context.get_rect()
        self.assertEqual((shown.x(), shown.y(), shown.width(), shown.height()), (3001000, 7000000, 2000, 1500))
        self.assertLikeGdal(image, [3001000, 7000000, 3003000, 7001500])

    def test_without_a_system_the_whole_map_fills_the_device_and_the_context_stays(self):
        image, context = self.draw()
        self.assertEqual(context.get_rect(), QRectF(0, 0, WIDTH, HEIGHT))
        self.assertTrue(context.get_cs().isEmpty())
        x, y, w, h = self.map.bestRect(self.map.bestCS())
        for got, expected in zip((x, y, w, h), (3000000, 7000000, 4000, 2000)):
            self.assertAlmostEqual(got, expected, delta=0.05)  # the TAB file's coordinate steps
        # 4000 x 2000 in 800 x 600: 1000 m above and below.
        self.assertLikeGdal(image, [3000000, 6999500, 3004000, 7002500])



class TwoSystems(unittest.TestCase):
    """A map of a grid in EPSG:3857 and another moved into EPSG:4326 by ogr2ogr: drawn whole in the
    system of its top layer, both grids where gdal_rasterize burns them into that system."""

    def setUp(self):
        folder = tempfile.mkdtemp(dir=SANDBOX.name)
        self.folder = folder
        self.mercator = polygon_grid(os.path.join(folder, "mercator.tab"), 3857, columns=4, rows=2)
        source = polygon_grid(os.path.join(folder, "source.tab"), 3857, columns=3, rows=4, size=800.0)
        self.degrees = os.path.join(folder, "degrees.tab")
        subprocess.run(["ogr2ogr", "-f", "MapInfo File", "-t_srs", "EPSG:4326", self.degrees, source], check=True)
        self.tables = {path: IO.openfile(path) for path in (self.mercator, self.degrees)}
        for table in self.tables.values():
            self.addCleanup(GUI.catalog().remove, table)

    def test_the_whole_map_in_its_top_layers_system_as_gdal_rasterize_burns_both(self):
        style = G.ShadowStyle.from_torvel("Pen (1,1,0) Brush (2,0,0)")
        for top, epsg in ((self.mercator, 3857), (self.degrees, 4326)):
            with self.subTest(epsg=epsg):
                below = self.degrees if top == self.mercator else self.mercator
                made = R.ShadowMap([R.ShadowVectorLayer(self.tables[top]), R.ShadowVectorLayer(self.tables[below])])
                for layer in made.layers():
                    layer.set_override_style(style)
                best = made.bestCS()
                self.assertTrue(best.isEqual(self.tables[top].coordSystem()))
                image = QImage(WIDTH, HEIGHT, QImage.Format_RGB32)
                image.fill(Qt.white)
                painter = QPainter(image)
                made.draw(R.ShadowContext(painter))
                self.assertFalse(painter.isActive())
                bounds = fitted(made.bestRect(best))
                expected = burnt(top, self.folder, bounds, "EPSG:%d" % epsg, more=[below])
                got = drawn(image)
                self.assertGreater(coverage(expected, got), 0.97)
                # Each grid alone covers less than both.
                self.assertLess(coverage(burnt(top, self.folder, bounds, "EPSG:%d" % epsg), got), 0.9)


if __name__ == "__main__":
    unittest.main()
