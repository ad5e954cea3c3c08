"""A report's raster items over the program's raster providers (a GDAL
raster file) or a web address served here, printed and read back with
pdftoppm; and a map item's own view of the whole map."""

import os
import subprocess
import sys
import tempfile
import unittest

from process import IO, GUI, SANDBOX, polygon_grid
from osgeo import gdal, osr
from PySide2.QtGui import QColor, QImage, QPageSize, QPainter
from PySide2.QtPrintSupport import QPrinter
from vantro import qel_render
import vantro

R = qel_render
gdal.UseExceptions()

# The page is A5 (148 mm wide); the item sits at (20, 20), 80 × 40 mm.
ITEM = (20, 20, 80, 40)

SERVER = r"""
import http.server, functools, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.timeout = 60
for _ in range(20):
    server.handle_request()
"""


def geotiff(path):
    """A 10 × 10 GeoTIFF in EPSG:3857 written by GDAL: its left half red, its right half blue."""
    dataset = gdal.GetDriverByName("GTiff").Create(path, 10, 10, 3, gdal.GDT_Byte)
    dataset.SetGeoTransform((3000000, 100, 0, 7001000, 0, -100))
    system = osr.SpatialReference()
    system.ImportFromEPSG(3857)
    dataset.SetProjection(system.ExportToWkt())
    for band, (left, right) in zip((1, 2, 3), ((255, 0), (0, 0), (0, 255))):
        values = bytes(([left] * 5 + [right] * 5) * 10)
        dataset.GetRasterBand(band).WriteRaster(0, 0, 10, 10, values)
    dataset = None
    return path


def printed(folder, item):
    """The first page of an A5 report holding the item, as pdftoppm turns it into pixels."""
    pdf = os.path.join(folder, "raster.pdf")
    printer = QPrinter(QPrinter.HighResolution)
    printer.setOutputFormat(QPrinter.PdfFormat)
    printer.setOutputFileName(pdf)
    printer.setPageSize(QPageSize(QPageSize.A5))
    printer.setFullPage(True)
    report = R.ShadowReport(printer)
    R.ShadowReport.get_items(report).add(item)
    painter = QPainter(printer)
    report.draw(R.ShadowContext(painter))
    png = os.path.join(folder, "raster")
    subprocess.run(["pdftoppm", "-r", "50", "-png", "-f", "1", "-l", "1", pdf, png], check=True, timeout=60)
    return QImage(png + "-1.png")


def colour_at(page, x, y):
    """The colour at page millimetres (x, y)."""
    per_mm = page.width() / 148.0
    return QColor(page.pixel(int(x * per_mm), int(y * per_mm))).name()


def near(colour, expected):
    found, wanted = QColor(colour), QColor(expected)
    return all(abs(a - b) <= 24 for a, b in zip(found.getRgb()[:3], wanted.getRgb()[:3]))


class RasterItems(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=SANDBOX.name)

    def assertColours(self, page, expected):
        for (x, y), colour in expected:
            with self.subTest(at=(x, y)):
                self.assertTrue(near(colour_at(page, x, y), colour), (colour_at(page, x, y), colour))

    def test_a_geotiff_prints_its_pixels_in_the_items_place_as_its_ratio_says(self):
        raster = geotiff(os.path.join(self.folder, "halves.tif"))
        cases = [
            # A square picture in an 80 × 40 frame: 40 × 40 mm in its middle (x 40 … 80).
            (True, [((50, 40), "#ff0000"), ((70, 40), "#0000ff"), ((30, 40), "#ffffff"), ((90, 40), "#ffffff"),
                    ((60, 65), "#ffffff")]),
            # Stretched over the whole frame.
            (False, [((30, 40), "#ff0000"), ((90, 40), "#0000ff"), ((60, 65), "#ffffff"), ((10, 40), "#ffffff")]),
        ]
        for keep, expected in cases:
            with self.subTest(keep=keep):
                item = R.ShadowRasterReportItem(ITEM, raster, vantro.core())
                self.assertTrue(item.get_preserveAspectRatio())
                item.set_preserveAspectRatio(keep)
                self.assertEqual(item.get_preserveAspectRatio(), keep)
                self.assertColours(printed(self.folder, item), expected)

    def test_a_web_address_is_fetched_once_and_printed(self):
        picture = QImage(40, 20, QImage.Format_RGB32)
        picture.fill(QColor(0, 160, 0))
        picture.save(os.path.join(self.folder, "green.png"))
        server = subprocess.Popen([sys.executable, "-c", SERVER, self.folder], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(server.wait, 60)
        self.addCleanup(server.kill)
        self.addCleanup(server.stdout.close)
        base = "http://127.0.0.1:%s/" % server.stdout.readline().strip()
        item = R.ShadowRasterReportItem(ITEM, base + "green.png", vantro.core())
        self.assertColours(printed(self.folder, item), [((60, 40), "#00a000"), ((10, 40), "#ffffff")])
        with self.assertRaises(RuntimeError) as raised:
            R.ShadowRasterReportItem(ITEM, base + "missing.png", vantro.core())
        lines = str(raised.exception).split("\n")
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("missing.png", lines[0])
        self.assertIn("missing.png", lines[1])

    def test_what_cannot_be_shown_raises_the_chain_and_no_path_is_read_as_an_address(self):
        picture = os.path.join(self.folder, "green.png")
        QImage(4, 4, QImage.Format_RGB32).save(picture)
        text = os.path.join(self.folder, "notes.txt")
        with open(text, "w") as notes:
            notes.write("no raster here\n")
        cases = [("file://" + picture, "only http and https"),
                 ("ftp://127.0.0.1/green.png", "only http and https"),
                 ("no such picture", "only http and https"),
                 (text, "No raster provider opens '%s'" % text)]
        for data, message in cases:
            with self.subTest(data=data):
                with self.assertRaises(RuntimeError) as raised:
                    R.ShadowRasterReportItem(ITEM, data, vantro.core())
                first, *rest = str(raised.exception).split("\n")
                self.assertIn("Raster item", first)
                self.assertIn(message, "\n".join(rest))

    def test_without_core_a_path_or_an_address_makes_no_item(self):
        for data in (geotiff(os.path.join(self.folder, "halves.tif")), "ftp://127.0.0.1/x.png"):
            with self.subTest(data=data):
                item = R.ShadowRasterReportItem(ITEM, data, None)
                self.assertFalse(item.isValid())
                with self.assertRaises(RuntimeError) as raised:
                    item.get_preserveAspectRatio()
                self.assertEqual(str(raised.exception),
                                 "Internal object of type 'N6norvia6render16RasterReportItemE' does not exist")


class MapItemView(unittest.TestCase):
    def test_a_map_item_shows_the_maps_bounds_in_its_best_system_with_the_ratio_kept(self):
        folder = tempfile.mkdtemp(dir=SANDBOX.name)
        table = IO.openfile(polygon_grid(os.path.join(folder, "grid.tab"), 3857))
        self.addCleanup(GUI.catalog().remove, table)
        for rect, scale in [((0, 0, 10, 4), 1000), ((0, 0, 4, 10), 1250), ((5, 5, 50, 40), 100)]:
            with self.subTest(rect=rect):
                shown = R.ShadowMap([R.ShadowVectorLayer(table)])
                x, y, w, h = shown.bestRect(shown.bestCS())
                self.assertEqual((round(w), round(h)), (5000, 4000))  # TAB keeps coordinates to its precision
                item = R.ShadowMapReportItem(rect, shown)
                for got, wanted in zip(item.get_center(), (x + w / 2, y + h / 2)):
                    self.assertAlmostEqual(got, wanted, delta=1e-6)
                self.assertEqual(item.get_scale(), scale)


if __name__ == "__main__":
    unittest.main()
