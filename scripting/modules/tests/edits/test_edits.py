"""A script's process with a Gui and no main window: inserts, updates and
removals reach the TAB files on save, as GDAL reads them; an edit that fails
part way leaves the table as it was; geometries and styles go into records;
conversions and the TAB file operations give what GDAL reads; workspaces name
what they miss."""

import os
import shutil
import subprocess
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import ogr, osr  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_core_geometry, qel_cs, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


def copy_table(name, target):
    for file in os.listdir(TAB_DIR):
        if os.path.splitext(file)[0] == name:
            shutil.copy(os.path.join(TAB_DIR, file), target)
            os.chmod(os.path.join(target, file), 0o644)
    return os.path.join(target, name + ".tab")


WORKSPACE = """<?xml version="1.0"?>
<Workspace version="1">
  <Sources>
    <Source id="s1" kind="TabFile" name="all_geoms" provider="TabDataProvider" file="{geoms}"/>
    <Source id="s2" kind="TabFile" name="first_table" provider="TabDataProvider" file="{first}"/>
  </Sources>
  <Maps>
    <Map id="m1" editableLayer="-1"><Viewport centerX="2" centerY="2.5" scale="0.05"/><Layer source="s1"/></Map>
  </Maps>
  <Windows>
    <Window id="w1" kind="Map" map="m1" active="true" x="0" y="0" width="500" height="400" state="0"/>
    <Window id="w2" kind="Table" source="s2" active="false" x="500" y="0" width="300" height="300" state="0"/>
  </Windows>
</Workspace>
"""


def gdal_rows(path):
    dataset = ogr.Open(path)
    layer = dataset.GetLayer(0)
    return [(f.GetFID(), f.GetField("joint_field"), f.GetField("foo")) for f in layer]


def gdal_rows_of(path):
    dataset = ogr.Open(path)
    return [f.GetFID() for f in dataset.GetLayer(0)]


def record(**values):
    return qel_core_dp.Feature(values)


GUI = qel_gui.ShadowGui.create()
GUI.initialize()
IO = qel_core_core.ShadowIO(vantro.core())
IO.setDefaultCatalog(GUI.catalog())


class Edits(unittest.TestCase):
    gui = GUI
    io = IO

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table("first_table", self.folder)
        self.table = self.io.openfile(self.path)

    def tearDown(self):
        self.gui.catalog().remove(self.table)

    def test_a_table_opened_by_a_script_takes_edits(self):
        self.assertIsInstance(self.table, qel_core_dp.ShadowTransactionalTable)
        self.assertIs(self.table.accessMode(), qel_core_dp.AccessMode.Access_ReadWrite)
        self.assertEqual([(m.name, m.value) for m in qel_core_dp.AccessMode],
                         [("Access_ReadOnly", 0), ("Access_ReadWrite", 1)])

    def test_inserted_updated_and_removed_features_are_what_gdal_reads_after_save(self):
        (stored,) = list(self.table.items())
        changed = record(foo="changed")
        changed.setId(stored.id())
        self.table.update([changed])
        self.table.insert(record(joint_field=n, foo="new %d" % n) for n in (7, 8, 9))
        self.assertTrue(self.table.hasChanges())
        self.table.save()
        self.assertFalse(self.table.hasChanges())
        # The update kept what the record did not name.
        self.assertEqual(gdal_rows(self.path), [(1, 1, "changed"), (2, 7, "new 7"), (3, 8, "new 8"), (4, 9, "new 9")])
        ids = {f["foo"]: f.id() for f in self.table.items()}
        self.table.remove([ids["new 8"], ids["changed"]])
        self.table.save()
        self.assertEqual([row[1:] for row in gdal_rows(self.path)], [(7, "new 7"), (9, "new 9")])

    def test_new_features_have_negative_ids_that_reach_them_until_the_save(self):
        self.table.insert([record(joint_field=7, foo="seven"), record(joint_field=8, foo="eight")])
        new = {f["foo"]: f.id() for f in self.table.items() if f.id() < 0}
        self.assertEqual(sorted(new), ["eight", "seven"])
        self.assertNotEqual(new["seven"], new["eight"])
        self.assertEqual({f.id(): f["foo"] for f in self.table.items() if f.id() < 0},
                         {v: k for k, v in new.items()})  # the same number each time it is read
        self.assertEqual([f["foo"] for f in self.table.itemsById([new["seven"]])], ["seven"])
        changed = record(foo="SEVEN")
        changed.setId(new["seven"])
        self.table.update([changed])
        self.table.remove([new["eight"]])
        with self.assertRaises(RuntimeError) as raised:
            self.table.remove([-987654])
        self.assertIn("no feature -987654", str(raised.exception))
        self.table.save()
        self.assertEqual(gdal_rows(self.path), [(1, 1, "foo"), (2, 7, "SEVEN")])
        self.assertTrue(all(f.id() >= 0 for f in self.table.items()))

    def test_feature_ids_keep_what_scripts_see(self):
        Feature, FeatureId = qel_core_dp.Feature, qel_core_dp.FeatureId
        for number in (7, 0, -5, -987654):
            with self.subTest(number=number):
                self.assertEqual(Feature.fromFeatureId(Feature.toFeatureId(number)), number)
        self.assertEqual(Feature.toFeatureId(7), FeatureId(7))
        self.assertEqual(FeatureId(7).toInt(), 7)
        self.assertEqual(FeatureId("12").toInt(True), (12, True))
        # A stored id stays what it is, also when negative.
        self.assertEqual(Feature.fromFeatureId(FeatureId(-3)), -3)
        self.assertFalse(FeatureId().isValid())
        self.assertTrue(Feature.toFeatureId(-5).isValid())
        self.assertEqual(Feature.toFeatureId(-5).toInt(True), (0, False))
        with self.assertRaises(TypeError):
            Feature.fromFeatureId(5)

    def test_an_edit_that_fails_part_way_changes_nothing(self):
        def raising():
            yield record(foo="first")
            raise ValueError("the source ran dry")

        cases = [
            ("a number", lambda: self.table.insert(42), RuntimeError, "Not an iterable"),
            ("None", lambda: self.table.update(None), RuntimeError, "Not an iterable"),
            ("a dictionary among records", lambda: self.table.insert([record(foo="a"), {"foo": "b"}]),
             RuntimeError, "Unexpected type"),
            ("a raising generator", lambda: self.table.insert(raising()), ValueError, "the source ran dry"),
            ("an attribute the table lacks", lambda: self.table.insert([record(foo="a"), record(nope=1)]),
             RuntimeError, "has no attribute 'nope'"),
            ("an update of a record without an id", lambda: self.table.update([record(foo="a")]),
             RuntimeError, "without a feature id"),
            ("a removal of an id the table lacks", lambda: self.table.remove([0, 99]), RuntimeError, "no feature 99"),
        ]
        for name, edit, error, text in cases:
            with self.subTest(name):
                with self.assertRaises(error) as raised:
                    edit()
                self.assertIn(text, str(raised.exception))
                self.assertFalse(self.table.hasChanges())
                self.assertFalse(self.table.canRollForward())
                self.assertEqual(len(self.table), 1)

    def test_a_new_schema_keeps_the_values_of_kept_columns_as_gdal_reads_them(self):
        self.table.setSchema({"properties": [["foo", "QString:30"], ["Height", "double"]]})
        dataset = ogr.Open(self.path)
        definition = dataset.GetLayer(0).GetLayerDefn()
        self.assertEqual([(definition.GetFieldDefn(i).GetName(), definition.GetFieldDefn(i).GetTypeName(),
                           definition.GetFieldDefn(i).GetWidth()) for i in range(definition.GetFieldCount())],
                         [("foo", "String", 30), ("Height", "Real", 0)])
        (feature,) = list(dataset.GetLayer(0))
        self.assertEqual(feature.GetField("foo"), "foo")
        self.assertEqual(feature.GetGeometryRef().GetGeometryName(), "POINT")
        self.assertEqual(self.table.attributeNames()[:2], ["foo", "Height"])

    def test_a_schema_change_waits_for_unsaved_edits(self):
        self.table.insert([record(foo="unsaved")])
        with self.assertRaises(RuntimeError) as refused:
            self.table.setSchema({"properties": [["foo", "QString:30"]]})
        self.assertIn("unsaved edits", str(refused.exception))
        self.assertEqual(len(self.table), 2)

    def test_an_empty_list_inserts_nothing(self):
        self.table.insert([])
        self.assertFalse(self.table.hasChanges())

    def test_the_schema_names_gdal_fields_and_the_system(self):
        schema = self.table.schema()
        dataset = ogr.Open(self.path)
        definition = dataset.GetLayer(0).GetLayerDefn()
        self.assertEqual([name for name, _ in schema["properties"]],
                         [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())])
        self.assertEqual(schema["properties"][1][1], "QString:%d" % definition.GetFieldDefn(1).GetWidth())
        self.assertIn("NonEarth", schema["coordsystem"])

    def test_without_a_main_window_a_workspace_opens_its_tables_and_saves_them(self):
        folder = tempfile.mkdtemp(dir=_sandbox.name)
        geoms, first = copy_table("all_geoms", folder), copy_table("first_table", folder)
        workspace = qel_gui.ShadowWorkspace(self.gui)
        workspace.load_string(WORKSPACE.format(geoms=geoms, first=first))
        opened = {t.name(): t for t in self.gui.catalog().dataObjects() if t.name() in ("all_geoms", "first_table")}
        self.addCleanup(lambda: [self.gui.catalog().remove(t) for t in opened.values()])
        self.assertEqual(sorted(opened), ["all_geoms", "first_table"])
        self.assertEqual(len(opened["all_geoms"]), len(gdal_rows_of(geoms)))
        saved = workspace.save_string()
        self.assertIn(geoms, saved)
        self.assertIn(first, saved)

    def test_without_a_main_window_workspaces_name_what_is_missing(self):
        workspace = qel_gui.ShadowWorkspace(self.gui)
        cases = [
            (lambda: workspace.load_file("/nowhere/none.mws"), "File '/nowhere/none.mws' doesn't exist."),
            (lambda: workspace.load_string(""), "Input string is empty."),
        ]
        for load, text in cases:
            with self.subTest(text), self.assertRaises(RuntimeError) as raised:
                load()
            self.assertEqual(str(raised.exception), text)


class Creation(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = os.path.join(self.folder, "created.tab")
        self.definition = {"src": self.path, "provider": "TabDataProvider",
                           "schema": {"properties": [["Name", "QString:20"], ["Height", "double"], ["Count", "int"]],
                                      "coordsystem": "epsg:4326"}}

    def test_a_created_table_takes_features_gdal_reads(self):
        table = IO.create(self.definition)
        self.addCleanup(GUI.catalog().remove, table)
        self.assertIn(table.name(), [t.name() for t in GUI.catalog().dataObjects()])
        point = qel_core_geometry.ShadowGeometry.fromWkt("POINT (30.5 60.25)", table.coordSystem())
        table.insert([qel_core_dp.Feature({"Name": "Пулково", "Height": 75.5, "Count": 3, "+geometry": point})])
        table.save()
        dataset = ogr.Open(self.path)
        layer = dataset.GetLayer(0)
        definition = layer.GetLayerDefn()
        self.assertEqual([(definition.GetFieldDefn(i).GetName(), definition.GetFieldDefn(i).GetTypeName())
                          for i in range(definition.GetFieldCount())],
                         [("Name", "String"), ("Height", "Real"), ("Count", "Integer")])
        self.assertEqual(definition.GetFieldDefn(0).GetWidth(), 20)
        (feature,) = list(layer)
        self.assertEqual([feature.GetField(i) for i in range(3)], ["Пулково", 75.5, 3])
        self.assertLess(feature.GetGeometryRef().Distance(ogr.CreateGeometryFromWkt("POINT (30.5 60.25)")), 1e-6)
        self.assertTrue(layer.GetSpatialRef().IsGeographic())

    def test_a_second_create_leaves_the_open_table_and_its_files_alone(self):
        table = IO.create(self.definition)
        self.addCleanup(GUI.catalog().remove, table)
        table.insert([qel_core_dp.Feature({"Name": "kept"})])
        table.save()
        with self.assertRaises(RuntimeError) as twice:
            IO.create(self.definition)
        self.assertIn("(created)", str(twice.exception))
        dataset = ogr.Open(self.path)
        self.assertEqual([f.GetField("Name") for f in dataset.GetLayer(0)], ["kept"])

    def test_what_cannot_be_created_is_named(self):
        existing = copy_table("first_table", self.folder)
        cases = [
            (dict(self.definition, src=existing), "already exist"),
            (dict(self.definition, provider="NoSuchProvider"), "Could not find provider with id: 'NoSuchProvider'."),
            (dict(self.definition, schema={"properties": [["Name"]]}), "Not enough parameters in attribute"),
            (dict(self.definition, schema={"properties": [["Name", "QString:x"]]}), "Invalid attribute properties: QString:x"),
            (dict(self.definition, schema={"properties": [["Name", "NoSuchType"]]}), "NoSuchType"),
        ]
        for definition, text in cases:
            with self.subTest(text), self.assertRaises(RuntimeError) as raised:
                IO.create(definition)
            self.assertIn(text, str(raised.exception))
        self.assertFalse(os.path.exists(self.path))


class GeometriesAndStyles(unittest.TestCase):
    # The sample's MAP file keeps coordinates of its huge bounds to about 0.014.
    def assertNear(self, wkt, expected):
        self.assertLess(ogr.CreateGeometryFromWkt(wkt).Distance(ogr.CreateGeometryFromWkt(expected)), 0.015,
                        (wkt, expected))

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table("first_table", self.folder)
        self.table = IO.openfile(self.path)

    def tearDown(self):
        GUI.catalog().remove(self.table)

    def test_records_carry_their_geometry_and_style_kinds(self):
        (stored,) = list(self.table.items())
        self.assertIsInstance(stored["+geometry"], qel_core_geometry.ShadowGeometry)
        self.assertIsInstance(stored["+style"], qel_core_geometry.ShadowStyle)
        self.assertEqual(stored["+geometry"].name(), "Point")
        self.assertNear(stored["+geometry"].toWkt(), gdal_features(self.path)[0][0])

    def test_a_geometry_from_wkt_and_a_copied_style_are_saved_as_gdal_reads_them(self):
        (stored,) = list(self.table.items())
        style = stored["+style"]
        again = qel_core_geometry.ShadowStyle.fromText(style.class_id(), style.text())
        self.assertEqual(again.text(), style.text())
        point = qel_core_geometry.ShadowGeometry.fromWkt("POINT (3.5 -2)", self.table.coordSystem())
        self.assertEqual(point.boundingRect(), (3.5, -2.0, 0.0, 0.0))
        self.table.insert([qel_core_dp.Feature({"joint_field": 5, "foo": "moved", "+geometry": point, "+style": again})])
        self.table.save()
        dataset = ogr.Open(self.path)
        features = list(dataset.GetLayer(0))
        self.assertNear(features[1].GetGeometryRef().ExportToWkt(), "POINT (3.5 -2)")
        self.assertEqual(features[1].GetStyleString(), features[0].GetStyleString())

    def test_text_that_is_no_geometry_or_style_is_refused(self):
        cases = [
            (lambda: qel_core_geometry.ShadowGeometry.fromWkt("POINT (1"), "Not a geometry: POINT (1"),
            (lambda: qel_core_geometry.ShadowStyle.fromText("NoSuchStyle", ""), "NoSuchStyle"),
        ]
        for make, text in cases:
            with self.subTest(text), self.assertRaises(RuntimeError) as raised:
                make()
            self.assertIn(text, str(raised.exception))


def gdal_features(path):
    dataset = ogr.Open(path)
    layer = dataset.GetLayer(0)
    return [(f.GetGeometryRef().ExportToWkt() if f.GetGeometryRef() else None,
             [f.GetField(i) for i in range(f.GetFieldCount())]) for f in layer]


def shape(wkt):
    """The kind and the coordinates, in order."""
    geometry = ogr.CreateGeometryFromWkt(wkt)
    numbers = []

    def walk(part):
        if part.GetGeometryCount():
            for i in range(part.GetGeometryCount()):
                walk(part.GetGeometryRef(i))
        else:
            for point in part.GetPoints() or []:
                numbers.extend(point)

    walk(geometry)
    return geometry.GetGeometryName(), numbers


class Units(unittest.TestCase):
    def test_units_come_from_the_catalogue_and_convert_by_their_ratio(self):
        cases = [
            (qel_cs.ShadowLinearUnit.mile, 0, 1609.344),
            (qel_cs.ShadowLinearUnit.foot, 3, 0.3048),
            (qel_cs.ShadowLinearUnit.meter, 7, 1.0),
            (qel_cs.ShadowLinearUnit.nautical_mile, 9, 1852.0),
            (qel_cs.ShadowAreaUnit.hectare, 29, 10000.0),
            (qel_cs.ShadowAreaUnit.sq_kilometer, 15, 1e6),
        ]
        for make, code, metres in cases:
            unit = make()
            with self.subTest(unit.name()):
                self.assertEqual(unit.unitCode(), code)
                self.assertAlmostEqual(unit.conversion(), metres, places=6)
                self.assertTrue(unit.localized_name())
        self.assertAlmostEqual(qel_cs.ShadowLinearUnit.kilometer().conversion(qel_cs.ShadowLinearUnit.meter()), 1000)
        self.assertIsInstance(qel_cs.ShadowAreaUnit.acre(), qel_cs.ShadowAreaUnit)

    def test_a_system_reports_its_unit(self):
        factory = vantro.orvex_factory()
        self.assertEqual(factory.fromEpsg(3857).unit().unitCode(), 7)
        self.assertEqual(factory.fromEpsg(4326).unit().unitCode(), 13)


class CoordinateSystems(unittest.TestCase):
    def test_a_non_earth_system_takes_the_unit_and_the_bounds_given(self):
        factory = vantro.orvex_factory()
        cases = [
            (qel_cs.ShadowLinearUnit.kilometer(), (0, 0, 100, 50), 'NonEarth Units "km" Bounds (0, 0) (100, 50)'),
            (qel_cs.ShadowLinearUnit.foot(), None, 'NonEarth Units "ft"'),
        ]
        for unit, bounds, clause in cases:
            with self.subTest(clause):
                system = factory.fromUnits(unit, bounds) if bounds else factory.fromUnits(unit)
                self.assertTrue(system.is_non_earth())
                self.assertEqual(system.unit().unitCode(), unit.unitCode())
                self.assertTrue(factory.toPrj(system).startswith(clause), factory.toPrj(system))
                if bounds:
                    self.assertEqual(system.rect(), bounds)
        with self.assertRaises(TypeError):
            factory.fromUnits(factory.fromEpsg(4326))

    def test_the_datum_shift_is_what_gdal_reads_of_the_same_definition(self):
        factory = vantro.orvex_factory()
        for proj in ("+proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +no_defs",
                     "+proj=utm +zone=35 +ellps=intl +towgs84=-87,-98,-121,0,0,0,0 +units=m +no_defs"):
            with self.subTest(proj):
                reference = osr.SpatialReference()
                reference.ImportFromProj4(proj)
                got = factory.toWgs84Params(factory.fromProj(proj))
                self.assertEqual(len(got), 7)
                for value, expected in zip(got, reference.GetTOWGS84()):
                    self.assertAlmostEqual(value, expected, places=9)
        with self.assertRaises(RuntimeError) as empty:
            factory.toWgs84Params(qel_cs.ShadowCoordSystem())
        self.assertIn("does not exist", str(empty.exception))

    def test_the_operation_between_two_systems_is_what_projinfo_prints(self):
        definition = qel_cs.ShadowCoordinateTransformer.proj_transform_definition
        for source, target in (("EPSG:4326", "EPSG:3857"), ("EPSG:4284", "EPSG:28404")):
            with self.subTest(target):
                printed = subprocess.run(["projinfo", "-s", source, "-t", target, "-o", "PROJ", "-q"],
                                         check=True, capture_output=True, text=True).stdout
                self.assertEqual(definition(source, target).split(), printed.replace("+", "").split())
        with self.assertRaises(RuntimeError):
            definition("EPSG:4326", "no such system")


class TabFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.tab_file = qel_core_core.ShadowTabFile(vantro.core())

    def geopackage(self):
        path = os.path.join(self.folder, "roads.gpkg")
        dataset = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        system = osr.SpatialReference()
        system.ImportFromEPSG(4326)
        layer = dataset.CreateLayer("roads", system, ogr.wkbPoint)
        layer.CreateField(ogr.FieldDefn("Name", ogr.OFTString))
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("Name", "north")
        feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (30 60)"))
        layer.CreateFeature(feature)
        del layer, dataset
        return path

    def test_a_file_object_is_named_after_its_file(self):
        cases = [copy_table("first_table", self.folder), self.geopackage()]
        for path in cases:
            with self.subTest(path):
                self.assertEqual(self.tab_file.suggestTabName(IO.openfile(path)),
                                 os.path.splitext(path)[0] + ".tab")

    def test_the_extension_of_the_objects_format_writes_the_header_naming_it(self):
        roads = IO.openfile(self.geopackage())
        self.assertTrue(self.tab_file.generateTab(roads, os.path.join(self.folder, "wanted.tab")))
        # The extension names the file after the table (the catalog's name), in the folder asked.
        written = [f for f in os.listdir(self.folder) if f.endswith(".tab")]
        self.assertEqual(written, [roads.name() + ".tab"])
        with open(os.path.join(self.folder, written[0]), encoding="latin-1") as header:
            text = header.read()
        self.assertIn('"\\Norvia\\GPKG\\Database" = "roads.gpkg"', text)
        self.assertIn('"\\Norvia\\GPKG\\Table" = "roads"', text)

    def test_what_no_extension_writes_gives_false_and_no_file(self):
        table = IO.openfile(copy_table("first_table", self.folder))
        before = sorted(os.listdir(self.folder))
        self.assertFalse(self.tab_file.generateTab(table, os.path.join(self.folder, "other.tab")))
        self.assertEqual(sorted(os.listdir(self.folder)), before)
        with self.assertRaises(TypeError):
            self.tab_file.suggestTabName(None)
        with self.assertRaises(TypeError):
            qel_core_core.ShadowTabFile(None)


class Conversions(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)

    def test_providers_say_what_they_are(self):
        info = {p["id"]: p for p in qel_core_dp.Converter.providersInfo()}
        tab = info["TabDataProvider"]
        self.assertEqual(tab["type"], "file")
        self.assertTrue(tab["export"])
        self.assertIn("tab", [e.lower() for e in tab["extensions"]])

    def test_a_mif_file_becomes_a_tab_table_gdal_reads_as_it_reads_the_mif(self):
        mif = copy_table("all_geoms", self.folder).replace(".tab", ".mif")
        tab = os.path.join(self.folder, "converted.tab")
        qel_core_dp.Converter.convertMifToTab({"src": mif}, {"src": tab, "provider": "TabDataProvider"})
        # The MIF has no columns (a TAB table has one at least); TAB keeps 7 decimals here.
        converted, read = gdal_features(tab), gdal_features(mif)
        self.assertEqual(len(converted), len(read))
        for (wkt, _), (expected, _) in zip(converted, read):
            with self.subTest(expected[:40]):
                self.assertEqual(shape(wkt)[0], shape(expected)[0])
                self.assertEqual(len(shape(wkt)[1]), len(shape(expected)[1]))
                for got, want in zip(shape(wkt)[1], shape(expected)[1]):
                    self.assertAlmostEqual(got, want, places=5)
        with self.assertRaises(RuntimeError) as again:
            qel_core_dp.Converter.convertMifToTab({"src": mif}, {"src": tab, "provider": "TabDataProvider"})
        self.assertIn("already exist", str(again.exception))

    def test_the_tab_file_operations_copy_change_and_remove(self):
        source = copy_table("first_table", self.folder)
        copy = os.path.join(self.folder, "copy.tab")
        qel_core_dp.Converter.copyTabFiles({"src": source, "provider": "TabDataProvider", "dest": copy})
        self.assertEqual(gdal_features(copy), gdal_features(source))
        with self.assertRaises(RuntimeError) as twice:
            qel_core_dp.Converter.copyTabFiles({"src": source, "provider": "TabDataProvider", "dest": copy})
        self.assertIn("already exist", str(twice.exception))
        qel_core_dp.Converter.convertTabToTab(
            {"src": copy, "provider": "TabDataProvider", "dest_prj": 'CoordSys Earth Projection 1, 104'})
        dataset = ogr.Open(copy)
        system = dataset.GetLayer(0).GetSpatialRef()
        self.assertTrue(system.IsGeographic())
        self.assertEqual(system.GetAttrValue("DATUM"), "WGS_1984")
        del dataset
        qel_core_dp.Converter.removeTabFiles({"src": copy, "provider": "TabDataProvider"})
        self.assertEqual([f for f in os.listdir(self.folder) if f.startswith("copy.")], [])

    def test_records_saved_as_a_new_file_are_what_gdal_reads(self):
        target = os.path.join(self.folder, "saved.tab")
        definition = {"src": target, "provider": "TabDataProvider",
                      "schema": {"properties": [["Name", "QString:10"], ["Rank", "int"]], "coordsystem": "epsg:4326"}}
        system = vantro.orvex_factory().fromEpsg(4326)

        def records():
            for n in range(3):
                yield qel_core_dp.Feature({"Name": "n%d" % n, "Rank": n, "+geometry":
                                           qel_core_geometry.ShadowGeometry.fromWkt("POINT (%d 50)" % (30 + n), system)})

        qel_core_dp.Converter.saveAs(records(), definition)
        dataset = ogr.Open(target)
        self.assertEqual([(f.GetField("Name"), f.GetField("Rank"), f.GetGeometryRef().ExportToWkt())
                          for f in dataset.GetLayer(0)],
                         [("n0", 0, "POINT (30 50)"), ("n1", 1, "POINT (31 50)"), ("n2", 2, "POINT (32 50)")])

    def test_a_failing_iterable_saves_no_file(self):
        target = os.path.join(self.folder, "never.tab")

        def raising():
            yield qel_core_dp.Feature({"Name": "first"})
            raise ValueError("the source ran dry")

        with self.assertRaises(ValueError):
            qel_core_dp.Converter.saveAs(raising(), {"src": target, "provider": "TabDataProvider",
                                                     "schema": {"properties": [["Name", "QString:10"]]}})
        self.assertEqual(os.listdir(self.folder), [])

    def test_what_cannot_convert_is_named(self):
        source = copy_table("first_table", self.folder)
        cases = [
            (lambda: qel_core_dp.Converter.convert({"src": source}, {"src": os.path.join(self.folder, "x.tab"),
                                                                     "provider": "NoSuchProvider"}),
             "Could not find provider with id: 'NoSuchProvider'."),
            (lambda: qel_core_dp.Converter.removeTabFiles({"src": os.path.join(self.folder, "none.tab"),
                                                           "provider": "TabDataProvider"}),
             "not exist"),
        ]
        for convert, text in cases:
            with self.subTest(text), self.assertRaises(RuntimeError) as raised:
                convert()
            self.assertIn(text, str(raised.exception))


class Statements(unittest.TestCase):
    """Delete and Update through query change the table's features in one step
    of its history; the save writes what GDAL reads."""

    NAME = "polygon_without_index"

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table(self.NAME, self.folder)
        self.table = IO.openfile(self.path)
        self.addCleanup(GUI.catalog().remove, self.table)
        self.before = self.gdal_rows()

    def gdal_rows(self):
        dataset = ogr.Open(self.path)
        return [(f.GetField("Nom_Commune"), f.GetField("Population"), f.GetField("Statut"))
                for f in dataset.GetLayer(0)]

    def test_delete_and_update_change_what_gdal_reads_after_save(self):
        cases = [
            ("sqlite", "update polygon_without_index set Population = Population * 2, Statut = 'Grande' "
                       "where Population > 1000",
             [(n, p * 2, "Grande") if p > 1000 else (n, p, s) for n, p, s in self.before]),
            ("norvia", "Update polygon_without_index Set Statut = \"x\" Where Population < 1000",
             [(n, p, "x") if p < 1000 else (n, p, s) for n, p, s in self.before]),
            ("sqlite", "delete from \"polygon_without_index\" where Nom_Commune like 'SAINT%' or Population > 40000;",
             [r for r in self.before if not r[0].startswith("SAINT") and r[1] <= 40000]),
            ("sqlite", "update polygon_without_index set Statut = NULL, Population = length(Nom_Commune) "
                       "where Population = 800",
             [(n, len(n), "") if p == 800 else (n, p, s) for n, p, s in self.before]),
            ("norvia", "Delete From polygon_without_index", []),
        ]
        for dialect, statement, expected in cases:
            with self.subTest(statement):
                self.assertIsNone(qel_core_dp.query(statement, [self.table], dialect))
                self.assertTrue(self.table.hasChanges())
                self.assertEqual(self.gdal_rows(), self.before)  # nothing written before the save
                self.table.save()
                self.assertEqual(self.gdal_rows(), expected)
                self.assertEqual(len(self.table), len(expected))
                # Back to the first state for the next case.
                GUI.catalog().remove(self.table)
                self.path = copy_table(self.NAME, tempfile.mkdtemp(dir=_sandbox.name))
                self.table = IO.openfile(self.path)

    def test_a_statement_is_one_step_of_the_history(self):
        self.assertFalse(self.table.canRollBack())
        qel_core_dp.query("delete from polygon_without_index where Population < 1000", [self.table], "sqlite")
        qel_core_dp.query("update polygon_without_index set Statut = 'y'", [self.table], "sqlite")
        rows = lambda: sorted((f["Nom_Commune"], f["Statut"]) for f in self.table.items())
        after = rows()
        self.table.rollBack()
        self.assertTrue(all(statut != "y" for _, statut in rows()))
        self.table.rollBack()
        self.assertEqual(rows(), sorted((n, s) for n, _, s in self.before))
        self.assertFalse(self.table.canRollBack())
        with self.assertRaises(RuntimeError):
            self.table.rollBack()
        self.table.rollForward()
        self.table.rollForward()
        self.assertFalse(self.table.canRollForward())
        self.assertEqual(rows(), after)
        self.table.restore(0)
        self.assertFalse(self.table.hasModified())

    def test_an_update_sees_edits_not_yet_saved(self):
        self.table.insert([record(Nom_Commune="NOUVELLE", Population=5)])
        qel_core_dp.query("update polygon_without_index set Population = Population + 1 where Population < 10",
                          [self.table], "sqlite")
        self.table.save()
        self.assertEqual(self.gdal_rows()[-1], ("NOUVELLE", 6, ""))

    def test_a_statement_that_cannot_run_changes_nothing(self):
        cases = [
            ("update polygon_without_index set Nowhere = 1", "has no attribute 'Nowhere' to set"),
            ("update polygon_without_index set Population = no_such_column", "no_such_column"),
            ("delete from polygon_without_index where rowid = 1", "row id (rowid)"),
            ("delete from elsewhere", "Table elsewhere is not among the statement's tables"),
            ("update polygon_without_index set Population = 1; delete from polygon_without_index",
             "Only one statement runs at a time"),
            ("update polygon_without_index set Population = (1", "leaves a parenthesis open"),
            ("delete from polygon_without_index where", "Where has no condition"),
        ]
        for statement, text in cases:
            with self.subTest(statement):
                valid, complaint = qel_core_dp.checkQuery(statement, [self.table], "sqlite")
                self.assertFalse(valid)
                self.assertIn(text, complaint)
                with self.assertRaises(RuntimeError) as raised:
                    qel_core_dp.query(statement, [self.table], "sqlite")
                self.assertIn(text, str(raised.exception))
                self.assertFalse(self.table.hasChanges())

    def test_checking_a_valid_statement_runs_nothing(self):
        for statement in ("update polygon_without_index set Population = 0", "delete from polygon_without_index"):
            with self.subTest(statement):
                self.assertEqual(qel_core_dp.checkQuery(statement, [self.table], "sqlite"), (True, ""))
                self.assertFalse(self.table.hasChanges())
        self.assertEqual(len(self.table), len(self.before))


class CatalogSignals(unittest.TestCase):
    def test_the_catalog_tells_what_joins_and_leaves_it(self):
        heard = []
        catalog = GUI.catalog()
        catalog.updated.connect(lambda change: heard.append(change))
        catalog.added.connect(lambda name: heard.append(("added", name)))
        catalog.removed.connect(lambda name: heard.append(("removed", name)))
        catalog.dataSourcesUpdated.connect(lambda: heard.append("sources"))
        del catalog  # the signals belong to the program's catalog, not to one wrapper
        table = IO.openfile(copy_table("first_table", tempfile.mkdtemp(dir=_sandbox.name)))
        name = table.name()
        GUI.catalog().remove(table)
        self.assertEqual([h for h in heard if h != "sources"],
                         [{"name": name, "operation": "added"}, ("added", name),
                          {"name": name, "operation": "removed"}, ("removed", name)])


class SupportedOperations(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table("first_table", self.folder)
        self.table = IO.openfile(self.path)

    def tearDown(self):
        GUI.catalog().remove(self.table)

    def test_a_table_allows_what_its_source_can_and_what_it_is_left(self):
        operation = qel_core_dp.ShadowTable.Operation
        self.assertEqual([(name, member.value) for name, member in operation.__members__.items()],
                         [("None_", 0), ("Insert", 1), ("Update", 2), ("Delete", 4), ("Write", 7), ("Read", 8),
                          ("ReadWrite", 15)])
        self.assertIs(qel_core_dp.ShadowTable.OperationFlags, operation)
        self.assertEqual(self.table.supportedOperations(), operation.ReadWrite)
        rows = qel_core_dp.query("select foo from %s" % self.table.name(), [self.table], "sqlite")
        self.assertEqual(rows.supportedOperations(), operation.Read)

        self.table.setSupportedOperations(operation.Read | operation.Update)
        self.assertEqual(self.table.supportedOperations(), operation.Read | operation.Update)
        for name, edit, word in [("insert", lambda: self.table.insert([record(foo="new")]), "inserting"),
                                 ("remove", lambda: self.table.remove([f.id() for f in self.table.items()]),
                                  "deleting")]:
            with self.subTest(name), self.assertRaises(RuntimeError) as refused:
                edit()
            self.assertIn(word + " is not allowed", str(refused.exception))
            self.assertFalse(self.table.hasChanges())
        (stored,) = list(self.table.items())
        changed = record(foo="kept")
        changed.setId(stored.id())
        self.table.update([changed])
        self.table.save()
        self.assertEqual([row[2] for row in gdal_rows(self.path)], ["kept"])
        # Nothing beyond what the table can do.
        rows.setSupportedOperations(operation.ReadWrite)
        self.assertEqual(rows.supportedOperations(), operation.Read)
        with self.assertRaises(RuntimeError):
            self.table.setSupportedOperations(16)


class CatalogSelection(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table("all_geoms", self.folder)
        self.table = IO.openfile(self.path)
        self.selection = qel_gui.ShadowSelectionManager(GUI)

    def tearDown(self):
        self.selection.clear()
        GUI.catalog().remove(self.table)

    def test_the_selection_counts_as_a_table_of_the_catalog_until_it_is_removed(self):
        catalog = GUI.catalog()
        before = catalog.count()
        self.assertIsNone(catalog.selectionTable())
        ids = [f.id() for f in self.table.items()][1:3]
        self.selection.set(self.table, ids)
        self.assertEqual(catalog.count(), before + 1)
        selected = catalog.selectionTable()
        self.assertIsInstance(selected, qel_core_dp.ShadowSelectionTable)
        self.assertEqual(selected.name(), "Selection")
        self.assertEqual(catalog.dataObjects()[-1].name(), "Selection")
        self.assertEqual(selected.base_table().name(), self.table.name())
        self.assertEqual([f.id() for f in selected.items()], ids)
        self.assertEqual(len(selected), 2)
        self.assertEqual([f["+geometry"].class_id() for f in selected.items()],
                         [f["+geometry"].class_id() for f in self.table.itemsById(ids)])
        catalog.remove(selected)
        self.assertEqual(self.selection.count(), 0)
        self.assertEqual(catalog.count(), before)
        self.assertTrue(catalog.exists(self.table))


class EmbeddingHost(unittest.TestCase):
    def test_the_hosts_start_of_python_is_not_for_scripts(self):
        with self.assertRaises(RuntimeError) as raised:
            vantro.core().initPython()
        self.assertIn("Core.initPython", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
