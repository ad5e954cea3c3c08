"""A map drawn through a script's drawing context, as gdal_rasterize burns
the same file: the view the context fixes, or the whole map on the device."""

import os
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


def burnt(path, folder, bounds):
    out = os.path.join(folder, "burnt.tif")
    gdal.Rasterize(out, path, width=WIDTH, height=HEIGHT, burnValues=[255], outputType=gdal.GDT_Byte,
                   outputBounds=bounds)
    return gdal.Open(out).ReadAsArray() > 0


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
        self.assertGreater(numpy.logical_and(expected, got).sum() / numpy.logical_or(expected, got).sum(), 0.97)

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


if __name__ == "__main__":
    unittest.main()
