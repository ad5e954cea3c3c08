"""Legends of a script: caption, rows changed only through set_item, text
styles, columns, the legend handed to a report item, thematic maps'
legends, and what a legend draws on an image and prints to PDF."""

import os
import re
import subprocess
import tempfile
import unittest

from process import APP, GUI, IO, SANDBOX, TABLES, polygon_grid
from PySide2.QtCore import QCoreApplication, QEvent, Qt
from PySide2.QtGui import QColor, QImage, QPageSize, QPainter
from PySide2.QtPrintSupport import QPrinter
from vantro import qel_core_geometry as G, qel_render as R

# The caption in the process's language: "Легенда %1" or its translation.
CAPTION = QCoreApplication.translate("QObject", "Легенда %1").replace("%1", "all_geoms")


class Legends(unittest.TestCase):
    def setUp(self):
        self.layer = R.ShadowVectorLayer(TABLES["all_geoms"])
        self.legend = R.ShadowLegend(self.layer)

    def test_a_layers_legend_is_captioned_with_its_name(self):
        self.assertEqual(self.legend.get_caption(), CAPTION)
        self.assertEqual(self.legend.get_items().count(), 1)

    def test_a_row_changes_only_through_set_item(self):
        rows = self.legend.get_items()
        row = R.ShadowLegendStyleItemList.get_item(rows, 0)
        row.setDescription("renamed")
        row.setVisible(False)
        self.assertEqual(self.legend.rows(), ["all_geoms"])
        rows.set_item(0, row)
        self.assertEqual(self.legend.rows(), ["renamed"])
        self.assertFalse(R.ShadowLegendStyleItemList.get_item(rows, 0).isVisible())
        for call in (lambda: R.ShadowLegendStyleItemList.get_item(rows, 1), lambda: rows.set_item(-1, row),
                     lambda: rows.move(0, 3)):
            with self.assertRaises(RuntimeError):
                call()

    def test_text_styles_read_back_and_other_styles_do_nothing(self):
        before = R.ShadowLegend.get_styleCaption(self.legend).bold()
        self.legend.set_styleCaption(G.ShadowLineStyle(2, 0xff0000, 3))
        self.assertEqual(R.ShadowLegend.get_styleCaption(self.legend).bold(), before)
        styled = G.ShadowTextStyle("DejaVu Sans", 12, 1 | 4, 0, 0xffffff)
        self.legend.set_styleCaption(styled)
        caption = R.ShadowLegend.get_styleCaption(self.legend)
        self.assertEqual((caption.bold(), caption.underline(), caption.italic()), (True, True, False))
        self.assertFalse(R.ShadowLegend.get_styleText(self.legend).underline())

    def test_columns_and_position(self):
        self.legend.setNumberColumns(3)
        self.legend.set_position((12.5, 40))
        self.assertEqual((self.legend.numberColumns(), self.legend.get_position()), (3, (12.5, 40.0)))
        for bad in (0, -1, -2**31):
            with self.subTest(columns=bad), self.assertRaises(RuntimeError) as raised:
                self.legend.setNumberColumns(bad)
            self.assertIn("one column at least", str(raised.exception))
        self.assertEqual(self.legend.numberColumns(), 3)

    def test_a_legend_given_to_a_report_item_is_the_reports(self):
        report = R.ShadowReport()
        R.ShadowReport.get_items(report).add(R.ShadowLegendReportItem((0, 0, 50, 50), self.legend))
        item = R.ShadowReportItems.at(R.ShadowReport.get_items(report), 0)
        self.assertEqual(R.ShadowLegendReportItem.legend(item).get_caption(), CAPTION)
        del self.legend
        self.assertEqual(R.ShadowLegendReportItem.legend(item).get_caption(), CAPTION)
        del report
        with self.assertRaises(RuntimeError):
            R.ShadowLegendReportItem.legend(item)


RANGE_COLOURS = [0xD00000, 0x00A000, 0x0000E0, 0xE0C000]


def fill(rgb):
    """A solid brush of the colour with a pen of it, as the TAB family writes them."""
    return G.ShadowStyle.from_torvel("Pen (1,2,%d) Brush (2,%d)" % (rgb, rgb))


def white_image(width=500, height=400):
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(QColor(Qt.white))
    return image


def draw(legend, image):
    """The legend drawn through a context over a painter on the image; whether the painter was ended."""
    painter = QPainter(image)
    legend.draw(R.ShadowContext(painter))
    return not painter.isActive()


def first_row_of(image, rgb):
    """The top row and left column of the pixels of the colour, or None."""
    for y in range(image.height()):
        for x in range(image.width()):
            if image.pixel(x, y) & 0xFFFFFF == rgb:
                return y, x
    return None


def drawn_box(image):
    """The box (left, top, right, bottom) of the pixels that are not white."""
    xs, ys = [], []
    for y in range(image.height()):
        for x in range(image.width()):
            if image.pixel(x, y) & 0xFFFFFF != 0xFFFFFF:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class ThematicLegends(unittest.TestCase):
    """Over a grid whose "cell" numbers 100 to 119 and whose "name" is one per cell."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=SANDBOX.name)
        self.table = IO.openfile(polygon_grid(os.path.join(self.folder, "grid.tab"), 3857))
        self.addCleanup(GUI.catalog().remove, self.table)
        self.layer = R.ShadowVectorLayer(self.table)

    def ranges(self, count=4):
        ranges = R.ShadowThematicRange("cell")
        ranges.set_ranges(count)
        self.layer.get_thematics().add(ranges)
        for i, rgb in enumerate(RANGE_COLOURS[:count]):
            ranges.set_style(i, fill(rgb))
        return ranges

    def added(self, thematic):
        self.layer.get_thematics().add(thematic)
        return thematic

    def test_a_thematic_s_legend_has_a_row_per_range_value_or_part(self):
        kinds = [
            (self.ranges, 4),
            (lambda: self.added(R.ShadowThematicIndividual("name")), 20),
            (lambda: self.added(R.ShadowThematicPie(["cell", "cell / 2"])), 2),
            (lambda: self.added(R.ShadowThematicBar(["cell", "cell * 2", "cell + 1"])), 3),
            (lambda: self.added(R.ShadowThematicSymbol("cell")), 3),
            (lambda: self.added(R.ShadowThematicDensity("cell")), 1),
        ]
        for make, rows in kinds:
            thematic = make()
            with self.subTest(kind=type(thematic).__name__):
                legend = R.ShadowLegend(thematic)
                self.assertEqual(legend.get_items().count(), rows)
                self.assertEqual(legend.get_caption(), thematic.get_name())

    def test_a_range_s_row_names_its_bounds_with_its_style_and_a_value_s_its_value(self):
        ranges = self.ranges()
        legend = R.ShadowLegend(ranges)
        for i in range(4):
            low, high = ranges.get_interval_values(i)
            row = R.ShadowLegendStyleItemList.get_item(legend.get_items(), i)
            numbers = [float(n.replace(",", ".")) for n in re.findall(r"\d+(?:[.,]\d+)?", row.description())]
            self.assertEqual(numbers, [low, high])
            self.assertEqual(row.get_style().to_torvel(), fill(RANGE_COLOURS[i]).to_torvel())
        values = R.ShadowLegend(self.added(R.ShadowThematicIndividual("name")))
        self.assertEqual(sorted(values.rows()), sorted("cell %d-%d" % (r, c) for r in range(4) for c in range(5)))

    def test_refreshed_rows_follow_the_thematic_as_it_is_then(self):
        ranges = self.ranges()
        legend = R.ShadowLegend(ranges)
        rows = legend.get_items()
        row = R.ShadowLegendStyleItemList.get_item(rows, 0)
        row.setDescription("renamed")
        rows.set_item(0, row)
        ranges.set_style(0, fill(0x808080))
        first = R.ShadowLegendStyleItemList.get_item(rows, 0)
        self.assertEqual((first.description(), first.get_style().to_torvel()),
                         ("renamed", fill(RANGE_COLOURS[0]).to_torvel()))
        legend.refreshStyleItems()
        first = R.ShadowLegendStyleItemList.get_item(rows, 0)
        self.assertNotEqual(first.description(), "renamed")
        self.assertEqual(first.get_style().to_torvel(), fill(0x808080).to_torvel())
        self.assertEqual(rows.count(), 4)

    def test_a_legend_draws_its_caption_and_a_sample_of_each_range_down_its_columns(self):
        legend = R.ShadowLegend(self.ranges())
        legend.set_position((30, 20))
        image = white_image()
        self.assertTrue(draw(legend, image))
        tops = [first_row_of(image, rgb) for rgb in RANGE_COLOURS]
        self.assertNotIn(None, tops)
        self.assertEqual(sorted(tops), tops)
        self.assertEqual(len({x for _, x in tops}), 1)
        left, top, right, bottom = drawn_box(image)
        self.assertGreaterEqual((left, top), (30, 20))
        # The caption's dark text above the first sample.
        self.assertLess(top, tops[0][0] - 5)

        legend.setNumberColumns(2)
        columns = white_image()
        draw(legend, columns)
        (y0, x0), (y1, x1), (y2, x2), (y3, x3) = [first_row_of(columns, rgb) for rgb in RANGE_COLOURS]
        self.assertEqual((y2, y3), (y0, y1))
        self.assertGreater(x2, x0 + 20)
        self.assertLess(drawn_box(columns)[3], bottom)

    def test_the_frame_and_background_styles_read_back_and_draw(self):
        legend = R.ShadowLegend(self.ranges(2))
        self.assertIsNone(legend.get_borderStyle())
        self.assertIsNone(legend.get_fillStyle())
        for setter, refused, message in ((legend.set_borderStyle, fill(0x112233), "Не могу установить стиль обводки"),
                                         (legend.set_fillStyle, G.ShadowLineStyle(2, 0xFF0000, 1),
                                          "Не могу установить стиль заливки")):
            with self.subTest(message=message), self.assertRaises(RuntimeError) as raised:
                setter(refused)
            self.assertEqual(str(raised.exception), QCoreApplication.translate("QObject", message))
        line = G.ShadowLineStyle(2, 0x3050F0, 3)
        area = G.ShadowStyle.from_torvel("Brush (2,16769248)")
        legend.set_borderStyle(line)
        legend.set_fillStyle(area)
        self.assertEqual(legend.get_borderStyle().to_torvel(), line.to_torvel())
        self.assertEqual(legend.get_fillStyle().to_torvel(), area.to_torvel())
        legend.set_position((40, 40))
        image = white_image()
        draw(legend, image)
        left, top, right, bottom = drawn_box(image)
        self.assertEqual(image.pixel((left + right) // 2, top + 1) & 0xFFFFFF, 0x3050F0)
        self.assertEqual(image.pixel(right - 4, bottom - 4) & 0xFFFFFF, 16769248)

    def test_a_thematic_legend_goes_with_its_thematic_and_then_draws_nothing(self):
        self.ranges()
        thematics = self.layer.get_thematics()
        legend = R.ShadowLegend(thematics.at(thematics.count() - 1))
        rows = legend.get_items()
        self.assertEqual(rows.count(), 4)
        thematics.remove(thematics.count() - 1)
        APP.sendPostedEvents(None, QEvent.DeferredDelete)
        with self.assertRaises(RuntimeError):
            rows.count()
        with self.assertRaises(RuntimeError):
            legend.get_caption()
        image = white_image()
        self.assertFalse(draw(legend, image))
        self.assertIsNone(drawn_box(image))
        # Nothing, not even an error.
        legend.set_styleCaption(G.ShadowLineStyle(2, 0xFF0000, 3))
        legend.refreshStyleItems()

    def test_print_shows_the_legend_s_fonts_and_columns(self):
        legend = R.ShadowLegend(self.ranges())
        legend.set_caption("Cells by number")
        legend.setNumberColumns(2)
        legend.set_styleText(G.ShadowTextStyle("DejaVu Serif", 9, 1, 0, 0xFFFFFF))
        legend.set_styleCaption(G.ShadowTextStyle("DejaVu Sans Mono", 16, 0, 0, 0xFFFFFF))
        pdf = os.path.join(self.folder, "legend.pdf")
        printer = QPrinter(QPrinter.HighResolution)
        printer.setOutputFormat(QPrinter.PdfFormat)
        printer.setOutputFileName(pdf)
        printer.setPageSize(QPageSize(QPageSize.A5))
        report = R.ShadowReport(printer)
        R.ShadowReport.get_items(report).add(R.ShadowLegendReportItem((10, 10, 120, 60), legend))
        report.draw(printer)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                              timeout=60).stdout
        self.assertIn("Cells by number", text)
        lines = [line for line in text.splitlines() if line.strip()]
        ranges = [R.ShadowLegendStyleItemList.get_item(legend.get_items(), i).description() for i in range(4)]
        # Two columns: the third range beside the first, the fourth beside the second.
        for left, right in ((ranges[0], ranges[2]), (ranges[1], ranges[3])):
            self.assertTrue(any(left in line and right in line and line.index(left) < line.index(right)
                                for line in lines), text)
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True, timeout=60).stdout
        self.assertIn("DejaVuSerif-Bold", fonts)
        self.assertIn("DejaVuSansMono", fonts)


if __name__ == "__main__":
    unittest.main()
