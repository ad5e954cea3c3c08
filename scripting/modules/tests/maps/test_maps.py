"""Maps a script makes: the layers they take, the editable layer, clones and
maps that are gone."""

import gc
import unittest

from process import TABLES
from vantro import qel_render as R


def gone_layer():
    """A wrapper whose layer was deleted with its map."""
    doomed = R.ShadowMap([R.ShadowVectorLayer(TABLES["second_table"])])
    layer = doomed.layers()[0]
    del doomed
    gc.collect()
    return layer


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

    def test_a_gone_map_says_so_and_raises_its_message(self):
        report = R.ShadowReport()
        item = R.ShadowMapReportItem((0, 0, 10, 10), R.ShadowMap([R.ShadowVectorLayer(TABLES["first_table"])]))
        R.ShadowReport.get_items(report).add(item)
        shown = item.map()
        del report
        gc.collect()
        self.assertFalse(shown.isValid())
        for call in (shown.layers, shown.get_editableLayer, shown.cloneForPython, shown.bestCS):
            with self.subTest(call=call.__name__), self.assertRaises(RuntimeError) as raised:
                call()
            self.assertEqual(str(raised.exception), "Internal object of type 'N6norvia6render3MapE' does not exist")


if __name__ == "__main__":
    unittest.main()
