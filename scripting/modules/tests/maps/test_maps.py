"""Maps a script makes: the layers they take, the editable layer, clones and
maps that are gone."""

import gc
import unittest

from PySide2.QtCore import QObject
from process import TABLES
from vantro import qel_cs as C, qel_render as R


def gone_layer():
    """A wrapper whose layer was deleted with its map."""
    doomed = R.ShadowMap([R.ShadowVectorLayer(TABLES["second_table"])])
    layer = doomed.layers()[0]
    del doomed
    gc.collect()
    return layer


def gone_map():
    """A wrapper whose map was deleted with its report."""
    report = R.ShadowReport()
    item = R.ShadowMapReportItem((0, 0, 10, 10), R.ShadowMap([]))
    R.ShadowReport.get_items(report).add(item)
    shown = item.map()
    del report, item
    gc.collect()
    return shown


class Maps(unittest.TestCase):
    def test_a_map_takes_the_layers_that_exist_in_their_order(self):
        first, geoms = R.ShadowVectorLayer(TABLES["first_table"]), R.ShadowVectorLayer(TABLES["all_geoms"])
        cases = [
            ("empty", [], []),
            ("None skipped", [None, first, None], ["first_table"]),
            ("a gone layer skipped", [first, gone_layer(), geoms], ["first_table", "all_geoms"]),
            ("a temporary", [R.ShadowVectorLayer(TABLES["all_geoms"])], ["all_geoms"]),
        ]
        for name, layers, expected in cases:
            with self.subTest(name):
                made = R.ShadowMap(layers)
                gc.collect()
                self.assertEqual([layer.get_name() for layer in made.layers()], expected)
                self.assertTrue(all(layer.isValid() for layer in made.layers()))
        with self.assertRaises(TypeError):
            R.ShadowMap([first, "no layer"])

    def test_the_editable_layer_is_one_of_the_maps(self):
        made = R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])])
        self.assertIsNone(made.get_editableLayer())
        made.set_editableLayer(made.layers()[0])
        self.assertEqual(made.get_editableLayer().get_name(), "first_table")
        for foreign in (R.ShadowVectorLayer(TABLES["all_geoms"]), gone_layer()):
            made.set_editableLayer(made.layers()[0])
            made.set_editableLayer(foreign)
            self.assertIsNone(made.get_editableLayer())

    def test_a_clone_changes_on_its_own(self):
        made = R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])])
        clone = made.cloneForPython()
        clone.layers()[0].set_name("renamed")
        R.ShadowMap.list_layers(clone).add_group("more")
        self.assertEqual([layer.get_name() for layer in made.layers()], ["first_table"])
        self.assertEqual(R.ShadowMap.list_layers(made).count(), 1)
        del clone
        gc.collect()
        self.assertTrue(made.isValid())

    def test_a_map_measures_in_the_render_services_units_until_told_otherwise(self):
        made = R.ShadowMap([])
        self.assertEqual(made.get_distance_unit().unitCode(), C.ShadowLinearUnit.kilometer().unitCode())
        self.assertIs(type(made.get_area_unit()), C.ShadowAreaUnit)
        self.assertEqual(made.get_area_unit().unitCode(), C.ShadowAreaUnit.sq_kilometer().unitCode())
        made.set_distance_unit(C.ShadowLinearUnit.mile())
        made.set_area_unit(C.ShadowAreaUnit.hectare())
        self.assertEqual((made.get_distance_unit().unitCode(), made.get_area_unit().unitCode()), (0, 29))
        clone = made.cloneForPython()
        self.assertEqual((clone.get_distance_unit().unitCode(), clone.get_area_unit().unitCode()), (0, 29))
        refused = [
            ("an area for distances", made.set_distance_unit, C.ShadowAreaUnit.acre(), "Not a unit of distance"),
            ("a distance for areas", made.set_area_unit, C.ShadowLinearUnit.meter(), "Not a unit of area"),
        ]
        for name, setter, unit, message in refused:
            with self.subTest(name), self.assertRaises(RuntimeError) as raised:
                setter(unit)
            self.assertIn(message, str(raised.exception))
        self.assertEqual((made.get_distance_unit().unitCode(), made.get_area_unit().unitCode()), (0, 29))
        with self.assertRaises(TypeError):
            made.set_distance_unit("mile")

    def test_equality_parents_and_the_cosmetic_layer(self):
        made = R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])])
        other = R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])])
        self.assertIsNone(R.ShadowMap.cosmetic(made))
        report = R.ShadowReport()
        item = R.ShadowMapReportItem((0, 0, 10, 10), made)
        R.ShadowReport.get_items(report).add(item)
        shown = item.map()
        first, second = gone_map(), gone_map()
        cases = [
            ("itself", made, made, True),
            ("a wrapper of the same map", shown, made, True),
            ("another map", made, other, False),
            ("its clone", made, made.cloneForPython(), False),
            ("both gone", first, second, True),
            ("a live and a gone one", made, first, False),
        ]
        for name, a, b, expected in cases:
            with self.subTest(name):
                self.assertIs(a.isEqual(b), expected)
                self.assertIs(b.isEqual(a), expected)
        first.setParentMap(None)  # nothing, even gone
        with self.assertRaises(RuntimeError):
            first.setParentMap(QObject())
        with self.assertRaises(TypeError):
            other.setParentMap(5)
        # A parent owns the map: the wrapper lets go, the parent's end is the map's.
        parent = QObject()
        other.setParentMap(parent)
        kept = other.cloneForPython()
        del parent
        gc.collect()
        self.assertFalse(other.isValid())
        self.assertTrue(kept.isValid())

    def test_a_gone_map_says_so_and_raises_its_message(self):
        report = R.ShadowReport()
        item = R.ShadowMapReportItem((0, 0, 10, 10), R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])]))
        R.ShadowReport.get_items(report).add(item)
        shown = item.map()
        del report
        gc.collect()
        self.assertFalse(shown.isValid())
        for call in (shown.layers, shown.get_editableLayer, shown.cloneForPython, shown.bestCS,
                     shown.get_distance_unit, shown.get_area_unit, lambda: R.ShadowMap.cosmetic(shown),
                     lambda: shown.set_area_unit(C.ShadowAreaUnit.acre())):
            with self.subTest(call=getattr(call, "__name__", "")), self.assertRaises(RuntimeError) as raised:
                call()
            self.assertEqual(str(raised.exception), "Internal object of type 'N6norvia6render3MapE' does not exist")


if __name__ == "__main__":
    unittest.main()
