"""Styles in a plain Python process: the TAB family's pens, brushes,
symbols and text styles as the plug-in's style service makes them, their
MapBasic clauses and OGR style strings against GDAL's reading of the same
TAB file."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import vantro_test_sandbox  # noqa: E402,F401  (before Qt reads a home)

from osgeo import ogr  # noqa: E402
from PySide2.QtCore import Qt  # noqa: E402
from PySide2.QtGui import QColor, QImage, QPainter  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_geometry as G, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


def tokens(clause):
    """A clause as words, strings and numbers: white space and number spelling aside."""
    result = []
    for token in re.findall(r'"[^"]*"|[-+]?\d*\.?\d+(?:[eE][-+]?\d+)?|[A-Za-z_]+|[^\s]', clause):
        try:
            result.append(float(token))
        except ValueError:
            result.append(token.lower() if not token.startswith('"') else token)
    return result


class WithoutService(unittest.TestCase):
    def test_constructors_refuse_until_the_plugin_registers_its_service(self):
        # The look-up keeps only a found service: this runs in a process of its own, first.
        script = ("from vantro import qel_core_geometry as G, qel_gui\n"
                  "for make in (G.ShadowLineStyle, G.ShadowFillStyle, G.ShadowPolygonStyle, G.ShadowPointStyle,\n"
                  "             lambda: G.ShadowTextStyle('Arial', 10, 0, 'black', 'white'),\n"
                  "             lambda: G.ShadowPointStyle.create_mi_compat(35, 'red', 12)):\n"
                  "    try:\n"
                  "        make()\n"
                  "        print('made')\n"
                  "    except RuntimeError as e:\n"
                  "        print(e)\n"
                  "gui = qel_gui.ShadowGui.create()\n"
                  "gui.initialize()\n"
                  "print(type(G.ShadowLineStyle()).__name__)\n")
        out = subprocess.run([sys.executable, "-c", script], env=os.environ, capture_output=True, text=True,
                             timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.splitlines(), ["Torvel style service is not initialized"] * 6 + ["ShadowLineStyle"])


class Styles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()

    def test_the_empty_style(self):
        empty = G.ShadowStyle()
        self.assertTrue(empty.isEmpty())
        self.assertIsNone(empty.clone())
        self.assertFalse(empty.isEqual(G.ShadowLineStyle()))
        self.assertFalse(G.ShadowLineStyle().isEqual(empty))
        for call in (empty.to_ogr, empty.to_torvel):
            with self.assertRaises(RuntimeError) as caught:
                call()
            self.assertEqual(str(caught.exception), "Style is empty")
        image = QImage(4, 4, QImage.Format_ARGB32)
        for _ in range(2):
            with self.assertRaises(RuntimeError) as caught:
                empty.draw(G.ShadowPoint(1, 1), QPainter(image))
            self.assertEqual(str(caught.exception), "Internal object of type 'N6norvia6render5StyleE' does not exist")
        for text in ("", "nothing here", ";|"):
            self.assertIsNone(G.ShadowStyle.from_torvel(text))

    def test_each_native_style_comes_as_its_kind(self):
        cases = [
            (G.ShadowStyle.from_torvel("Pen (2,2,0)"), G.ShadowLineStyle),
            (G.ShadowStyle.from_torvel("Brush (2,255,0)"), G.ShadowFillStyle),
            (G.ShadowPolygonStyle(2, Qt.red, 2), G.ShadowPolygonStyle),
            (G.ShadowPolygonStyle().get_fill(), G.ShadowFillStyle),
            (G.ShadowPointStyle().clone(), G.ShadowPointFontStyle),
            (G.ShadowStyle.from_torvel('Symbol (36,255,10,"Norvia MI MapSymbols",0,0)'), G.ShadowPointFontStyle),
            (G.ShadowStyle.from_torvel("Symbol (35,0,12)"), G.ShadowPointCompatStyle),
            (G.ShadowPointStyle.create_mi_picture("pin.bmp", Qt.black, 12, 0), G.ShadowPointPictureStyle),
            (G.ShadowTextStyle("Arial", 10, 0, Qt.black, Qt.white), G.ShadowTextStyle),
            (G.ShadowCollectionStyle(), G.ShadowCollectionStyle),
            (G.ShadowStyle.from_torvel("Pen (2,2,0) Brush (2,255,0)"), G.ShadowPolygonStyle),
            (G.ShadowStyle.from_torvel("Pen (2,2,0); Symbol (35,0,12)"), G.ShadowStyle),
        ]
        for style, cls in cases:
            with self.subTest(cls=cls.__name__):
                self.assertIs(type(style), cls)
        self.assertIs(type(G.ShadowPointStyle()), G.ShadowPointStyle)

    def test_pens_brushes_and_polygons(self):
        self.assertEqual(G.ShadowLineStyle(2, Qt.black, 3).get_width(), 3)
        twenty = G.ShadowLineStyle(2, Qt.black, 20)
        self.assertEqual(twenty.get_width(), 20)
        self.assertIn("w:1pt", twenty.to_ogr())
        for width in (8, 9, 10, -1, 2048):
            with self.subTest(width=width), self.assertRaises(RuntimeError) as caught:
                G.ShadowLineStyle(2, Qt.black, width)
            self.assertIn(str(width), str(caught.exception))
        fill = G.ShadowFillStyle(2)
        self.assertEqual((fill.get_color().alpha(), fill.get_bg_color().alpha(), fill.get_pattern()), (0, 0, 2))

        alone = G.ShadowPolygonStyle()
        self.assertIsNone(alone.get_border())
        area = alone.get_fill()
        self.assertIs(type(area), G.ShadowFillStyle)
        self.assertEqual((area.get_pattern(), area.get_color()), (1, QColor(Qt.white)))
        alone.set_pen(2, Qt.red, 1)
        border = alone.get_border()
        self.assertIs(type(border), G.ShadowLineStyle)
        self.assertEqual((border.get_pattern(), border.get_color()), (2, QColor(Qt.red)))
        self.assertEqual((alone.get_fill().get_pattern(), alone.get_fill().get_color(), alone.get_fill().get_bg_color().alpha()),
                         (1, QColor(Qt.white), 0))
        self.assertEqual(area.get_pattern(), 1)  # the old fill object stays as it was

        bordered = G.ShadowPolygonStyle(1, Qt.white, 2)
        self.assertEqual((bordered.get_border().get_pattern(), bordered.get_border().get_color(),
                          bordered.get_border().get_width()), (2, QColor(Qt.black), 1))
        shared = bordered.get_fill()
        bordered.set_brush(5, Qt.green, Qt.blue)
        self.assertEqual((shared.get_pattern(), shared.get_color(), shared.get_bg_color()), (5, QColor(Qt.green), QColor(Qt.blue)))
        shared.set_pattern(7)
        self.assertEqual(bordered.get_fill().get_pattern(), 7)
        with self.assertRaises(RuntimeError):
            bordered.set_pen(3, Qt.red, 8)
        self.assertEqual((bordered.get_border().get_pattern(), bordered.get_border().get_color()), (2, QColor(Qt.black)))
        with self.assertRaises(RuntimeError):
            alone2 = G.ShadowPolygonStyle()
            alone2.set_pen(3, Qt.red, 9)
        self.assertIsNone(alone2.get_border())

    def test_no_override_styles_are_kept(self):
        G.ShadowStyle.set_for_geometry(G.ShadowLineStyle())
        self.assertEqual([G.ShadowStyle.get_for_point(), G.ShadowStyle.get_for_line(), G.ShadowStyle.get_for_polygon(),
                          G.ShadowStyle.for_geometry(G.ShadowPoint(0, 0))], [None] * 4)

    def test_clones_share_their_style(self):
        line = G.ShadowLineStyle(2, Qt.black, 1)
        clone = line.clone()
        clone.set_color(Qt.red)
        self.assertEqual(line.get_color(), QColor(Qt.red))
        self.assertTrue(line.isEqual(clone))

    def test_point_symbols(self):
        default = G.ShadowPointStyle().clone()
        self.assertEqual((default.get_symbol(), default.get_font_name(), default.get_color()),
                         (36, "Norvia MI MapSymbols", QColor(Qt.red)))
        compat = G.ShadowPointStyle.create_mi_compat(35, Qt.blue, 12)
        self.assertEqual((compat.get_symbol(), compat.get_point_size()), (35, 12))
        self.assertEqual(tokens(compat.to_torvel()), tokens("Symbol (35,255,12)"))
        font = G.ShadowPointStyle.create_mi_font(36, Qt.black, 10, "Norvia MI MapSymbols", 289, 0)
        self.assertEqual((font.get_bold(), font.get_shadow(), font.get_outline()), (True, True, 256))
        for number, expected in ((4096, 36), (4096 + 65, 4096 + 65), (-65536 + 4100, 4100)):
            with self.subTest(symbol=number):
                font.set_symbol(number)
                self.assertEqual(font.get_symbol(), expected)
        for value, expected in ((272, 16), (8, 16), (0, 0), (256, 256), (8, 256)):
            with self.subTest(outline=value):
                font.set_outline(value)
                self.assertEqual(font.get_outline(), expected)
        font.set_font_name("DejaVu Sans")
        self.assertFalse(font.get_bold())
        picture = G.ShadowPointStyle.create_mi_picture("pin.bmp", Qt.black, 12, 3)
        self.assertEqual((picture.get_show_background(), picture.get_apply_color(), picture.get_actual_size()),
                         (True, True, True))
        picture.set_point_size(14)
        self.assertEqual(picture.get_point_size(), 14)

    def test_text_styles(self):
        cases = [
            (37, dict(bold=True, underline=True, shadow=True, italic=False, capital=False, bg_type=0)),
            (16 + 256, dict(bg_type=2)),
            (256, dict(bg_type=1)),
            (2 + 512, dict(italic=True, bold=False)),
        ]
        for flags, expected in cases:
            style = G.ShadowTextStyle("DejaVu Sans", 10, flags, Qt.black, Qt.white)
            for member, value in expected.items():
                with self.subTest(flags=flags, member=member):
                    self.assertEqual(getattr(style, member)(), value)
        style = G.ShadowTextStyle("DejaVu Sans", 10, 0, Qt.black, Qt.white)
        style.set_bold(True)
        self.assertTrue(style.bold() and style.effects().bold)
        effects = style.effects()
        effects.bold = False
        self.assertTrue(style.bold())
        style.set_callout(257)
        self.assertEqual(style.get_callout(), 1)
        before = G.ShadowTextStyle.get_lineStyle(style)
        style.set_lineStyle(G.ShadowFillStyle(2))
        style.set_lineStyle(G.ShadowStyle())
        self.assertEqual(G.ShadowTextStyle.get_lineStyle(style) is None, before is None)
        pen = G.ShadowLineStyle(2, Qt.red, 1)
        style.set_lineStyle(pen)
        G.ShadowTextStyle.get_lineStyle(style).set_color(Qt.green)
        self.assertEqual(pen.get_color(), QColor(Qt.green))
        # The size goes through a pixel size of the font: near the points asked, as the style holds it.
        self.assertAlmostEqual(style.font_size(), 10.0, delta=0.1)
        style.set_font_size(12.5)
        self.assertEqual(style.font_size(), 12.5)

    def test_collections_share_their_entries(self):
        collection = G.ShadowCollectionStyle()
        self.assertEqual([collection.point(), collection.line(), collection.polygon(), collection.text()], [None] * 4)
        pen = G.ShadowLineStyle(2, Qt.black, 1)
        collection.for_line(pen)
        entry = collection.line()
        self.assertIs(type(entry), G.ShadowLineStyle)
        entry.set_color(Qt.red)
        self.assertEqual(pen.get_color(), QColor(Qt.red))
        self.assertIsNone(collection.point())
        self.assertTrue(collection.style(G.ShadowGeometry.from_wkt("LINESTRING (0 0, 1 1)")).isEqual(pen))

    def test_draw_paints_the_geometry_and_ends_the_painter(self):
        line = G.ShadowGeometry.from_wkt("LINESTRING (0 20, 40 20)")
        image = QImage(40, 40, QImage.Format_ARGB32)
        image.fill(Qt.white)
        painter = QPainter(image)
        G.ShadowLineStyle(2, Qt.red, 3).draw(line, painter)
        self.assertFalse(painter.isActive())
        self.assertEqual(image.pixelColor(20, 20), QColor(Qt.red))
        self.assertEqual(image.pixelColor(20, 5), QColor(Qt.white))
        G.ShadowLineStyle().draw(line, None)
        with self.assertRaises(RuntimeError):
            G.ShadowLineStyle().draw(line, QPainter())
        with self.assertRaises(RuntimeError):
            G.ShadowStyle().draw(line, QPainter(image))


class AgainstGdal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.folder = tempfile.TemporaryDirectory()
        path = os.path.join(cls.folder.name, "all.mif")
        subprocess.run(["ogr2ogr", "-f", "MapInfo File", "-dsco", "FORMAT=MIF", path,
                        os.path.join(TAB_DIR, "all_geoms.tab")], check=True, capture_output=True)
        with open(path) as mif:
            body = mif.read().split("\nData\n", 1)[1]
        # One clause text per object: its style lines.
        cls.clauses = []
        objects = re.compile(r"(Point|Line|Pline|Region|Text|Rect|RoundRect|Ellipse|Arc|MultiPoint|Collection|None)\b", re.I)
        for line in body.splitlines():
            if objects.match(line):
                cls.clauses.append([])
            elif re.match(r"\s+(Pen|Brush|Symbol|Font)\b", line):
                cls.clauses[-1].append(line.strip())
        source = ogr.Open(os.path.join(TAB_DIR, "all_geoms.tab"))
        cls.ogr_styles, cls.objects = [], []
        for feature in source.GetLayer(0):
            cls.ogr_styles.append(feature.GetStyleString())
            cls.objects.append(cls.mif_objects(feature.GetGeometryRef()))
        io = qel_core_core.ShadowIO(vantro.core())
        io.setDefaultCatalog(cls.gui.catalog())
        cls.table = io.openfile(os.path.join(TAB_DIR, "all_geoms.tab"))
        cls.styles = [feature["+style"] for feature in cls.table.items()]

    @staticmethod
    def mif_objects(geometry):
        """The objects GDAL's MIF writer makes of a geometry: one per point of a multi point, one per
        member of a collection."""
        name = geometry.GetGeometryName()
        if name == "MULTIPOINT":
            return geometry.GetGeometryCount()
        if name == "GEOMETRYCOLLECTION":
            return sum(AgainstGdal.mif_objects(geometry.GetGeometryRef(i)) for i in range(geometry.GetGeometryCount()))
        return 1

    @staticmethod
    def clause_set(texts):
        """The clauses of style texts as (keyword, arguments), with what GDAL drops left out: a font
        symbol's style and angle (its MIF writer writes 0, 0) and a text's size and style (GDAL writes
        size 0, the height lying in the text object, and no background flag)."""
        result = set()
        for text in texts:
            for keyword, arguments in re.findall(r"(Pen|Brush|Symbol|Font)\s*\(([^)]*)\)", text, re.I):
                values = tuple(tokens(arguments)[::2])
                if keyword.lower() == "symbol" and len(values) == 6:
                    values = values[:4]
                if keyword.lower() == "font":
                    values = (values[0],) + values[3:]
                result.add((keyword.lower(),) + values)
        return result

    @staticmethod
    def ogr_parts(style):
        """Tool, colours, sizes and the pattern or symbol number of each part of an OGR style string:
        the family names its ids "torvel-pen-2" where GDAL writes "mapinfo-pen-2,ogr-pen-0", and GDAL
        adds cap and join, a text's own string and angle."""
        parts = []
        for tool, body in re.findall(r"([A-Z]+)\(([^)]*)\)", style):
            params = dict(re.findall(r'(\w+):("[^"]*"|[^,]*)', body))
            number = re.search(r"-(\d+)", params.get("id", ""))
            keep = {"PEN": ("w", "c"), "BRUSH": ("fc", "bc"), "SYMBOL": ("c", "s"), "LABEL": ("c", "f")}[tool]
            parts.append((tool,) + tuple(params.get(k) for k in keep) + (number.group(1) if number else None,))
        return parts

    def test_each_feature_style_writes_gdals_clause_and_ogr_style(self):
        features = len(self.ogr_styles)
        self.assertEqual(len(self.styles), features)
        per_feature, first = [], 0
        for count in self.objects:
            per_feature.append(sum(self.clauses[first:first + count], []))
            first += count
        self.assertEqual(first, len(self.clauses))
        for n, (style, clauses, ogr_style) in enumerate(zip(self.styles, per_feature, self.ogr_styles)):
            with self.subTest(feature=n, gdal=clauses):
                self.assertEqual(self.clause_set([style.to_torvel()]), self.clause_set(clauses), style.to_torvel())
                if style.to_ogr():
                    mine, theirs = self.ogr_parts(style.to_ogr()), self.ogr_parts(ogr_style)
                    if mine[0][0] == "SYMBOL" and theirs[0][-1] != mine[0][-1]:
                        # GDAL numbers font and picture symbols by their font or file ("font-sym-99").
                        mine, theirs = [m[:-1] for m in mine], [t[:-1] for t in theirs]
                    self.assertEqual(mine, theirs, (style.to_ogr(), ogr_style))

    def test_each_clause_of_the_mif_file_writes_itself_back(self):
        with open(os.path.join(TAB_DIR, "all_geoms.mif")) as mif:
            clauses = sorted(set(re.findall(r"^\s*((?:Pen|Brush|Symbol|Font)\s*\(.*\))\s*$", mif.read(), re.M)))
        self.assertGreater(len(clauses), 3)
        # The family reads a background colour given without 16 or 256 as a box, and writes a box as 16.
        written = {'Font("bla",1,2,65535,65535)': 'Font("bla",17,2,65535,65535)'}
        for clause in clauses:
            with self.subTest(clause=clause):
                style = G.ShadowStyle.from_torvel(clause)
                self.assertIsNotNone(style)
                self.assertEqual(tokens(style.to_torvel()), tokens(written.get(clause, clause)))


if __name__ == "__main__":
    unittest.main()
