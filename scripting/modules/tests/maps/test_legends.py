"""Legends of a script: caption, rows changed only through set_item, text
styles, columns, and the legend handed to a report item."""

import unittest

from process import TABLES
from PySide2.QtCore import QCoreApplication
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


if __name__ == "__main__":
    unittest.main()
