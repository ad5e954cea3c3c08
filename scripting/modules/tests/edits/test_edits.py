"""A script's process with a Gui and no main window: inserts, updates and
removals reach the TAB files on save, as GDAL reads them; an edit that fails
part way leaves the table as it was; workspaces name what they miss."""

import os
import shutil
import tempfile
import unittest

_sandbox = tempfile.TemporaryDirectory(prefix="vantro-edits-")
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
    os.environ[name] = os.path.join(_sandbox.name, name.lower())
    os.makedirs(os.environ[name], mode=0o700)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from osgeo import ogr  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


def copy_table(name, target):
    for file in os.listdir(TAB_DIR):
        if os.path.splitext(file)[0] == name:
            shutil.copy(os.path.join(TAB_DIR, file), target)
            os.chmod(os.path.join(target, file), 0o644)
    return os.path.join(target, name + ".tab")


def gdal_rows(path):
    dataset = ogr.Open(path)
    layer = dataset.GetLayer(0)
    return [(f.GetFID(), f.GetField("joint_field"), f.GetField("foo")) for f in layer]


def record(**values):
    return qel_core_dp.Feature(values)


class Edits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.io = qel_core_core.ShadowIO(vantro.core())
        cls.io.setDefaultCatalog(cls.gui.catalog())

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.path = copy_table("first_table", self.folder)
        self.table = self.io.openfile(self.path)

    def tearDown(self):
        self.gui.catalog().remove(self.table)

    def test_a_table_opened_by_a_script_takes_edits(self):
        self.assertIsInstance(self.table, qel_core_dp.ShadowTransactionalTable)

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
             RuntimeError, "without the id of a stored feature"),
            ("a removal of an id the table lacks", lambda: self.table.remove([0, 99]), RuntimeError, "no feature 99"),
        ]
        for name, edit, error, text in cases:
            with self.subTest(name):
                with self.assertRaises(error) as raised:
                    edit()
                self.assertIn(text, str(raised.exception))
                self.assertFalse(self.table.hasChanges())
                self.assertEqual(len(self.table), 1)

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


if __name__ == "__main__":
    unittest.main()
