"""The package vantro in a plain Python process: what its modules offer,
how records behave as mappings, how values cross, and the errors a script
gets without a running program."""

import datetime
import decimal
import os
import subprocess
import sys
import tempfile
import unittest

import vantro
from vantro import qel_app, qel_core_core, qel_core_dp, qel_core_geometry, qel_cs, qel_gui


class Names(unittest.TestCase):
    def test_each_module_offers_its_classes(self):
        expected = {
            qel_core_dp: {"Feature", "FeatureId", "Serializable", "ShadowDataCatalog", "ShadowDataObject",
                          "ShadowFeatureIterator", "ShadowQueryTable", "ShadowTable", "checkQuery", "query",
                          "ShadowSelectionTable", "ShadowTransactionalTable"},
            qel_core_core: {"Core", "ShadowIO", "ShadowSettings", "DefaultSettingsList", "ShadowFloatFormatter",
                            "ShadowInformation", "DefaultKeys"},
            qel_gui: {"ShadowGui", "ShadowView", "ShadowMapView", "ShadowTableView", "ShadowReportView",
                      "ShadowLegendView", "ShadowSelectionManager", "ShadowWidgetManager", "ShadowWorkspace",
                      "ShadowGuiUtils", "ShadowNotifications", "Signal"},
            qel_cs: {"ShadowCoordSystem", "ShadowOrvexFactory", "ShadowCoordinateTransformer", "Mgrs",
                     "ShadowUnit", "ShadowLinearUnit", "ShadowAreaUnit"},
            qel_core_geometry: {"ShadowGeometry", "ShadowStyle"},
            qel_app: {"ShadowApplication", "ShadowMainWindow"},
        }
        for module, names in expected.items():
            with self.subTest(module=module.__name__):
                self.assertLessEqual(names, set(dir(module)))
        self.assertTrue(issubclass(qel_core_dp.ShadowQueryTable, qel_core_dp.ShadowTable))
        self.assertTrue(issubclass(qel_core_dp.ShadowTable, qel_core_dp.ShadowDataObject))
        self.assertTrue(issubclass(qel_core_dp.ShadowTransactionalTable, qel_core_dp.ShadowTable))
        self.assertTrue(issubclass(qel_core_dp.ShadowSelectionTable, qel_core_dp.ShadowTable))
        self.assertTrue(issubclass(qel_core_geometry.ShadowGeometry, qel_core_dp.Serializable))
        self.assertTrue(issubclass(qel_gui.ShadowMapView, qel_gui.ShadowView))
        self.assertTrue(issubclass(qel_cs.ShadowAreaUnit, qel_cs.ShadowUnit))


    def test_a_module_reaches_its_siblings_without_the_script_importing_them(self):
        script = ("from vantro import qel_gui\n"
                  "print(type(qel_gui.ShadowGui.create().catalog()).__name__)\n")
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home)
            out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.strip(), "ShadowDataCatalog")


class Records(unittest.TestCase):
    def test_a_record_from_a_dict_is_a_mapping_in_the_dict_order(self):
        feature = qel_core_dp.Feature({"name": "Reims", "pop": 180000})
        self.assertEqual(feature.keys(), ["name", "pop"])
        self.assertEqual((len(feature), feature["name"], feature[1]), (2, "Reims", 180000))
        self.assertIn("pop", feature)
        self.assertNotIn("Pop", feature)
        feature["area"] = 1.5
        feature.setValue(0, "Sedan")
        self.assertEqual(feature.keys(), ["name", "pop", "area"])
        self.assertEqual(feature.value("name"), "Sedan")
        self.assertEqual((feature.keyToIndex("area"), feature.keyToIndex("none")), (2, 3))
        self.assertFalse(feature.hasGeometry())

    def test_bad_keys_and_arguments_raise_what_python_expects(self):
        feature = qel_core_dp.Feature({"name": "Reims"})
        cases = [
            (lambda: feature["none"], KeyError, "key not found"),
            (lambda: feature[5], IndexError, "index out of bounds"),
            (lambda: feature[-1], IndexError, "index out of bounds"),
            (lambda: feature.indexToKey(1), RuntimeError, "Index out of bounds."),
            (lambda: qel_core_dp.Feature([("name", 1)]), RuntimeError, "Not a dictionary"),
            (lambda: qel_core_dp.Feature({1: "x"}), TypeError, "Attribute names are strings"),
            (lambda: qel_core_dp.Feature({"x": object()}), TypeError, "has no counterpart"),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIn(text, str(raised.exception))

    def test_values_keep_their_python_kinds(self):
        values = {
            "none": None, "flag": True, "small": -5, "large": 2**40, "real": 2.5, "text": "Épernay",
            "bytes": b"\x00\x01", "date": datetime.date(2011, 2, 25),
            "stamp": datetime.datetime(2011, 2, 25, 13, 30, 5, 250000), "decimal": decimal.Decimal("-12.50"),
        }
        feature = qel_core_dp.Feature(values)
        for key, value in values.items():
            with self.subTest(key=key):
                self.assertEqual(feature[key], value)
                self.assertIs(type(feature[key]), type(value))


class Settings(unittest.TestCase):
    def test_the_keys_carry_their_framework_numbers(self):
        key = qel_core_core.DefaultSettingsList.Key
        self.assertEqual((key.SnapSensitiveRadius, key.NodesUpdateMode, key.LastSavePath), (0, 9, 45))
        self.assertEqual((key.PenCatalogDefault, key.SymbolCatalogDefault, key.SettingsCount), (77, 79, 80))

    def test_the_observed_states_have_their_names_and_numbers(self):
        keys = qel_core_core.DefaultKeys
        names = ["Selection", "Editable", "SelectionEditable", "SelectionEditableIsSame", "ActiveView",
                 "ActiveMapView", "ActiveTableView", "HasTables"]
        self.assertEqual([(key.name, key.value) for key in keys.Key],
                         [(name, n) for n, name in enumerate(names)] + [("Count", 8)])
        self.assertEqual(keys().names(), names)
        self.assertEqual(keys.names(), names)

    def test_a_key_outside_the_list_is_refused(self):
        for bad in (-1, 80, 1000):
            with self.subTest(key=bad), self.assertRaises(ValueError):
                qel_core_core.ShadowSettings.value(bad)


class NumbersAndVersion(unittest.TestCase):
    def test_the_version_compares_packed_without_masking(self):
        info = qel_core_core.ShadowInformation
        self.assertEqual((info.currentVersion(), info.currentVersionString()), (327936, "5.1"))
        cases = [((5, 1, 0), 0), ((5, 1, 1), 1), ((5, 2, 0), 1), ((5, 0, 255), -1), ((4, 9, 9), -1),
                 ((5, 0, 256), 0), ((-1, 0, 0), -1)]
        for version, expected in cases:
            with self.subTest(version=version):
                self.assertEqual(info.compareVersion(*version), expected)

    def test_roundings_keep_a_value_of_negative_precision(self):
        formatter = qel_core_core.ShadowFloatFormatter
        for round_ in (formatter.float_round, formatter.float_floor, formatter.float_ceil,
                       formatter.float_round_signific):
            with self.subTest(operation=round_.__name__):
                self.assertEqual(round_(2.71828, -1), 2.71828)
        self.assertAlmostEqual(formatter.float_round(2.71828, 2), 2.72)
        self.assertAlmostEqual(formatter.float_floor(2.71828, 2), 2.71)
        self.assertAlmostEqual(formatter.float_ceil(2.71128, 2), 2.72)
        self.assertEqual(formatter.float_to_str(1234.504, False, 2), "1234.5")  # the C locale, no grouping
        self.assertEqual(formatter.to_localized_string(1.5, "C"), "1.5")
        self.assertIsInstance(qel_core_core.ShadowFloatFormatter(), qel_core_core.ShadowFloatFormatter)


class WithoutAProgram(unittest.TestCase):
    def test_the_program_side_reports_that_there_is_none(self):
        cases = [
            (vantro.core, "Initialized Core not found"),
            (qel_gui.ShadowGui, "No running application"),
            (lambda: qel_core_core.ShadowSettings.value(qel_core_core.DefaultSettingsList.Key.FloatPrecision),
             "vantro is not initialized."),
            (lambda: vantro.orvex_factory().fromEpsg(4326), "No coordinate-system factory is set up"),
            (lambda: qel_core_dp.query("select 1", [], "sqlite"), "Query context is empty"),
            (lambda: qel_core_dp.checkQuery("select 1", [], "norvia"), "Query context is empty"),
            (lambda: qel_core_dp.query("select 1", [qel_core_dp.Feature()], "sqlite"), "Data object is not a table"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as raised:
                    call()
                self.assertIn(text, str(raised.exception))

    def test_an_own_catalog_starts_empty_and_refuses_what_is_no_data_object(self):
        catalog = qel_core_dp.ShadowDataCatalog()
        self.assertEqual((catalog.count(), catalog.dataObjects()), (0, []))
        with self.assertRaises(TypeError):
            catalog.add("towns")

    def test_an_empty_coordinate_system_names_the_missing_object(self):
        system = qel_cs.ShadowCoordSystem()
        self.assertTrue(system.isEmpty())
        with self.assertRaises(RuntimeError) as raised:
            system.to_degree((1, 1))
        self.assertEqual(str(raised.exception), "Internal object of type 'N6norvia2cs11CoordSystemE' does not exist")
        with self.assertRaises(RuntimeError) as raised:
            qel_cs.ShadowCoordinateTransformer(system, system)
        self.assertEqual(str(raised.exception), "Invalid cs_from CoordSystem")


if __name__ == "__main__":
    unittest.main()
