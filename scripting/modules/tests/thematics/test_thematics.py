"""Thematic maps a script builds over a polygon grid that ogr2ogr makes
from a CSV, checked against `ogrinfo -dialect SQLite -sql` on the same file
and against what a map window draws."""

import os
import re
import subprocess
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import ogr  # noqa: E402
from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402

app = QtWidgets.QApplication(["vantro-thematics-tests"])

import vantro  # noqa: E402
from vantro import qel_app, qel_core_core, qel_core_geometry, qel_gui, qel_render  # noqa: E402

ogr.UseExceptions()

COLUMNS, ROWS, SIDE = 4, 3, 10.0


def make_grid(folder):
    """A 4 x 3 grid of squares: v real, k text, a, b, c the chart parts."""
    csv = os.path.join(folder, "grid.csv")
    with open(csv, "w", encoding="utf-8") as out:
        out.write("WKT,v,k,a,b,c\n")
        for n in range(COLUMNS * ROWS):
            x, y = (n % COLUMNS) * SIDE, (n // COLUMNS) * SIDE
            ring = f"{x} {y},{x + SIDE} {y},{x + SIDE} {y + SIDE},{x} {y + SIDE},{x} {y}"
            out.write(f'"POLYGON (({ring}))",{n * 1.75 + 0.5},{"xyz"[n % 3]},{n % 5},{(n * 7) % 4},{12 - n}\n')
    with open(os.path.join(folder, "grid.csvt"), "w") as out:
        out.write("WKT,Real,String,Real,Real,Real\n")
    tab = os.path.join(folder, "grid.tab")
    subprocess.run(["ogr2ogr", "-f", "MapInfo File", tab, csv, "-a_srs", "EPSG:3857", "-nln", "grid",
                    "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"], check=True)
    return tab


def sql(path, statement):
    """The rows of ogrinfo's SQLite dialect, each a list of its values as text."""
    out = subprocess.run(["ogrinfo", "-q", "-ro", "-dialect", "SQLite", "-sql", statement, path],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        if line.startswith("OGRFeature"):
            rows.append([])
        else:
            field = re.match(r"^\s+\S.* \(\w+\) = (.*)$", line)
            if field and rows:
                rows[-1].append(field.group(1))
    return rows


def settle():
    for _ in range(5):
        app.processEvents()


def fill(rgb):
    """A solid brush of the colour, as the TAB family writes it."""
    return qel_core_geometry.ShadowStyle.from_torvel("Pen (1,2,0) Brush (2,%d)" % rgb)


class Thematics(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        cls.io = qel_core_core.ShadowIO(vantro.core())
        cls.io.setDefaultCatalog(cls.gui.catalog())
        cls.path = make_grid(tempfile.mkdtemp(dir=_sandbox.name))
        cls.table = cls.io.openfile(cls.path)

    def layer(self):
        return qel_render.ShadowVectorLayer(self.table)

    def drawn(self, layer):
        """The colour a map window of the layer shows at each feature's interior point, by its v."""
        view = self.gui.createMapView(qel_render.ShadowMap([layer]))
        self.window.add(view)
        self.addCleanup(lambda: qel_gui.ShadowWidgetManager(self.gui).close(view))
        view.showAll()
        view.waitForRender()
        settle()
        picture = view.widget().grab().toImage()
        colours = {}
        for v, x, y in sql(self.path, "SELECT v, ST_X(ST_PointOnSurface(GEOMETRY)), "
                                      "ST_Y(ST_PointOnSurface(GEOMETRY)) FROM grid"):
            device = view.sceneToDeviceTransform().map(QtCore.QPointF(float(x), float(y)))
            colours[float(v)] = picture.pixelColor(int(device.x()), int(device.y())).rgb() & 0xFFFFFF
        return colours

    def test_ranges_split_the_values_and_draw_each_feature_in_its_range_s_colour(self):
        layer = self.layer()
        ranges = qel_render.ShadowThematicRange("v")
        ranges.set_ranges(5)
        self.assertEqual(ranges.get_ranges(), 5)
        layer.get_thematics().add(ranges)
        self.assertEqual(ranges.get_ranges(), 5)
        self.assertEqual(ranges.get_name(), "grid by v")
        (low, high), = sql(self.path, "SELECT MIN(v), MAX(v) FROM grid")
        bounds = [ranges.get_interval_values(i) for i in range(5)]
        self.assertAlmostEqual(bounds[0][0], float(low))
        self.assertAlmostEqual(bounds[-1][1], float(high))
        colours = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF]
        for i, rgb in enumerate(colours):
            ranges.set_style(i, fill(rgb))
        drawn = self.drawn(layer)
        for i, (lo, hi) in enumerate(bounds):
            upper = "<=" if i == len(bounds) - 1 else "<"
            rows = sql(self.path, f"SELECT v FROM grid WHERE v >= {lo!r} AND v {upper} {hi!r}")
            self.assertTrue(rows or i > 0)
            for (v,) in rows:
                self.assertEqual(drawn[float(v)], colours[i], f"v {v} in range {i}")

    def test_individual_values_number_the_distinct_texts_and_draw_in_their_colours(self):
        layer = self.layer()
        values = qel_render.ShadowThematicIndividual("k")
        layer.get_thematics().add(values)
        (distinct,), = sql(self.path, "SELECT COUNT(DISTINCT k) FROM grid")
        self.assertEqual(values.get_count(), int(distinct))
        colours = {}
        for i, rgb in zip(range(values.get_count()), [0xFF0000, 0x00FF00, 0x0000FF]):
            values.set_style(i, fill(rgb))
            colours[values.get_value(i)] = rgb
        drawn = self.drawn(layer)
        for v, k in sql(self.path, "SELECT v, k FROM grid"):
            self.assertEqual(drawn[float(v)], colours[k], f"k {k}")

    def test_chart_maxima_come_from_the_table(self):
        (pie_max, bar_max), = sql(self.path, "SELECT MAX(a + b + c), MAX(MAX(a, b, c)) FROM grid")
        layer = self.layer()
        pie = qel_render.ShadowThematicPie(["a", "b", "c"])
        pie.set_style(1, fill(0x00FF00))
        pie.set_allocation_type(0)
        layer.get_thematics().add(pie)
        self.assertEqual(pie.get_maximum(), float(pie_max))
        self.assertEqual(pie.get_allocation_type(), 2)
        self.assertEqual(qel_render.ShadowThematicPie.get_style(pie, 1).to_torvel(), fill(0x00FF00).to_torvel())
        bar = qel_render.ShadowThematicBar(["a", "b", "c"])
        layer.get_thematics().add(bar)
        self.assertEqual(bar.get_maximum(), float(bar_max))
        with self.assertRaisesRegex(RuntimeError, "Expression list too short"):
            qel_render.ShadowThematicBar(["a"])

    def test_a_chart_expression_holding_a_semicolon_stays_one(self):
        layer = self.layer()
        pie = qel_render.ShadowThematicPie(["a", "b + c; -- b;c"])
        layer.get_thematics().add(pie)
        (both,), = sql(self.path, "SELECT MAX(a + b + c) FROM grid")
        self.assertEqual(pie.get_maximum(), float(both))

    def test_symbol_limits_and_dot_counts_come_from_the_table(self):
        (low, high), = sql(self.path, "SELECT MIN(v), MAX(v) FROM grid")
        layer = self.layer()
        symbols = qel_render.ShadowThematicSymbol("v")
        layer.get_thematics().add(symbols)
        self.assertEqual(symbols.get_limits(), (float(low), float(high)))
        dots = qel_render.ShadowThematicDensity("v")
        layer.get_thematics().add(dots)
        self.assertEqual(dots.get_point_for_maximum(), 100)
        self.assertEqual(dots.get_maximum(), float(high))
        counted = qel_render.ShadowThematicDensity("v * 2")
        counted.set_point_for_maximum(250)
        self.assertEqual(counted.get_point_for_maximum(), 250)
        layer.get_thematics().add(counted)
        self.assertEqual(counted.get_point_for_maximum(), 250)
        self.assertEqual(counted.get_maximum(), 2 * float(high))

    def test_the_list_orders_finds_and_removes_thematics(self):
        layer = self.layer()
        thematics = layer.get_thematics()
        older, newer = qel_render.ShadowThematicRange("v"), qel_render.ShadowThematicIndividual("k")
        older.set_name("older")
        thematics.add(older)
        thematics.add(newer)
        self.assertEqual(thematics.count(), 2)
        self.assertIs(type(thematics.at(0)), qel_render.ShadowThematicIndividual)
        self.assertIs(type(thematics.by_name("older")), qel_render.ShadowThematicRange)
        self.assertIsNone(thematics.by_name("none"))
        with self.assertRaisesRegex(RuntimeError, "This layer already has parent"):
            thematics.add(older)
        self.assertEqual(thematics.count(), 2)
        older.set_visible(False)
        self.assertFalse(thematics.at(1).is_visible())
        self.assertTrue(layer.is_visible())
        thematics.remove(1)
        with self.assertRaisesRegex(RuntimeError, "N6norvia6render18RangeThematicLayerE"):
            older.get_ranges()
        self.assertEqual(thematics.count(), 1)

    def test_a_refused_expression_leaves_the_thematic_detached_and_addable(self):
        layer = self.layer()
        thematics = layer.get_thematics()
        for refused in (qel_render.ShadowThematicRange("no_such_column + 1"),
                        qel_render.ShadowThematicPie(["a", "no_such_column"])):
            with self.assertRaises(RuntimeError):
                thematics.add(refused)
            self.assertEqual(thematics.count(), 0)
            refused.set_name("still mine")
            self.assertEqual(refused.get_name(), "still mine")
        kept = qel_render.ShadowThematicRange("v")
        thematics.add(kept)
        self.assertEqual(thematics.count(), 1)

    def test_every_kind_draws_through_a_context_and_areas_stay_in_their_features(self):
        layer = self.layer()
        x, y, w, h = layer.bounds()
        kinds = [qel_render.ShadowThematicRange("v"), qel_render.ShadowThematicIndividual("k"),
                 qel_render.ShadowThematicPie(["a", "b", "c"]), qel_render.ShadowThematicBar(["a", "b"]),
                 qel_render.ShadowThematicSymbol("v"), qel_render.ShadowThematicDensity("v")]
        kinds[0].set_ranges(3)
        for thematic in kinds:
            layer.get_thematics().add(thematic)
            image = QtGui.QImage(400, 300, QtGui.QImage.Format_ARGB32)
            image.fill(QtCore.Qt.white)
            painter = QtGui.QPainter(image)
            context = qel_render.ShadowContext(painter)
            context.set_cs(layer.cs())
            context.set_rect((x - w, y - h, 3 * w, 3 * h))
            thematic.draw(context)
            painter.end()
            inside = outside = 0
            for px in range(0, 400, 2):
                for py in range(0, 300, 2):
                    if image.pixelColor(px, py).rgb() & 0xFFFFFF != 0xFFFFFF:
                        if 130 <= px <= 270 and 97 <= py <= 203:  # the grid, and a dot's edge
                            inside += 1
                        else:
                            outside += 1
            self.assertGreater(inside, 0, type(thematic).__name__)
            # Charts and symbols stand at the centres and may reach past the grid.
            if thematic in (kinds[0], kinds[1], kinds[5]):
                self.assertEqual(outside, 0, type(thematic).__name__)


if __name__ == "__main__":
    unittest.main()
