"""A plain Python process that builds the application itself: ShadowGui.create()
and initialize() load the build's plug-ins, TAB tables open, read and answer
SQL as GDAL reads the same files."""

import os
import shutil
import sys
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import ogr  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")
QUERY = ("select Nom_Commune, Population from polygon_without_index where Population > 1000 "
         "order by Population desc")


def copy_table(name, target):
    for file in os.listdir(TAB_DIR):
        if os.path.splitext(file)[0] == name:
            shutil.copy(os.path.join(TAB_DIR, file), target)
    return os.path.join(target, name + ".tab")


class StandaloneProcess(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.io = qel_core_core.ShadowIO(vantro.core())
        cls.io.setDefaultCatalog(cls.gui.catalog())
        cls.folder = tempfile.mkdtemp(dir=_sandbox.name)
        cls.path = copy_table("polygon_without_index", cls.folder)
        cls.table = cls.io.openfile(cls.path)

    def test_the_build_plugins_serve_the_tables(self):
        self.assertIn("TabDataProvider", self.io.providers())
        self.assertEqual(self.table.provider(), "TabDataProvider")
        self.assertEqual(self.gui.catalog().count(), 1)

    def test_features_and_windows_read_as_gdal_reads_them(self):
        dataset = ogr.Open(self.path)  # the layer lives as long as its dataset
        layer = dataset.GetLayer(0)
        expected = [(f.GetField("Nom_Commune"), f.GetField("Population")) for f in layer]
        got = [(f["Nom_Commune"], f["Population"]) for f in self.table.items()]
        self.assertEqual(got, expected)
        x, y, w, h = 800000, 6870000, 5000, 5000
        meeting = 0
        for feature in layer:
            minx, maxx, miny, maxy = feature.GetGeometryRef().GetEnvelope()
            meeting += maxx >= x and minx <= x + w and maxy >= y and miny <= y + h
        self.assertEqual(self.table.countInMbr((x, y, w, h)), meeting)
        self.assertEqual(len(list(self.table.itemsInMbr((x, y, w, h)))), meeting)

    def test_a_features_geometry_finds_the_features_it_meets(self):
        first = next(iter(self.table.items()))
        found = [f["Nom_Commune"] for f in self.table.itemsInObject(first["+geometry"])]
        self.assertIn(first["Nom_Commune"], found)
        dataset = ogr.Open(self.path)
        layer = dataset.GetLayer(0)
        feature = layer.GetNextFeature()  # the geometry lives as long as its feature
        layer.SetSpatialFilter(feature.GetGeometryRef().Clone())
        self.assertEqual(sorted(found), sorted(f.GetField("Nom_Commune") for f in layer))
        for refused in (qel_core_dp.Feature(), None):
            with self.subTest(refused=type(refused).__name__), self.assertRaises(TypeError):
                self.table.itemsInObject(refused)

    def test_sql_gives_the_rows_of_gdal_sqlite_dialect(self):
        dataset = ogr.Open(self.path)
        result = dataset.ExecuteSQL(QUERY, dialect="SQLite")
        expected = [(f.GetField(0), f.GetField(1)) for f in result]
        dataset.ReleaseResultSet(result)
        for dialect in ("sqlite", "norvia"):
            with self.subTest(dialect=dialect):
                rows = qel_core_dp.query(QUERY, [self.table], dialect)
                self.assertEqual([(r["Nom_Commune"], r["Population"]) for r in rows.items()], expected)
        self.assertEqual(qel_core_dp.checkQuery(QUERY, [self.table], "sqlite"), (True, ""))
        valid, complaint = qel_core_dp.checkQuery("select nothing from nowhere", [self.table], "sqlite")
        self.assertFalse(valid)
        self.assertTrue(complaint)

    def test_sql_over_two_tables_gives_the_rows_of_gdal_sqlite_dialect(self):
        first = self.io.openfile(copy_table("first_table", self.folder))
        try:
            query = ("select p.Nom_Commune, f.foo from polygon_without_index p, first_table f "
                     "where p.Population > 1000 order by p.Nom_Commune")
            dataset = ogr.Open(self.folder)  # the folder's TAB files as the layers of one dataset
            result = dataset.ExecuteSQL(query, dialect="SQLite")
            expected = [(f.GetField(0), f.GetField(1)) for f in result]
            dataset.ReleaseResultSet(result)
            self.assertGreater(len(expected), 1)
            for dialect in ("sqlite", "norvia"):
                with self.subTest(dialect=dialect):
                    rows = qel_core_dp.query(query, [self.table, first], dialect)
                    self.assertEqual([(r["Nom_Commune"], r["foo"]) for r in rows.items()], expected)
        finally:
            self.gui.catalog().remove(first)


if __name__ == "__main__":
    unittest.main()
