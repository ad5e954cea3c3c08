"""Records, tables and cursors of vantro.qel_core_dp as Python mappings,
sizes and iterators, and decimals that cross exactly both ways: against what
ogrinfo and GDAL read of the same files."""

import decimal
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import ogr  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_core_geometry, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")

GUI = qel_gui.ShadowGui.create()
GUI.initialize()
IO = qel_core_core.ShadowIO(vantro.core())
IO.setDefaultCatalog(GUI.catalog())


def ogrinfo(*args):
    return subprocess.run(["ogrinfo", "-ro", *args], capture_output=True, text=True, timeout=120).stdout


def tab_files_gdal_opens():
    """The sample TAB files with ogrinfo's feature count and GDAL's field names."""
    found = []
    for name in sorted(os.listdir(TAB_DIR)):
        if not name.endswith(".tab"):
            continue
        path = os.path.join(TAB_DIR, name)
        count = re.search(r"^Feature Count: (\d+)$", ogrinfo("-so", "-al", path), re.M)
        if count:
            dataset = ogr.Open(path)  # the layer lives as long as its dataset
            definition = dataset.GetLayer(0).GetLayerDefn()
            fields = [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]
            found.append((path, int(count.group(1)), fields))
    return found


class KeyString(str):
    pass


class FeatureMapping(unittest.TestCase):
    def test_keys_read_test_and_assign_as_the_mapping_protocol_says(self):
        point = qel_core_geometry.ShadowGeometry.fromWkt("POINT (3 4)")
        feature = qel_core_dp.Feature({"name": "Reims", "pop": 180000, "+geometry": point})
        missing = object()
        # (key, whether `in` holds, what an item read gives: a value or (error, text))
        cases = [
            (0, True, "Reims"),
            (True, True, 180000),
            (2, True, point),
            (-1, False, (IndexError, "index out of bounds")),
            (3, False, (IndexError, "index out of bounds")),
            (2**80, missing, (IndexError, "")),
            ("pop", True, 180000),
            (KeyString("name"), True, "Reims"),
            ("Pop", False, (KeyError, "key not found")),
            ("+geometry", True, point),
            (1.0, False, (TypeError, "Key must be integers or strings, not float")),
            (None, False, (TypeError, "Key must be integers or strings, not NoneType")),
        ]
        for key, contained, read in cases:
            with self.subTest(key=key):
                if contained is missing:
                    with self.assertRaises(IndexError):
                        key in feature
                else:
                    self.assertIs(key in feature, contained)
                if isinstance(read, tuple):
                    with self.assertRaises(read[0]) as raised:
                        feature[key]
                    self.assertIn(read[1], str(raised.exception))
                elif read is point:
                    self.assertEqual(feature[key].toWkt(), point.toWkt())
                else:
                    self.assertEqual(feature[key], read)
        self.assertEqual(len(feature), 3)

    def test_only_names_assign_and_nothing_deletes(self):
        feature = qel_core_dp.Feature({"name": "Reims"})
        cases = [
            (lambda: feature.__setitem__(0, "Sedan"), TypeError, "Key must be a string, not int"),
            (lambda: feature.__setitem__(1.5, "Sedan"), TypeError, "Key must be a string, not float"),
            (lambda: feature.__delitem__("name"), TypeError, "cannot be deleted"),
            (lambda: feature.__delitem__(0), TypeError, "cannot be deleted"),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIn(text, str(raised.exception))
                self.assertEqual((feature.keys(), feature["name"]), (["name"], "Reims"))
        feature[KeyString("area")] = 1.5
        feature.setValue(0, "Sedan")
        self.assertEqual((feature.keys(), feature[0], feature["area"]), (["name", "area"], "Sedan", 1.5))

    def test_decimals_come_back_digit_for_digit(self):
        values = ["1234567890123456789.012345", "-0.000000000000000000000000001", "1E+30", "0.10", "NaN"]
        for text in values:
            with self.subTest(text=text):
                feature = qel_core_dp.Feature({"d": decimal.Decimal(text)})
                self.assertIs(type(feature["d"]), decimal.Decimal)
                self.assertEqual(str(feature["d"]), str(decimal.Decimal(text)) if text != "1E+30" else "1" + "0" * 30)
                feature["e"] = decimal.Decimal(text)
                self.assertEqual(str(feature["e"]), str(feature["d"]))

    def test_a_decimal_without_a_counterpart_is_refused_by_name(self):
        for text in ("Infinity", "-Infinity", "sNaN"):
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as raised:
                    qel_core_dp.Feature({"d": decimal.Decimal(text)})
                self.assertIn(repr(decimal.Decimal(text)), str(raised.exception))


class Tables(unittest.TestCase):
    def test_every_table_gdal_opens_counts_and_yields_ogrinfos_features(self):
        files = tab_files_gdal_opens()
        self.assertGreater(len(files), 5)
        for path, count, fields in files:
            with self.subTest(table=os.path.basename(path)):
                table = IO.openfile(path)
                self.addCleanup(GUI.catalog().remove, table)
                self.assertEqual(len(table), count)
                self.assertEqual(sum(1 for _ in table.items()), count)
                schema = table.schema()
                self.assertIsInstance(schema, dict)
                self.assertEqual([name for name, _ in schema["properties"]], fields)

    def test_a_cursor_is_its_own_iterator_and_stays_ended(self):
        table = IO.openfile(os.path.join(TAB_DIR, "first_table.tab"))
        self.addCleanup(GUI.catalog().remove, table)
        cursor = table.items()
        self.assertIs(iter(cursor), cursor)
        first = next(cursor)
        self.assertEqual(len(list(cursor)) + 1, len(table))
        for _ in range(2):
            with self.assertRaises(StopIteration):
                next(cursor)
        self.assertIsInstance(first, qel_core_dp.Feature)
        self.assertIn("+geometry", first)

    def test_a_source_that_fails_under_the_table_raises_runtime_error_and_the_script_goes_on(self):
        # A GeoPackage by ogr2ogr, its pages past the first ones overwritten once open: SQLite
        # then reports the file as malformed to the table's count and its selections.
        folder = tempfile.mkdtemp(dir=_sandbox.name)
        path = os.path.join(folder, "grid.gpkg")
        subprocess.run(["ogr2ogr", "-f", "GPKG", "-nln", "grid", path, os.path.join(TAB_DIR, "first_table.tab")],
                       check=True, timeout=120)
        table = IO.openfile(path)
        self.addCleanup(GUI.catalog().remove, table)
        expected = len(table)
        self.assertGreater(expected, 0)
        with open(path, "r+b") as data:
            data.seek(4096)
            data.write(b"\xff" * (os.path.getsize(path) - 4096))
        calls = [("len", lambda: len(table)), ("items", lambda: next(iter(table.items()))),
                 ("itemsById", lambda: list(table.itemsById([1])))]
        for name, call in calls:
            with self.subTest(name), self.assertRaises(RuntimeError) as raised:
                call()
            self.assertIn("malformed", str(raised.exception))


class WritingRecords(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = os.path.join(self.folder, "amounts.tab")
        self.table = IO.create({"src": self.path, "provider": "TabDataProvider",
                                "schema": {"properties": [["Name", "QString:20"], ["Amount", "QDecNumber:20.6"]],
                                           "coordsystem": "epsg:4326"}})
        self.addCleanup(GUI.catalog().remove, self.table)

    def test_what_is_no_record_is_refused_before_anything_changes(self):
        good = qel_core_dp.Feature({"Name": "a"})
        cases = [
            (lambda: self.table.insert([good, 5]), "Unexpected type"),
            (lambda: self.table.insert([good, None]), "Unexpected type"),
            # Records are read as the table takes them: the first is one an update can take only by its id.
            (lambda: self.table.update([5]), "Unexpected type"),
            (lambda: self.table.insert(5), "Not an iterable"),
            (lambda: qel_core_dp.Converter.saveAs([good, None], {"src": os.path.join(self.folder, "x.tab"),
                                                               "provider": "TabDataProvider",
                                                               "schema": {"properties": [["Name", "QString:20"]],
                                                                          "coordsystem": "epsg:4326"}}),
             "Unexpected type"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as raised:
                    call()
                self.assertEqual(str(raised.exception), text)
                self.assertEqual(len(self.table), 0)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "x.tab")))
        for args in ([good], ([good], "not a dict"), ([good], {}, {})):
            with self.subTest(args=len(args)), self.assertRaises(TypeError) as raised:
                qel_core_dp.Converter.saveAs(*args)
            self.assertIn("vantro.qel_core_dp.Converter.saveAs", str(raised.exception))

    def test_decimal_values_are_saved_exactly_and_gdal_reads_them_as_doubles(self):
        # 19 digits fill the 20 places with the point; a sign takes a digit's place.
        amounts = ["1234567890123.456789", "-987654321098.765432", "1000000000000.000001"]
        self.table.insert([qel_core_dp.Feature({"Name": "r%d" % i, "Amount": decimal.Decimal(a)})
                           for i, a in enumerate(amounts)])
        self.table.save()
        changed = next(f for f in self.table.items() if f["Name"] == "r2")
        amounts[2] = "2000000000000.000002"
        changed["Amount"] = decimal.Decimal(amounts[2])
        self.table.update([changed])
        self.table.save()
        script = textwrap.dedent("""
            import sys, vantro
            from vantro import qel_core_core, qel_gui
            gui = qel_gui.ShadowGui.create(); gui.initialize()
            io = qel_core_core.ShadowIO(vantro.core()); io.setDefaultCatalog(gui.catalog())
            for f in io.openfile(sys.argv[1]).items():
                print(type(f["Amount"]).__name__, f["Amount"])
            """)
        fresh = subprocess.run([sys.executable, "-c", script, self.path], capture_output=True, text=True,
                               timeout=120, env=os.environ)
        self.assertEqual(fresh.returncode, 0, fresh.stderr)
        self.assertEqual(fresh.stdout.split("\n")[:-1], ["Decimal " + a for a in amounts])
        dataset = ogr.Open(self.path)
        layer = dataset.GetLayer(0)
        definition = layer.GetLayerDefn().GetFieldDefn(1)
        self.assertEqual((definition.GetTypeName(), definition.GetWidth(), definition.GetPrecision()), ("Real", 20, 6))
        for feature, amount in zip(layer, amounts):
            with self.subTest(amount=amount):
                self.assertEqual("%.15g" % feature.GetField("Amount"), "%.15g" % float(amount))

    def test_geometries_and_styles_made_in_python_reach_mif_as_given(self):
        G = qel_core_geometry
        cs = self.table.coordSystem()
        records = [
            (G.ShadowGeometry.fromWkt("POINT (30.5 60.25)", cs), None),
            (G.ShadowGeometry.fromWkt("LINESTRING (30 60, 31 61, 32 60.5)", cs), G.ShadowLineStyle(2, 0xff0000, 3)),
            (G.ShadowGeometry.fromWkt("POLYGON ((30 60, 31 60, 31 61, 30 60))", cs),
             G.ShadowStyle.from_torvel("Brush (2,255,0)")),
        ]
        self.table.insert([qel_core_dp.Feature({"Name": "g%d" % i, "+geometry": g, **({"+style": s} if s else {})})
                           for i, (g, s) in enumerate(records)])
        self.table.save()
        mif = os.path.join(self.folder, "out.mif")
        subprocess.run(["ogr2ogr", "-f", "MapInfo File", "-dsco", "FORMAT=MIF", mif, self.path], check=True,
                       timeout=120)
        dataset = ogr.Open(mif)
        got = [f.GetGeometryRef().Clone() for f in dataset.GetLayer(0)]
        for (geometry, _), read in zip(records, got):
            with self.subTest(geometry=geometry.toWkt()):
                self.assertTrue(read.Equals(ogr.CreateGeometryFromWkt(geometry.toWkt())), read.ExportToWkt())
        with open(mif, encoding="latin-1") as text:
            body = text.read().replace(" ", "")
        for _, style in records[1:]:
            with self.subTest(style=style.to_torvel()):
                self.assertIn(style.to_torvel().replace(" ", "").strip(), body)


if __name__ == "__main__":
    unittest.main()
