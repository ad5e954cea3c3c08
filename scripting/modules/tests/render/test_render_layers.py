"""Drawing contexts, layers and their settings in a script's own process:
a polygon grid made with ogr2ogr and a GeoTIFF made with gdal_translate,
opened as a script opens them, drawn and checked against GDAL's own
rasterizing of the same files."""

import os
import subprocess
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

import numpy  # noqa: E402
from osgeo import gdal  # noqa: E402
from PySide2.QtCore import QRectF, QSize, Qt  # noqa: E402
from PySide2.QtGui import QColor, QImage, QPainter  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_core_geometry, qel_gui, qel_render  # noqa: E402

gdal.UseExceptions()
GONE = "Internal object of type 'N6norvia6render5LayerE' does not exist"
# The refusal in Russian, or as an English process shows it.
NO_LAYER = ("Слой не определен.", "The layer is not defined.")
COLUMNS, ROWS = 8, 4  # the grid is twice as wide as high


def make_grid(folder):
    """A grid of unit squares from 30 50, with a real v, a text k and chart columns a, b, c."""
    lines = ["k,v,a,b,c,wkt"]
    for i in range(COLUMNS * ROWS):
        x, y = 30 + i % COLUMNS, 50 + i // COLUMNS
        lines.append('"k%d",%s,%d,%d,%d,"POLYGON ((%d %d,%d %d,%d %d,%d %d,%d %d))"' % (
            i % 4, i * 1.5, i % 3, i % 5, i % 2, x, y, x + 1, y, x + 1, y + 1, x, y + 1, x, y))
    csv = os.path.join(folder, "grid.csv")
    with open(csv, "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "grid.csvt"), "w") as out:
        out.write("String,Real,Real,Real,Real,String\n")
    shp = os.path.join(folder, "grid.shp")
    subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", shp, csv, "-oo", "GEOM_POSSIBLE_NAMES=wkt",
                    "-oo", "KEEP_GEOM_COLUMNS=NO", "-a_srs", "EPSG:4326", "-nln", "grid"], check=True)
    plain = os.path.join(folder, "plain.csv")
    with open(plain, "w") as out:
        out.write("name,size\none,1\ntwo,2\n")
    return shp, plain


def make_raster(folder):
    """4 x 2 pixels over 30 50 .. 34 52: the left column white, the rest red."""
    pixels = bytearray()
    for _ in range(2):
        for column in range(4):
            pixels += bytes((255, 255, 255) if column == 0 else (200, 30, 30))
    ppm = os.path.join(folder, "raster.ppm")
    with open(ppm, "wb") as out:
        out.write(b"P6\n4 2\n255\n" + bytes(pixels))
    tif = os.path.join(folder, "raster.tif")
    subprocess.run(["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "30", "52", "34", "50",
                    ppm, tif], check=True)
    return tif


def pixels(image):
    """An image as rows of ARGB words."""
    image = image.convertToFormat(QImage.Format_ARGB32)
    data = bytes(image.constBits())[:image.sizeInBytes()]
    return numpy.frombuffer(data, dtype=numpy.uint32).reshape(image.height(), image.bytesPerLine() // 4)


def new_image(width=800, height=600):
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(Qt.white)
    return image


def message(call):
    try:
        call()
    except RuntimeError as error:
        return str(error)
    return None


class RenderLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.render = vantro.core()
        cls.io = qel_core_core.ShadowIO(cls.render)
        cls.io.setDefaultCatalog(cls.gui.catalog())
        cls.folder = tempfile.mkdtemp(dir=_sandbox.name)
        cls.grid_path, plain_path = make_grid(cls.folder)
        cls.grid = cls.io.openfile(cls.grid_path)
        cls.plain = cls.io.openfile(plain_path)
        cls.raster_path = make_raster(cls.folder)
        cls.raster = cls.io.openfile(cls.raster_path)

    def vector(self):
        return qel_render.ShadowVectorLayer(self.render, self.grid)

    def gone_layer(self):
        """A wrapper whose layer a map deleted."""
        held = qel_render.ShadowMap([self.vector()])
        watcher = held.layers()[0]
        del held
        return watcher

    # ---- contexts

    def test_a_new_context_shows_its_device_until_given_a_rectangle_and_system(self):
        image = new_image()
        painter = QPainter(image)
        context = qel_render.ShadowContext(painter)
        self.assertEqual(context.get_rect(), QRectF(0, 0, 800, 600))
        none = context.get_cs()
        self.assertTrue(none.isEmpty())
        self.assertFalse(context.isFullDataForDrawLayer())
        for empty in (QRectF(0, 0, 0, 10), QRectF(0, 0, 10, -1), (0, 0, float("nan"), 10)):
            context.set_rect(empty)
            self.assertEqual(context.get_rect(), QRectF(0, 0, 800, 600))
        context.set_cs(self.grid.coordSystem())
        self.assertTrue(context.isFullDataForDrawLayer())
        context.set_cs(none)
        self.assertFalse(context.isFullDataForDrawLayer())
        context.set_cs(self.grid.coordSystem())
        context.set_cs(None)
        self.assertFalse(context.isFullDataForDrawLayer())
        context.set_dpi(150)
        self.assertEqual(context.get_dpi(), 150)
        context.set_pseudo_zoom(True)
        self.assertTrue(context.get_pseudo_zoom())
        context.beginDraw()  # active already: nothing
        self.assertTrue(painter.isActive())
        context.endDraw()
        self.assertFalse(painter.isActive())
        context.endDraw()  # inactive: nothing
        context.beginDraw()
        self.assertTrue(painter.isActive())
        painter.end()
        self.assertIn("painter", message(lambda: qel_render.ShadowContext(None)))

    # ---- layers

    def test_wrappers_are_equal_when_they_watch_the_same_layer_or_none(self):
        held = qel_render.ShadowMap([self.vector(), self.vector()])
        first, second = held.layers()
        again = held.layers()[0]
        self.assertTrue(qel_render.ShadowLayer.isEquals(first, again))
        self.assertFalse(qel_render.ShadowLayer.isEquals(first, second))
        self.assertTrue(qel_render.ShadowLayer.isEquals(self.gone_layer(), None))
        self.assertIs(type(first), qel_render.ShadowVectorLayer)

    def test_an_owning_wrapper_forwards_the_layers_signals_and_a_watching_one_stays_silent(self):
        layer = self.vector()
        redraws, changes = [], []
        layer.needRedraw.connect(lambda: redraws.append(1))
        layer.dataChanged.connect(lambda: changes.append(1))
        held = qel_render.ShadowMap([layer])
        watcher = held.layers()[0]
        quiet = []
        watcher.needRedraw.connect(lambda: quiet.append(1))
        watcher.dataChanged.connect(lambda: quiet.append(1))
        setters = [(layer.set_opacity, 40), (layer.setZoomRestrict, True), (layer.setZoomMin, 5000.0),
                   (layer.setZoomMax, 100.0), (layer.set_label, "k"), (layer.set_label_visible, True),
                   (layer.set_label_overhang, 10), (layer.set_label_color, QColor(0, 0, 255))]
        for setter, value in setters:
            before = len(redraws)
            setter(value)
            self.assertEqual(len(redraws), before + 1, setter.__name__)
        layer.set_name("renamed")
        self.assertEqual(len(redraws), len(setters))
        # No comparison of the zoom range.
        self.assertEqual((layer.zoomRestrict(), layer.zoomMin(), layer.zoomMax()), (True, 5000.0, 100.0))
        watcher.set_opacity(10)
        self.assertEqual(quiet, [])
        self.assertEqual(changes, [])
        self.grid.insert([qel_core_dp.Feature({"k": "new", "v": 1.0})])
        self.assertEqual(changes, [1])
        self.grid.rollBack()

    def test_a_raster_wrapper_never_signals(self):
        layer = qel_render.ShadowRasterLayer(self.render, self.raster)
        heard = []
        for signal in (layer.needRedraw, layer.dataChanged, layer.internalDelete):
            signal.connect(lambda: heard.append(1))
        layer.set_grayscale(True)
        layer.set_brightness(30)
        layer.set_opacity(50)
        self.assertEqual(heard, [])

    def test_a_layer_draws_as_gdal_rasterizes_the_same_file(self):
        layer = self.vector()
        solid = qel_core_geometry.ShadowStyle.from_torvel('Pen (1,1,0) Brush (2,0,0)')
        layer.set_override_style(solid)
        x, y, w, h = layer.bounds()
        # The bounds grown to the image's aspect, about their centre.
        grown = w * 600 / 800
        box = (x, y, w, h)
        image = new_image()
        painter = QPainter(image)
        context = qel_render.ShadowContext(painter)
        context.set_cs(layer.cs())
        context.set_rect(box)
        layer.draw(context)
        painter.end()
        shown = context.get_rect()
        self.assertAlmostEqual(shown.height(), grown)
        burnt = os.path.join(self.folder, "burnt.tif")
        gdal.Rasterize(burnt, self.grid_path, width=800, height=600, burnValues=[255], outputType=gdal.GDT_Byte,
                       outputBounds=[shown.x(), shown.y(), shown.x() + shown.width(), shown.y() + shown.height()],
                       allTouched=False)
        expected = gdal.Open(burnt).ReadAsArray() > 0
        drawn = (pixels(image)[:, :800] & 0xffffff) != 0xffffff
        union = numpy.logical_or(expected, drawn).sum()
        self.assertGreater(numpy.logical_and(expected, drawn).sum() / union, 0.97)

        # Without a system the layer fills the device; the context stays as it was.
        image = new_image()
        painter = QPainter(image)
        context = qel_render.ShadowContext(painter)
        layer.draw(context)
        painter.end()
        self.assertEqual(context.get_rect(), QRectF(0, 0, 800, 600))
        self.assertTrue(context.get_cs().isEmpty())
        rows = numpy.nonzero(((pixels(image)[:, :800] & 0xffffff) != 0xffffff).any(axis=1))[0]
        self.assertEqual((rows.min(), rows.max()), (100, 499))  # 800 wide: the grid is 400 high, centred

    # ---- vector layer settings

    def test_vector_settings_read_back_as_set(self):
        red = QColor(255, 0, 0)
        cases = [
            ("opacity 25 kept by a colour change", [("set_label_opacity", 25), ("set_label_color", red)],
             "get_label_opacity", 25),
            ("opacity 100 then red", [("set_label_opacity", 100), ("set_label_color", red)], "get_label_opacity", 0),
            ("halo 3", [("set_label_backgroundSize", 3)], "get_label_backgroundSize", 3),
            ("override style None", [("set_override_style", None)], "get_override_style", None),
            ("no hot link", [], "get_hotlink", ""),
            ("label field", [("set_label", "k")], "get_label", "k"),
            ("shadow", [("set_label_shadow", True)], "get_label_shadow", True),
            ("centroids", [("set_show_centroid", True)], "get_show_centroid", True),
            ("background type", [("set_label_backgroundType", 2)], "get_label_backgroundType", 2),
        ]
        for name, calls, getter, expected in cases:
            with self.subTest(name):
                layer = self.vector()
                for setter, value in calls:
                    getattr(layer, setter)(value)
                self.assertEqual(getattr(layer, getter)(), expected)
        layer = self.vector()
        layer.set_label_opacity(100)
        layer.set_label_color(red)
        self.assertEqual(layer.get_label_color(), QColor(255, 0, 0, 255))
        font = layer.get_label_font()
        font.setPointSize(17)
        layer.set_label_font(font)
        self.assertEqual(layer.get_label_font().pointSize(), 17)
        layer.set_hotlink("k")
        self.assertEqual(layer.get_hotlink(), "k")

    def test_an_override_style_is_shared_and_none_keeps_it_for_later(self):
        layer = self.vector()
        polygon = qel_core_geometry.ShadowStyle.from_torvel('Pen (1,2,0) Brush (2,16711680)')
        layer.set_override_style(polygon)
        collection = layer.get_override_style()
        self.assertIs(type(collection), qel_core_geometry.ShadowCollectionStyle)
        self.assertTrue(collection.polygon().isEqual(polygon))
        # A collection given is the layer's very style: later changes reach the layer.
        layer.set_override_style(collection)
        line = qel_core_geometry.ShadowStyle.from_torvel('Pen (3,2,255)')
        collection.for_line(line)
        self.assertTrue(layer.get_override_style().line().isEqual(line))
        layer.set_override_style(None)
        self.assertIsNone(layer.get_override_style())
        layer.set_override_style(qel_core_geometry.ShadowStyle())  # a wrapper without a style
        self.assertIsNone(layer.get_override_style())

    def test_layers_are_made_by_the_applications_render(self):
        self.assertIs(type(self.render), qel_render.Render)
        self.assertTrue(issubclass(qel_render.Render, qel_core_core.Core))
        with self.assertRaises(TypeError):
            qel_render.ShadowVectorLayer("render", self.grid)
        self.assertIs(type(qel_render.ShadowCosmeticLayer(self.render, self.grid)), qel_render.ShadowCosmeticLayer)

    def test_a_table_without_geometry_gets_no_layer(self):
        self.assertEqual(message(lambda: qel_render.ShadowVectorLayer(self.render, self.plain)),
                         "Error during create vector layer")
        self.assertEqual(message(lambda: qel_render.ShadowRasterLayer(self.render, self.plain)),
                         "Error during create raster layer")

    def test_a_gone_layers_setters_refuse_and_getters_raise(self):
        layer = self.gone_layer()
        for setter, value in [("set_label", "k"), ("set_label_opacity", 5), ("set_override_style", None),
                              ("set_label_placement_policy", 1), ("set_label_pointLayout", qel_render.ShadowLabelLayout())]:
            with self.subTest(setter):
                self.assertIn(message(lambda: getattr(layer, setter)(value)), NO_LAYER)
        for getter in ("get_label", "get_label_opacity", "get_label_overhang", "get_label_pointLayout", "bounds"):
            with self.subTest(getter):
                self.assertEqual(message(getattr(layer, getter)), GONE)
        layer.set_name("quiet")
        layer.set_opacity(3)  # logged, nothing else
        self.assertEqual((layer.get_name(), layer.get_opacity(), layer.is_visible()), ("", 100, False))

    # ---- labels

    def test_label_placement_and_layout_clamp_as_stored(self):
        cases = [("set_label_overhang", 500, "get_label_overhang", 100),
                 ("set_label_overhang", -1000, "get_label_overhang", -411),
                 ("set_label_linePosition", 7, "get_label_linePosition", 2),
                 ("set_label_linePosition", -3, "get_label_linePosition", 0),
                 ("set_label_areaPosition", 5, "get_label_areaPosition", 1),
                 ("set_label_areaInterior", 3, "get_label_areaInterior", 1),
                 ("set_label_placement_policy", 3, "get_label_placement_policy", 3),
                 ("set_label_useClip", False, "get_label_useClip", False),
                 ("set_label_useClip", True, "get_label_useClip", True),
                 ("set_label_supressDuplicates", True, "get_label_supressDuplicates", True),
                 ("set_label_lineKeepDirection", True, "get_label_lineKeepDirection", True),
                 ("set_label_rangeMin", 2.5, "get_label_rangeMin", 2.5)]
        layer = self.vector()
        for setter, value, getter, expected in cases:
            with self.subTest(setter=setter, value=value):
                getattr(layer, setter)(value)
                self.assertEqual(getattr(layer, getter)(), expected)

    def test_line_alignment_follows_the_mode_and_the_anchor_edges(self):
        layer = self.vector()
        layer.set_label_horizontalAlign(3)
        layer.set_label_horizontalAlign(1)
        self.assertEqual(layer.get_label_horizontalAlign(), 1)
        layer.set_label_horizontalAlign(2)
        self.assertEqual(layer.get_label_horizontalAlign(), 2)
        for position, expected in ((8, 3), (7, 3), (4, 4), (2, 2)):
            with self.subTest(position=position):
                line = qel_render.ShadowLabelLayout()
                line.set_pos(position)
                layer.set_label_lineLayout(line)
                self.assertEqual(layer.get_label_horizontalAlign(), expected)
        layer.set_label_horizontalAlign(1)
        self.assertEqual(layer.get_label_horizontalAlign(), 1)

    def test_section_layouts_clamp_offsets_and_keep_the_other_sections(self):
        layer = self.vector()
        point = qel_render.ShadowLabelLayout()
        self.assertEqual((point.get_pos(), point.get_offset(), point.get_visible()), (0, QSize(2, 2), True))
        point.set_pos(3)
        point.set_offset(QSize(150, -5))
        point.set_visible(False)
        layer.set_label_pointLayout(point)
        stored = layer.get_label_pointLayout()
        self.assertEqual((stored.get_pos(), stored.get_offset(), stored.get_visible()), (3, QSize(100, 0), False))
        self.assertTrue(layer.get_label_lineLayout().get_visible())
        self.assertTrue(layer.get_label_areaLayout().get_visible())
        line = qel_render.ShadowLabelLayout()
        line.set_offset(QSize(40, 7))
        layer.set_label_lineLayout(line)
        self.assertEqual(layer.get_label_lineLayout().get_offset(), QSize(0, 7))
        self.assertEqual(qel_render.ShadowLabelLayout.fromQt(int(Qt.LeftEdge | Qt.RightEdge)), 0)
        self.assertEqual(qel_render.ShadowLabelLayout.fromQt(int(Qt.TopEdge | Qt.RightEdge)), 7)
        self.assertEqual(qel_render.ShadowLabelLayout.toQt(9), 0)
        self.assertEqual(qel_render.ShadowLabelLayout.toQt(1), int(Qt.RightEdge | Qt.BottomEdge))

    # ---- raster layers

    def draw_raster(self, layer):
        image = new_image(40, 20)
        image.fill(QColor(0, 0, 255))
        painter = QPainter(image)
        context = qel_render.ShadowContext(painter)
        layer.draw(context)
        painter.end()
        return pixels(image)[:, :40]

    def test_raster_settings_read_back_and_draw(self):
        layer = qel_render.ShadowRasterLayer(self.render, self.raster)
        self.assertIs(type(layer), qel_render.ShadowRasterLayer)
        drawn = self.draw_raster(layer)
        self.assertEqual(drawn[10, 5] & 0xffffff, 0xffffff)
        self.assertEqual(drawn[10, 30] & 0xffffff, 0xc81e1e)

        layer.set_transparentColor(QColor(255, 255, 255))
        self.assertEqual(layer.get_transparentColor(), QColor(255, 255, 255))
        drawn = self.draw_raster(layer)
        self.assertEqual(drawn[10, 5] & 0xffffff, 0x0000ff)  # the blue below shows through
        layer.set_transparentColor(QColor())
        self.assertTrue(layer.get_transparentColor().isValid())
        self.assertEqual(self.draw_raster(layer)[10, 5] & 0xffffff, 0xffffff)

        layer.set_grayscale(True)
        self.assertTrue(layer.get_grayscale())
        red, green, blue = (int(self.draw_raster(layer)[10, 30]) >> shift & 0xff for shift in (16, 8, 0))
        self.assertEqual(red, green)
        self.assertEqual(green, blue)

        for percent in (-100, -37, 0, 50, 100):
            with self.subTest(percent=percent):
                layer.set_brightness_percent(percent)
                self.assertEqual(layer.get_brightness_percent(), percent)
                layer.set_contrast_percent(percent)
                self.assertEqual(layer.get_contrast_percent(), percent)
        layer.set_brightness(255)
        layer.set_contrast(0)
        layer.set_grayscale(False)
        self.assertEqual(self.draw_raster(layer)[10, 30] & 0xffffff, 0xffffff)  # brightest


if __name__ == "__main__":
    unittest.main()
