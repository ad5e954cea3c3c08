"""Geometries in a plain Python process with the build's plug-ins: every
kind as its own class, the text forms against GDAL, predicates and
operations against shapely, measures and reprojection against pyproj."""

import math
import os
import re
import tempfile
import unittest

import vantro_test_sandbox  # noqa: E402,F401  (before Qt reads a home)

import pyproj  # noqa: E402
import shapely.wkt  # noqa: E402
from osgeo import ogr  # noqa: E402
from PySide2.QtCore import QPointF, QRectF  # noqa: E402
from PySide2.QtGui import QTransform  # noqa: E402
from shapely.validation import explain_validity  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_geometry as G  # noqa: E402
from vantro import qel_cs, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")
Geometry = G.ShadowGeometry

WKTS = [
    "POINT (30.5 60.25)",
    "LINESTRING (0 0, 10 5, 20 -3)",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))",
    "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2), (6 6, 6 8, 8 8, 8 6, 6 6))",
    "MULTIPOINT ((1 2), (3 4), (-5 6))",
    "MULTILINESTRING ((0 0, 1 1), (2 2, 3 5, 4 4))",
    "MULTIPOLYGON (((0 0, 4 0, 4 4, 0 4, 0 0)), ((10 10, 12 10, 12 12, 10 12, 10 10), (10.5 10.5, 10.5 11, 11 11, 10.5 10.5)))",
    "GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 2 2), POLYGON ((0 0, 1 0, 1 1, 0 0)))",
    "GEOMETRYCOLLECTION EMPTY",
    "LINESTRING EMPTY",
]

# Pairs that touch, overlap, nest, cross, coincide and lie apart.
PAIRS = [
    ("touch", "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))", "POLYGON ((2 0, 4 0, 4 2, 2 2, 2 0))"),
    ("overlap", "POLYGON ((0 0, 3 0, 3 3, 0 3, 0 0))", "POLYGON ((2 1, 5 1, 5 4, 2 4, 2 1))"),
    ("nest", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"),
    ("cross", "LINESTRING (0 0, 4 4)", "LINESTRING (0 4, 4 0)"),
    ("line through area", "LINESTRING (-1 1, 5 1)", "POLYGON ((0 0, 3 0, 3 3, 0 3, 0 0))"),
    ("coincide", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", "POLYGON ((1 0, 1 1, 0 1, 0 0, 1 0))"),
    ("apart", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", "POINT (5 5)"),
    ("point on edge", "POINT (1 0.5)", "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"),
]
PREDICATES = ["equals", "contains", "crosses", "disjoint", "intersects", "overlaps", "touches", "within", "covers"]


def shape(g):
    return shapely.wkt.loads(g.to_wkt())


def area_close(test, ours, theirs, what):
    if theirs.is_empty:
        test.assertTrue(ours is None or ours.area() == 0, what)
        return
    test.assertIsNotNone(ours, what)
    test.assertLessEqual(abs(shape(ours).symmetric_difference(theirs).area), 1e-9 * max(theirs.area, 1.0), what)


class Frame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.wgs = vantro.orvex_factory().fromEpsg(4326)

    def test_an_empty_wrapper_fails_every_member_and_keeps_failing(self):
        empty = Geometry()
        self.assertFalse(empty)
        message = "Internal object of type 'N6norvia8geometry8GeometryE' does not exist"
        calls = [empty.type, empty.id, empty.name, empty.bounds, empty.cs, empty.to_wkt, empty.to_wkb, empty.area,
                 empty.length, empty.is_valid, lambda: empty.set_cs(None), lambda: empty.intersects(empty),
                 lambda: Geometry.clone(empty), lambda: Geometry.convertGeometryToJson(empty),
                 lambda: G.ShadowPoint(1, 2).distance(empty), lambda: G.ShadowCollection().append(empty)]
        for call in calls + calls:
            with self.subTest(call=call), self.assertRaises(RuntimeError) as caught:
                call()
            self.assertEqual(str(caught.exception), message)
        self.assertIsNone(Geometry.reproject(empty, self.wgs))
        with self.assertRaises(RuntimeError) as caught:
            G.ShadowPointsLS(G.ShadowLineString([(0, 0), (1, 1)])).at(5)
        self.assertIn("out of range", str(caught.exception))

    def test_each_native_kind_comes_as_its_class(self):
        R = QRectF(0, 0, 4, 2)
        cases = [
            (Geometry.from_wkt("POINT (1 2)"), G.ShadowPoint, "Point", G.Type.Point),
            (G.ShadowLine((0, 0), (1, 1)), G.ShadowLine, "Line", G.Type.Line),
            (Geometry.from_wkt("LINESTRING (0 0, 1 1)"), G.ShadowLineString, "LineString", G.Type.LineString),
            (Geometry.from_wkt(WKTS[3]), G.ShadowPolygon, "Polygon", G.Type.Polygon),
            (Geometry.from_wkt(WKTS[4]), G.ShadowMultiPoint, "MultiPoint", G.Type.MultiPoint),
            (Geometry.from_wkt(WKTS[5]), G.ShadowMultiLineString, "MultiLineString", G.Type.MultiLineString),
            (Geometry.from_wkt(WKTS[6]), G.ShadowMultiPolygon, "MultiPolygon", G.Type.MultiPolygon),
            (Geometry.from_wkt(WKTS[7]), G.ShadowCollection, "GeometryCollection", G.Type.GeometryCollection),
            (Geometry.geometryFromMif("Rect 0 0 4 2"), G.ShadowRectangle, "Rectangle", G.Type.Rectangle),
            (Geometry.geometryFromMif("RoundRect 0 0 4 2 1"), G.ShadowRoundRectangle, "RoundRectangle",
             G.Type.RoundedRectangle),
            (G.ShadowEllipse(R), G.ShadowEllipse, "Ellipse", G.Type.Ellipse),
            (Geometry.geometryFromMif("Arc 0 0 4 2\n  0 90"), G.ShadowArc, "Arc", G.Type.Arc),
            (G.ShadowText("Tver", R), G.ShadowText, "Text", G.Type.Text),
            (Geometry.clone(G.ShadowText("Tver", R)), G.ShadowText, "Text", G.Type.Text),
            (Geometry.centroid(Geometry.from_wkt(WKTS[2])), G.ShadowPoint, "Point", G.Type.Point),
            (Geometry.buffer(G.ShadowPoint(0, 0), 1), G.ShadowPolygon, "Polygon", G.Type.Polygon),
        ]
        for geometry, cls, kind, code in cases:
            with self.subTest(kind=kind):
                self.assertIs(type(geometry), cls)
                self.assertEqual((geometry.id(), geometry.type()), (kind, code))
                self.assertTrue(geometry)
        self.assertEqual(int(G.Type.RoundedRectangle), 12)
        self.assertTrue(issubclass(G.ShadowMultiPoint, G.ShadowCollection))
        self.assertTrue(issubclass(G.ShadowRoundRectangle, G.ShadowRectangle))

    def test_a_record_keeps_the_kind_of_its_geometry(self):
        from vantro import qel_core_dp
        feature = qel_core_dp.Feature({"+geometry": G.ShadowEllipse((0, 0, 2, 1))})
        self.assertIs(type(feature["+geometry"]), G.ShadowEllipse)

    def test_system_and_bounds(self):
        point = G.ShadowPoint(3.5, -2, self.wgs)
        self.assertEqual(point.bounds(), QRectF(3.5, -2, 0, 0))
        self.assertEqual(point.get_pos(), QPointF(3.5, -2))
        self.assertFalse(point.cs().isEmpty())
        point.set_cs(None)
        self.assertTrue(point.cs().isEmpty())
        self.assertTrue(G.ShadowLine((0, 0), (1, 1)).cs().isEmpty())


class TextForms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.factory = vantro.orvex_factory()

    def test_wkb_round_trips_through_gdal(self):
        for wkt in WKTS:
            with self.subTest(wkt=wkt):
                wkb = bytes(Geometry.from_wkt(wkt).to_wkb().data())
                self.assertEqual(wkb[0], 1)
                theirs = ogr.CreateGeometryFromWkb(wkb)
                self.assertTrue(theirs.Equals(ogr.CreateGeometryFromWkt(wkt)) or theirs.IsEmpty(), theirs.ExportToWkt())
                self.assertEqual(theirs.IsEmpty(), ogr.CreateGeometryFromWkt(wkt).IsEmpty())
                back = Geometry.from_wkb(ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkb())
                self.assertTrue(ogr.CreateGeometryFromWkt(back.to_wkt()).Equals(ogr.CreateGeometryFromWkt(wkt))
                                or back.to_wkt().endswith("EMPTY"))

    def test_json_of_the_plain_kinds_is_geojson_and_other_kinds_raise(self):
        for wkt in WKTS[:8]:
            with self.subTest(wkt=wkt):
                text = Geometry.convertGeometryToJson(Geometry.from_wkt(wkt))
                self.assertTrue(ogr.CreateGeometryFromJson(text).Equals(ogr.CreateGeometryFromWkt(wkt)), text)
                back = Geometry.geometryFromJson(ogr.CreateGeometryFromWkt(wkt).ExportToJson())
                self.assertEqual(back.id(), Geometry.from_wkt(wkt).id())
        for kind in [G.ShadowEllipse((0, 0, 2, 1)), G.ShadowRectangle((0, 0, 2, 1)), G.ShadowText("a", (0, 0, 2, 1))]:
            with self.subTest(kind=kind.id()), self.assertRaises(RuntimeError) as caught:
                Geometry.convertGeometryToJson(kind)
            self.assertIn(kind.id(), str(caught.exception))

    def test_srid_prefix_takes_its_system(self):
        utm = self.factory.fromEpsg(32633)
        wgs = self.factory.fromEpsg(4326)
        extended = Geometry.from_wkt("SRID=4326;POINT (30 60)", utm)
        self.assertEqual(self.factory.toEpsg(extended.cs()), 4326)
        self.assertEqual(extended.get_pos(), QPointF(30, 60))
        self.assertTrue(Geometry.from_wkt("POINT (30 60)").cs().isEmpty())
        self.assertEqual(self.factory.toEpsg(Geometry.from_wkt("POINT (30 60)", wgs).cs()), 4326)
        with self.assertRaises(RuntimeError):
            Geometry.from_wkt("srid=4326;POINT (30 60)", utm)  # the plain reader knows no prefix
        with self.assertRaises(RuntimeError) as caught:
            Geometry.from_wkt("SRID=999999;POINT (30 60)")
        self.assertIn("999999", str(caught.exception))

    def mif_objects(self):
        with open(os.path.join(TAB_DIR, "all_geoms.mif")) as mif:
            body = mif.read().split("\nData\n", 1)[1]
        return [block for block in re.split(r"\n\s*\n", body) if block.strip()]

    def test_each_mif_object_reads_as_the_kind_gdal_implies(self):
        implied = {"POINT": "Point", "LINESTRING": "LineString", "MULTILINESTRING": "MultiLineString",
                   "MULTIPOINT": "MultiPoint", "POLYGON": "Polygon", "GEOMETRYCOLLECTION": "GeometryCollection"}
        # GDAL has no kinds for these clauses: it writes their outlines or anchor point.
        own = {"Rect": "Rectangle", "RoundRect": "RoundRectangle", "Ellipse": "Ellipse", "Arc": "Arc", "Text": "Text",
               "Line": "Line"}
        source = ogr.Open(os.path.join(TAB_DIR, "all_geoms.mif"))
        theirs = [feature.GetGeometryRef().Clone() for feature in source.GetLayer(0)]
        blocks = self.mif_objects()
        self.assertEqual(len(blocks), len(theirs))
        for block, gdal in zip(blocks, theirs):
            keyword = block.split()[0]
            with self.subTest(mif=block.splitlines()[0]):
                ours = Geometry.geometryFromMif(block)
                self.assertEqual(ours.id(), own.get(keyword, implied[gdal.GetGeometryName()]))
                if keyword in ("Rect", "RoundRect", "Ellipse"):
                    x0, x1, y0, y1 = gdal.GetEnvelope()
                    bounds = ours.bounds()
                    # GDAL's ellipse is a polygon of its vertices: they reach the box within its step.
                    delta = 1e-3 if keyword == "Ellipse" else 1e-9
                    for a, b in zip((bounds.left(), bounds.right(), bounds.top(), bounds.bottom()), (x0, x1, y0, y1)):
                        self.assertAlmostEqual(a, b, delta=delta)
                elif keyword not in ("Arc", "Text"):
                    mine = ogr.CreateGeometryFromWkt(ours.to_wkt())
                    self.assertTrue(mine.Equals(gdal) or mine.Distance(gdal) < 1e-9 and
                                    abs(mine.GetArea() - gdal.GetArea()) < 1e-9, (mine.ExportToWkt(), gdal.ExportToWkt()))

    def test_each_kind_written_as_mif_reads_back_in_gdal_as_the_same_shape(self):
        shapes = [Geometry.from_wkt(w) for w in WKTS[:7]] + [
            G.ShadowLine((0, 0), (3, 4)), G.ShadowRectangle((0, 0, 4, 2)), G.ShadowRoundRectangle((0, 0, 4, 2), 0.5, 0.5),
            G.ShadowEllipse((0, 0, 4, 2)), G.ShadowArc((0, 0, 4, 2), 0, 90)]
        with tempfile.TemporaryDirectory() as folder:
            for n, geometry in enumerate(shapes):
                with self.subTest(kind=geometry.id()):
                    path = os.path.join(folder, "one%d.mif" % n)
                    with open(path, "w") as mif:
                        mif.write('Version 300\nCharset "Neutral"\nDelimiter ","\nColumns 1\n  id Integer\nData\n\n')
                        mif.write(Geometry.geometryToMif(geometry) + "\n")
                    with open(path[:-4] + ".mid", "w") as mid:
                        mid.write("1\n")
                    source = ogr.Open(path)
                    feature = source.GetLayer(0).GetNextFeature()
                    gdal = feature.GetGeometryRef().Clone()
                    ours = shape(geometry)
                    theirs = shapely.wkt.loads(gdal.ExportToWkt())
                    if geometry.id() in ("Ellipse", "RoundRectangle", "Arc"):
                        # GDAL draws the curves with its own steps: the same outline within a step.
                        self.assertLess(ours.hausdorff_distance(theirs), 0.05, gdal.ExportToWkt())
                    else:
                        self.assertTrue(ours.equals(theirs), (geometry.to_wkt(), gdal.ExportToWkt()))


class Operations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()

    def test_predicates_and_matrix_agree_with_shapely(self):
        for name, a_wkt, b_wkt in PAIRS:
            a, b = Geometry.from_wkt(a_wkt), Geometry.from_wkt(b_wkt)
            sa, sb = shapely.wkt.loads(a_wkt), shapely.wkt.loads(b_wkt)
            for first, second, sf, ss in ((a, b, sa, sb), (b, a, sb, sa)):
                for predicate in PREDICATES:
                    with self.subTest(pair=name, predicate=predicate, first=first.id()):
                        self.assertEqual(getattr(first, predicate)(second), getattr(sf, predicate)(ss))
                with self.subTest(pair=name, relate=True):
                    self.assertEqual(first.relate(second), sf.relate(ss))
                    self.assertEqual(len(first.relate(second)), 9)
            self.assertTrue(a.almost_equals(a, 0.0))

    def test_derived_geometries_agree_with_shapely(self):
        operations = [("difference", "difference"), ("intersection", "intersection"),
                      ("symmetric_difference", "symmetric_difference"), ("_union", "union")]
        for name, a_wkt, b_wkt in PAIRS:
            a, b = Geometry.from_wkt(a_wkt), Geometry.from_wkt(b_wkt)
            sa, sb = shapely.wkt.loads(a_wkt), shapely.wkt.loads(b_wkt)
            for ours, theirs in operations:
                with self.subTest(pair=name, operation=ours):
                    area_close(self, getattr(Geometry, ours)(a, b), getattr(sa, theirs)(sb), ours)
            for ours, theirs in (("convex_hull", sa.convex_hull), ("envelope", sa.envelope)):
                with self.subTest(pair=name, operation=ours):
                    area_close(self, getattr(Geometry, ours)(a), theirs, ours)
            with self.subTest(pair=name, operation="boundary"):
                ours = Geometry.boundary(a)
                if sa.boundary.is_empty:
                    self.assertIsNone(ours)
                else:
                    self.assertLessEqual(abs(shape(ours).length - sa.boundary.length), 1e-9 * sa.length)
            with self.subTest(pair=name, operation="buffer"):
                theirs = sa.buffer(0.75, 16, cap_style=1, join_style=1, mitre_limit=5.0)
                self.assertAlmostEqual(Geometry.buffer(a, 0.75).area() / theirs.area, 1.0, delta=1e-9)

    def test_centroid_is_a_point_inside(self):
        horseshoe = Geometry.from_wkt("POLYGON ((0 0, 10 0, 10 10, 8 10, 8 2, 2 2, 2 10, 0 10, 0 0))")
        centre = Geometry.centroid(horseshoe)
        self.assertIs(type(centre), G.ShadowPoint)
        self.assertTrue(shape(horseshoe).contains(shape(centre)))

    def test_validity_reasons_are_shapelys(self):
        for wkt in ["POLYGON ((0 0, 4 4, 4 0, 0 4, 0 0))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))",
                    "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 5 1, 5 2, 1 2, 1 1))"]:
            with self.subTest(wkt=wkt):
                g = Geometry.from_wkt(wkt)
                self.assertEqual(g.is_valid_reason(), explain_validity(shapely.wkt.loads(wkt)))
                self.assertEqual(g.is_valid(), shapely.wkt.loads(wkt).is_valid)

    def test_clone_shares_nothing_and_transforms_make_new_objects(self):
        polygon = G.ShadowPolygon([(0, 0), (4, 0), (4, 4), (0, 4)])
        copy = Geometry.clone(polygon)
        G.ShadowPointsLS(copy.exterior()).set(1, (9, 0))
        self.assertEqual(polygon.to_wkt(), "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")
        moved = Geometry.affine_transform(polygon, QTransform.fromTranslate(10, 20))
        self.assertEqual(moved.bounds(), QRectF(10, 20, 4, 4))
        turned = Geometry.rotate(G.ShadowPoint(1, 0), QPointF(0, 0), 90)
        self.assertAlmostEqual(turned.get_pos().x(), 0, delta=1e-12)
        self.assertAlmostEqual(turned.get_pos().y(), 1, delta=1e-12)
        self.assertEqual(polygon.bounds(), QRectF(0, 0, 4, 4))
        self.assertEqual(Geometry.normalize(polygon).id(), "Polygon")

    def test_lines_split_and_close(self):
        pieces = Geometry.polyline_split(Geometry.from_wkt("LINESTRING (0 0, 10 0)"),
                                         Geometry.from_wkt("LINESTRING (5 -1, 5 1)"))
        self.assertEqual((pieces.id(), pieces.count()), ("MultiLineString", 2))
        lines = Geometry.convertToMultiLineString(Geometry.from_wkt(WKTS[3]))
        self.assertEqual((lines.id(), lines.count()), ("MultiLineString", 3))
        closed = Geometry.convertFromLineStringsToPolygons(Geometry.from_wkt("LINESTRING (0 0, 4 0, 4 4, 0 0)"))
        self.assertEqual((closed.id(), closed.area()), ("Polygon", 8.0))
        self.assertIsNone(Geometry.convertFromLineStringsToPolygons(Geometry.from_wkt("LINESTRING (0 0, 4 0)")))

    def test_reproject_equals_pyproj_on_every_vertex(self):
        factory = vantro.orvex_factory()
        wgs, utm = factory.fromEpsg(4326), factory.fromEpsg(32633)
        transformer = pyproj.Transformer.from_crs(4326, 32633, always_xy=True)
        source = Geometry.from_wkt("POLYGON ((14 50, 16 50, 16 52, 14 52, 14 50), (14.5 50.5, 14.5 51, 15 51, 14.5 50.5))", wgs)
        result = Geometry.reproject(source, utm)
        self.assertEqual(factory.toEpsg(result.cs()), 32633)
        ours = shape(result)
        rings = [ours.exterior] + list(ours.interiors)
        theirs = [shapely.wkt.loads(source.to_wkt()).exterior] + list(shapely.wkt.loads(source.to_wkt()).interiors)
        for mine, original in zip(rings, theirs):
            for (x, y), (lon, lat) in zip(mine.coords, original.coords):
                ex, ey = transformer.transform(lon, lat)
                self.assertAlmostEqual(x, ex, delta=1e-3)
                self.assertAlmostEqual(y, ey, delta=1e-3)
        back = Geometry.reproject(result, wgs)
        for (lon, lat), (x, y) in zip(shape(back).exterior.coords, theirs[0].coords):
            self.assertAlmostEqual(lon, x, delta=1e-9)
            self.assertAlmostEqual(lat, y, delta=1e-9)


class Measures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.factory = vantro.orvex_factory()

    def test_plane_measures_without_a_system(self):
        polygon = Geometry.from_wkt(WKTS[3])
        line = Geometry.from_wkt("LINESTRING (0 0, 3 4)")
        cases = [
            (polygon.area(), 100 - 8), (polygon.perimeter(), 40 + 16), (polygon.length(), 0.0),
            (line.length(), 5.0), (line.perimeter(), 0.0), (line.area(), 0.0),
            (G.ShadowPoint(0, 0).distance(G.ShadowPoint(3, 4)), 5.0),
            (G.ShadowPoint(0, 0, self.factory.fromEpsg(4326)).distance(G.ShadowPoint(3, 4), qel_cs.ShadowLinearUnit.kilometer()), 5.0),
        ]
        for n, (ours, expected) in enumerate(cases):
            with self.subTest(case=n):
                self.assertAlmostEqual(ours, expected, delta=1e-12)
        plane = [((0, 0), (0, 1), (1.0, 0.0)), ((0, 0), (1, 0), (1.0, 90.0)), ((0, 0), (-1, -1), (math.sqrt(2), 225.0))]
        for start, end, expected in plane:
            with self.subTest(start=start, end=end):
                distance, azimuth = Geometry.distance_by_points(QPointF(*start), QPointF(*end))
                self.assertAlmostEqual(distance, expected[0], delta=1e-12)
                self.assertAlmostEqual(azimuth, expected[1], delta=1e-9)
        reached = Geometry.point_by_azimuth(QPointF(0, 0), 90, 2)
        self.assertAlmostEqual(reached.x(), 2, delta=1e-12)
        self.assertAlmostEqual(reached.y(), 0, delta=1e-12)

    def geod_of(self, system):
        """The sphere or ellipsoid mode 255 measures a geographic system on."""
        ellipsoid = pyproj.Geod(ellps="WGS84")
        a, b = ellipsoid.a, ellipsoid.b
        return ellipsoid, pyproj.Geod(a=(2 * a + b) / 3, b=(2 * a + b) / 3)

    def test_earth_measures_agree_with_pyproj(self):
        wgs = self.factory.fromEpsg(4326)
        polygon = Geometry.from_wkt("POLYGON ((14 50, 16 50, 16 52, 14 52, 14 50))", wgs)
        line = Geometry.from_wkt("LINESTRING (14 50, 16 52, 20 51)", wgs)
        far = G.ShadowPoint(30, 60, wgs)
        for geod in self.geod_of(wgs):
            area, perimeter = geod.geometry_area_perimeter(shapely.wkt.loads(polygon.to_wkt()))
            expected = [abs(area), perimeter, geod.geometry_length(shapely.wkt.loads(line.to_wkt())),
                        geod.inv(16, 52, 30, 60)[2]]
            ours = [polygon.area(), polygon.perimeter(), line.length(qel_cs.ShadowLinearUnit.meter()),
                    far.distance(G.ShadowPoint(16, 52, wgs), qel_cs.ShadowLinearUnit.meter())]
            if all(abs(o / e - 1) < 1e-9 for o, e in zip(ours, expected)):
                break
        else:
            self.fail("neither the sphere nor the ellipsoid gives %s" % ours)
        self.assertAlmostEqual(polygon.area(qel_cs.ShadowAreaUnit.sq_kilometer()), expected[0] / 1e6,
                               delta=1e-9 * expected[0] / 1e6)

    def test_geodesic_tasks_agree_with_pyproj(self):
        geod = pyproj.Geod(ellps="WGS84")
        wgs, utm = self.factory.fromEpsg(4326), self.factory.fromEpsg(32633)
        to_utm = pyproj.Transformer.from_crs(4326, 32633, always_xy=True)
        start, end = (14.5, 50.1), (16.2, 51.3)
        forward, _, distance = geod.inv(*start, *end)
        for system, a, b in ((wgs, start, end), (utm, to_utm.transform(*start), to_utm.transform(*end))):
            with self.subTest(system=self.factory.toEpsg(system)):
                ours = Geometry.distance_by_points(QPointF(*a), QPointF(*b), system)
                self.assertAlmostEqual(ours[0] / distance, 1.0, delta=1e-9)
                self.assertAlmostEqual(ours[1], forward % 360, delta=1e-9)
                reached = Geometry.point_by_azimuth(QPointF(*a), 200.0, 15000.0, system)
                lon, lat, _ = geod.fwd(*start, 200.0, 15000.0)
                expected = (lon, lat) if system is wgs else to_utm.transform(lon, lat)
                tolerance = 1e-9 if system is wgs else 1e-3
                self.assertAlmostEqual(reached.x(), expected[0], delta=tolerance)
                self.assertAlmostEqual(reached.y(), expected[1], delta=tolerance)

    def test_non_earth_system_measures_in_its_unit(self):
        feet = vantro.orvex_factory().fromUnits(qel_cs.ShadowLinearUnit.foot())
        distance, azimuth = Geometry.distance_by_points(QPointF(0, 0), QPointF(3, 4), feet)
        self.assertAlmostEqual(distance, 5 * 0.3048, delta=1e-12)
        self.assertAlmostEqual(azimuth, math.degrees(math.atan2(3, 4)), delta=1e-9)
        reached = Geometry.point_by_azimuth(QPointF(0, 0), 0, 0.3048 * 10, feet)
        self.assertAlmostEqual(reached.y(), 10, delta=1e-9)


class LiveParts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()

    def test_point_lists_edit_what_they_came_from(self):
        polygon = G.ShadowPolygon([(0, 0), (4, 0), (4, 4), (0, 4)])
        points = G.ShadowPointsLS(polygon.exterior())
        before = points.count()
        points.append(QPointF(2, 6))
        self.assertEqual(polygon.to_wkt(), "POLYGON ((0 0, 4 0, 4 4, 0 4, 2 6, 0 0))")
        self.assertEqual(points.count(), before + 1)
        line = G.ShadowLineString([(0, 0), (1, 1)])
        one, two = G.ShadowPointsLS(line), G.ShadowPointsLS(line)
        one.insert(1, (0.5, 0))
        self.assertEqual(two.count(), 3)
        for bad in (lambda: one.at(3), lambda: one.set(-1, (0, 0)), lambda: one.remove(7),
                    lambda: one.insert(5, (0, 0)), lambda: polygon.interior(0), lambda: polygon.removeInterior(0)):
            with self.assertRaises(RuntimeError):
                bad()
        self.assertEqual(line.to_wkt(), "LINESTRING (0 0, 0.5 0, 1 1)")

    def test_orientation_changes_the_exterior_only(self):
        polygon = G.ShadowPolygon([(0, 0), (4, 0), (4, 4), (0, 4)])
        polygon.addInterior([(1, 1), (2, 1), (2, 2), (1, 2)])
        hole = G.ShadowPointsLS(polygon.interior(0))
        hole_clockwise = hole.get_clockwise()
        self.assertFalse(polygon.get_clockwise())
        polygon.set_clockwise(True)
        self.assertTrue(polygon.get_clockwise())
        self.assertEqual(hole.get_clockwise(), hole_clockwise)
        polygon.set_clockwise(False)
        self.assertFalse(polygon.get_clockwise())

    def test_a_held_ring_outlives_its_removal(self):
        polygon = G.ShadowPolygon([(0, 0), (4, 0), (4, 4), (0, 4)])
        polygon.addInterior([(1, 1), (2, 1), (2, 2), (1, 2)])
        hole = G.ShadowPointsLS(polygon.interior(0))
        polygon.removeInterior(0)
        self.assertEqual(polygon.interiorCount(), 0)
        hole.append((1.5, 1.8))
        self.assertEqual(hole.count(), 6)
        self.assertEqual(polygon.to_wkt(), "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))")

    def test_collections_copy_in_share_out_and_refuse_other_kinds(self):
        multi = G.ShadowMultiPoint()
        multi.append(G.ShadowPoint(1, 2))
        with self.assertRaises(RuntimeError) as caught:
            multi.append(G.ShadowLine((0, 0), (1, 1)))
        # The Russian text, or its English translation in an English session.
        self.assertIn(str(caught.exception), ("Объект данного типа (Line) не поддерживается.",
                                              "Objects of this type (Line) are not supported."))
        self.assertEqual(multi.count(), 1)
        collection = G.ShadowCollection()
        member = G.ShadowPoint(5, 5)
        collection.append(member)
        member.set_pos((6, 6))
        self.assertEqual(collection.to_wkt(), "GEOMETRYCOLLECTION (POINT (5 5))")
        shared = G.ShadowCollection.at(collection, 0)
        shared.set_pos((7, 7))
        self.assertEqual(collection.to_wkt(), "GEOMETRYCOLLECTION (POINT (7 7))")
        self.assertIsNone(G.ShadowCollection.at(G.ShadowPolygon([(0, 0), (1, 0), (1, 1)]), 0))
        polygons = G.ShadowMultiPolygon()
        polygons.append(G.ShadowPolygon([(0, 0), (1, 0), (1, 1)]))
        polygons.set(0, G.ShadowPolygon([(0, 0), (2, 0), (2, 2)]))
        self.assertEqual(polygons.area(), 2.0)
        for bad in (lambda: polygons.set(1, G.ShadowPolygon([(0, 0), (2, 0), (2, 2)])), lambda: polygons.remove(3),
                    lambda: G.ShadowCollection.at(polygons, 1)):
            with self.assertRaises(RuntimeError):
                bad()
        polygons.remove(0)
        self.assertEqual(polygons.count(), 0)

    def test_the_tab_kinds(self):
        rect = G.ShadowRectangle(QRectF(4, 0, -4, 2))
        cases = [
            ("rectangle normalised", rect.get_rect(), QRectF(0, 0, 4, 2)),
            ("round rectangle's rectangle", G.ShadowRoundRectangle((0, 0, 4, 2), 1, 0.5).get_rect(), QRectF(0, 0, 4, 2)),
            ("round rectangle radii", (G.ShadowRoundRectangle((0, 0, 4, 2), 1, 0.5).xRadius(),
                                       G.ShadowRoundRectangle((0, 0, 4, 2), 1, 0.5).yRadius()), (1.0, 0.5)),
            ("ellipse centre", G.ShadowEllipse((0, 0, 4, 2)).center(), QPointF(2, 1)),
            ("ellipse axes", (G.ShadowEllipse((0, 0, 4, 2)).majorSemiAxis(), G.ShadowEllipse((0, 0, 4, 2)).minorSemiAxis()),
             (2.0, 1.0)),
            ("arc angles", (G.ShadowArc((0, 0, 4, 2), 30, 120).startAngle(), G.ShadowArc((0, 0, 4, 2), 30, 120).endAngle()),
             (30.0, 120.0)),
        ]
        for name, ours, expected in cases:
            with self.subTest(case=name):
                self.assertEqual(ours, expected)
        rounded = G.ShadowRoundRectangle((0, 0, 4, 2), 1, 0.5)
        rounded.set_rect(QRectF(1, 1, 2, 2))
        self.assertEqual(rounded.get_rect(), QRectF(1, 1, 2, 2))

    def test_texts_round_place_and_turn(self):
        text = G.ShadowText("Tver", QRectF(0, 0, 10, 2), 30.0000000004)
        self.assertEqual(text.angle(), 30.0)
        text.setRect(QRectF(1, 1, 8, 3))
        self.assertAlmostEqual(text.angle(), 30.0, delta=1e-9)
        self.assertAlmostEqual(text.width(), 8, delta=1e-9)
        self.assertAlmostEqual(text.height(), 3, delta=1e-9)
        placed = G.ShadowText("Tver", QPointF(10, 20), 10, 0)
        self.assertAlmostEqual(placed.height(), 10, delta=1e-6)
        self.assertEqual(placed.startPoint(), QPointF(10, 20))
        self.assertEqual(len(placed.as_polygon()), 5)
        for height in (0, -1, float("inf"), float("nan")):
            with self.subTest(height=height), self.assertRaises(RuntimeError):
                G.ShadowText("Tver", QPointF(10, 20), height, 0)
        self.assertTrue(placed.equals(Geometry.clone(placed)))
        self.assertFalse(placed.equals(G.ShadowPoint(10, 20)))
        self.assertFalse(placed.equals(Geometry()))


class Common(unittest.TestCase):
    def test_fuzzy_comparisons_at_the_default_and_a_coarse_precision(self):
        from vantro import qel_common
        utils = qel_common.CommonUtils
        cases = [
            (utils.approx_compare_points, QPointF(1, 1), QPointF(1 + 1e-13, 1), None, True),
            (utils.approx_compare_points, QPointF(1, 1), QPointF(1.001, 1), None, False),
            (utils.approx_compare_points, QPointF(1, 1), QPointF(1.001, 1), 100.0, True),
            (utils.approx_compare_points, QPointF(1, 1), QPointF(1.1, 1), 100.0, False),
            (utils.approx_compare_points, (0, 0), (0, 0), None, True),
            (utils.approx_compare_rects, QRectF(0, 0, 10, 10), QRectF(0, 0, 10 + 1e-12, 10), None, True),
            (utils.approx_compare_rects, QRectF(0, 0, 10, 10), QRectF(0, 0, 10.1, 10), None, False),
            (utils.approx_compare_rects, QRectF(0, 0, 10, 10), QRectF(0, 0, 10.001, 10), 100.0, True),
            (utils.approx_compare_rects, QRectF(0, 0, 10, 10), QRectF(5, 0, 10, 10), 100.0, False),
        ]
        for compare, a, b, precision, expected in cases:
            with self.subTest(compare=compare.__name__, a=a, b=b, precision=precision):
                result = compare(a, b) if precision is None else compare(a, b, precision)
                self.assertIs(result, expected)

    def test_the_serializable_base(self):
        from vantro import qel_common, qel_core_dp
        self.assertIs(qel_common.Serializable, qel_core_dp.Serializable)
        self.assertEqual(qel_common.Serializable.create("Polygon").class_id(), "Polygon")
        self.assertIsInstance(qel_common.Serializable.version("Polygon"), int)
        with self.assertRaises(RuntimeError):
            qel_common.Serializable.create("NoSuchType")


if __name__ == "__main__":
    unittest.main()
