"""Reports made by a script: printed to PDF through a QPrinter, read back by
poppler's tools as GDAL reads the data; the item protocol, the kinds' own
cases and what a report refuses."""

import gc
import os
import re
import subprocess
import tempfile
import unittest

from process import IO, GUI, SANDBOX, TABLES, polygon_grid
from PySide2.QtCore import QCoreApplication
from PySide2.QtGui import QColor, QImage, QPageSize, QPainter
from PySide2.QtPrintSupport import QPrinter
from vantro import qel_core_geometry as G, qel_cs, qel_render
import vantro

R = qel_render


def tr(text):
    """The message in the process's language."""
    return QCoreApplication.translate("QObject", text)


def pdf_printer(path, size=QPageSize.A4):
    printer = QPrinter(QPrinter.HighResolution)
    printer.setOutputFormat(QPrinter.PdfFormat)
    printer.setOutputFileName(path)
    printer.setPageSize(QPageSize(size))
    return printer


def ogrinfo_values(path, limit):
    """The values ogrinfo -al prints of the first rows, field by field."""
    text = subprocess.run(["ogrinfo", "-ro", "-al", path], capture_output=True, text=True, timeout=120).stdout
    rows = re.findall(r"^OGRFeature\(\w+\):\d+\n((?:  .*\n)+)", text, re.M)[:limit]
    return [re.findall(r"^  \w+ \((?:Integer|String)\) = (.*)$", row, re.M) for row in rows]


class Printing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=SANDBOX.name)
        self.grid = polygon_grid(os.path.join(self.folder, "grid.tab"), 3857)
        self.table = IO.openfile(self.grid)
        self.addCleanup(GUI.catalog().remove, self.table)
        self.picture = os.path.join(self.folder, "picture.png")
        image = QImage(40, 20, QImage.Format_RGB32)
        image.fill(QColor(0, 160, 0))
        image.save(self.picture)

    def test_a_report_prints_its_pages_and_items_as_gdal_reads_the_rows(self):
        pdf = os.path.join(self.folder, "report.pdf")
        printer = pdf_printer(pdf, QPageSize.A5)
        report = R.ShadowReport(printer)
        items = R.ShadowReport.get_items(report)
        layer = R.ShadowVectorLayer(self.table)
        map_item = R.ShadowMapReportItem((10, 10, 90, 60), R.ShadowMap([layer]))
        legend = R.ShadowLegend(layer)
        caption = legend.get_caption()
        table_item = R.ShadowTableReportItem((10, 120, 128, 80), self.table)
        table_item.set_rowCount(10)
        shape = G.ShadowGeometry.fromWkt("POLYGON ((110 75, 138 75, 138 100, 110 75))")
        for item in (map_item, R.ShadowLegendReportItem((105, 10, 40, 40), legend),
                     R.ShadowScaleBarReportItem((10, 75, 60, 8), map_item), table_item,
                     R.ShadowGeometryReportItem(shape, G.ShadowStyle.from_torvel("Pen (1,2,0) Brush (2,16711680,0)")),
                     R.ShadowRasterReportItem((10, 90, 40, 20), self.picture, vantro.core())):
            items.add(item)
        report.set_horisontal_pages(2)
        printer.setFullPage(True)
        painter = QPainter(printer)
        context = R.ShadowContext(painter)
        report.draw(context)
        self.assertFalse(painter.isActive())  # the PDF is complete
        self.assertTrue(legend.isValid())

        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60).stdout
        self.assertRegex(info, r"Pages:\s+2\n")
        width, height = (float(v) for v in re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info).groups())
        paper = printer.pageLayout().fullRect(printer.pageLayout().Point).size()
        self.assertAlmostEqual(width, paper.width(), delta=1)
        self.assertAlmostEqual(height, paper.height(), delta=1)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        self.assertIn(caption, text)
        expected = ogrinfo_values(self.grid, 10)
        self.assertEqual(len(expected), 10)
        lines = [line.split() for line in text.splitlines()]
        for row in expected:
            with self.subTest(row=row):
                self.assertTrue(any(" ".join(line).startswith(row[0] + " " + row[1]) for line in lines),
                                (row, text))
        self.assertNotIn(ogrinfo_values(self.grid, 11)[10][1], text)

        png = os.path.join(self.folder, "page")
        subprocess.run(["pdftoppm", "-r", "50", "-png", "-f", "1", "-l", "1", pdf, png], check=True, timeout=60)
        page = QImage(png + "-1.png")
        per_mm = page.width() / 148.0

        def colours(x, y, w, h):
            found = set()
            for i in range(int(x * per_mm), int((x + w) * per_mm)):
                for j in range(int(y * per_mm), int((y + h) * per_mm)):
                    found.add(QColor(page.pixel(i, j)).name())
            return found

        self.assertIn("#00a000", colours(20, 95, 20, 10))        # the picture
        self.assertIn("#ff0000", colours(130, 90, 6, 6))         # the geometry's fill
        self.assertGreater(len(colours(10, 10, 90, 60)), 1)      # the grid's cells
        self.assertEqual(colours(50, 202, 50, 5), {"#ffffff"})    # nothing below the table

    def test_a_printer_that_cannot_start_is_named_and_the_report_stays(self):
        printer = pdf_printer(os.path.join(self.folder, "no such folder", "report.pdf"))
        report = R.ShadowReport(printer)
        with self.assertRaises(RuntimeError) as raised:
            report.draw(printer)
        self.assertIn("report.pdf", str(raised.exception))
        self.assertEqual(R.ShadowReport.get_items(report).count(), 0)


class Items(unittest.TestCase):
    def setUp(self):
        self.report = R.ShadowReport(pdf_printer(os.path.join(SANDBOX.name, "unused.pdf")))
        self.items = R.ShadowReport.get_items(self.report)
        self.map = R.ShadowMap([R.ShadowVectorLayer(TABLES["all_geoms"])])

    def test_items_join_in_order_and_come_back_as_their_kind(self):
        made = [R.ShadowMapReportItem((0, 0, 50, 50), self.map),
                R.ShadowTableReportItem((0, 60, 50, 50), TABLES["all_geoms"]),
                R.ShadowGeometryReportItem(G.ShadowGeometry.fromWkt("POINT (5 5)"), None)]
        self.assertEqual(self.items.count(), 0)
        for item in made:
            self.items.add(item)
        self.assertEqual([item.get_id() for item in made], [1, 2, 3])
        for i, item in enumerate(made):
            with self.subTest(kind=type(item).__name__):
                got = R.ShadowReportItems.at(self.items, i)
                self.assertIs(type(got), type(item))
                self.assertEqual(got.get_id(), item.get_id())
        self.items.remove(0)
        self.assertEqual(made[0].get_rect(), (0.0, 0.0, 0.0, 0.0))
        self.assertFalse(made[0].isValid())

    def test_what_an_item_refuses_leaves_the_report_as_it_was(self):
        line = G.ShadowLineStyle(2, 0xff0000, 3)
        fill = G.ShadowStyle.from_torvel("Brush (2,255,0)")
        geometry_item = R.ShadowGeometryReportItem(G.ShadowGeometry.fromWkt("POINT (5 5)"), None)
        cases = [
            (lambda: R.ShadowReportItems.at(self.items, 0), tr("Unknown item type")),
            (lambda: self.items.add(R.ShadowRasterReportItem((0, 0, 10, 10), "/no/such.png", None)),
             tr("Item is not defined")),
            (lambda: geometry_item.set_borderStyle(fill), tr("Не могу установить стиль обводки")),
            (lambda: geometry_item.set_fillStyle(line), tr("Не могу установить стиль заливки")),
            (lambda: self.report.set_horisontal_pages(-2), "at least one page across and down, not -2"),
            (lambda: self.report.set_vertical_pages(0), "at least one page across and down, not 0"),
            (lambda: self.report.set_unit(qel_cs.ShadowLinearUnit.mile()), "no unit 'mi'"),
            (lambda: R.ShadowTableReportItem((0, 0, 9, 9), TABLES["all_geoms"]).set_rowFrom(-1),
             "The first row -1 is negative"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as raised:
                    call()
                self.assertIn(text, str(raised.exception))
                self.assertEqual((self.items.count(), self.report.get_horisontal_pages(),
                                  self.report.get_vertical_pages()), (0, 1, 1))
        self.assertIsNone(geometry_item.get_borderStyle())
        geometry_item.set_borderStyle(line)
        geometry_item.set_fillStyle(fill)
        self.assertEqual((geometry_item.get_borderStyle().to_torvel(), geometry_item.get_fillStyle().to_torvel()),
                         (line.to_torvel(), fill.to_torvel()))
        self.report.set_unit(qel_cs.ShadowLinearUnit.centimeter())
        self.assertEqual(R.ShadowReport.unit(self.report).name(), qel_cs.ShadowLinearUnit.centimeter().name())

    def test_a_map_item_takes_the_scripts_map_and_its_report_deletes_it(self):
        item = R.ShadowMapReportItem((0, 0, 10, 4), self.map)
        item.set_scale(5000)
        self.assertEqual(item.get_scale(), 5000)
        item.set_center((3, 4))
        self.assertEqual(item.get_center(), (3.0, 4.0))
        self.items.add(item)
        self.assertEqual((R.ShadowReportItems.at(self.items, 0).get_scale(), item.get_center()), (5000, (3.0, 4.0)))
        item.show_all()
        self.assertNotEqual(item.get_scale(), 5000)
        self.assertEqual(item.get_scale(), float("%.3g" % item.get_scale()))
        del self.report
        gc.collect()
        self.assertFalse(self.map.isValid())
        self.assertFalse(item.isValid())
        with self.assertRaises(RuntimeError) as raised:
            item.get_scale()
        self.assertEqual(str(raised.exception), "Internal object of type 'N6norvia6render13MapReportItemE' does not exist")

    def test_table_rows_read_on_joining_and_their_range_as_set(self):
        item = R.ShadowTableReportItem((0, 0, 100, 100), TABLES["all_geoms"])
        item.set_selectedColumns(["NAME"])
        cases = [(lambda: item.set_rowCount(-5), (0, -1)), (lambda: item.set_rowFrom(3), (3, -1)),
                 (lambda: item.set_rowCount(20), (3, 20)), (lambda: item.set_rowCount(2), (3, 2))]
        for change, expected in cases:
            change()
            self.assertEqual((item.get_rowFrom(), item.get_rowCount()), expected)
        self.assertEqual(item.rows(), [])
        self.items.add(item)
        names = [[f["NAME"]] for f in TABLES["all_geoms"].items()][3:5]
        self.assertEqual(item.rows(), names)


if __name__ == "__main__":
    unittest.main()
