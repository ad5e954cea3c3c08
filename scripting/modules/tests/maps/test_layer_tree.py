"""A map's layer tree from a script: each operation leaves the children it
should, children come back as the wrapper of their kind, and a layer handed
to the tree stays the map's after its wrapper is gone."""

import gc
import unittest

from process import TABLES
from vantro import qel_render


def names(tree):
    """The children as nested lists of names: a group as [name, children]."""
    result = []
    for i in range(tree.count()):
        child = qel_render.ShadowLayers.at(tree, i)
        result.append([child.get_name(), names(child)] if isinstance(child, qel_render.ShadowLayers)
                      else child.get_name())
    return result


def layer_names(expected):
    """The layers of nested names, top first, as the map lists them."""
    return [n for item in expected
            for n in (layer_names(item[1]) if isinstance(item, list) else [item])]


class LayerTree(unittest.TestCase):
    def setUp(self):
        self.map = qel_render.ShadowMap([qel_render.ShadowVectorLayer(TABLES[name])
                                         for name in ("first_table", "second_table", "all_geoms")])
        self.tree = qel_render.ShadowMap.list_layers(self.map)

    def test_each_operation_leaves_the_children_it_should(self):
        cases = [
            ("add_group", lambda t: t.add_group("empty"),
             ["first_table", "second_table", "all_geoms", ["empty", []]]),
            ("group", lambda t: t.group([2, 0], "pair"), [["pair", ["first_table", "all_geoms"]], "second_table"]),
            ("group and ungroup", lambda t: (t.group([1, 2], "pair"), t.ungroup(1)),
             ["first_table", "second_table", "all_geoms"]),
            ("move", lambda t: t.move(0, 2), ["second_table", "all_geoms", "first_table"]),
            ("remove", lambda t: t.remove(1), ["first_table", "all_geoms"]),
            ("add", lambda t: t.add(qel_render.ShadowVectorLayer(TABLES["second_table"])),
             ["first_table", "second_table", "all_geoms", "second_table"]),
        ]
        for name, operation, expected in cases:
            with self.subTest(name):
                self.setUp()
                operation(self.tree)
                gc.collect()
                self.assertEqual(names(self.tree), expected)
                self.assertEqual([layer.get_name() for layer in self.map.layers()], layer_names(expected))

    def test_children_come_back_as_their_kind(self):
        self.tree.group([1], "inner")
        at = qel_render.ShadowLayers.at
        self.assertIs(type(at(self.tree, 0)), qel_render.ShadowVectorLayer)
        self.assertIs(type(at(self.tree, 1)), qel_render.ShadowLayers)
        self.assertIsNone(at(self.tree, 7))
        self.assertEqual(qel_render.ShadowLayers.by_name(self.tree, "all_geoms").get_name(), "all_geoms")
        self.assertIs(type(qel_render.ShadowLayers.by_name(self.tree, "inner")), qel_render.ShadowLayers)
        self.assertIsNone(qel_render.ShadowLayers.by_name(self.tree, "no such layer"))
        inner = at(self.tree, 1)
        inner.set_name("renamed")
        inner.set_visible(False)
        self.assertEqual((at(self.tree, 1).get_name(), at(self.tree, 1).is_visible()), ("renamed", False))

    def test_what_cannot_be_done_is_refused_and_changes_nothing(self):
        before = names(self.tree)
        cases = [
            (lambda: self.tree.ungroup(2), "Value by index 2 is not a group of layers"),
            (lambda: self.tree.ungroup(9), "Value by index 9 is not a group of layers"),
            (lambda: self.tree.remove(3), "No layer or group by index 3"),
            (lambda: self.tree.move(0, 5), "No layer or group by index 5"),
            (lambda: self.tree.group([0, -1], "bad"), "No layer or group by index -1"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as raised:
                    call()
                self.assertEqual(str(raised.exception), text)
                self.assertEqual(names(self.tree), before)

    def test_a_layer_handed_over_in_a_temporary_stays_the_maps(self):
        made = qel_render.ShadowMap([qel_render.ShadowVectorLayer(TABLES["all_geoms"])])
        tree = qel_render.ShadowMap.list_layers(made)
        tree.add(qel_render.ShadowVectorLayer(TABLES["first_table"]))
        gc.collect()
        self.assertEqual([layer.get_name() for layer in made.layers()], ["all_geoms", "first_table"])
        self.assertTrue(all(layer.isValid() for layer in made.layers()))

    def test_the_tree_of_a_gone_map_raises(self):
        del self.map
        gc.collect()
        self.assertFalse(self.tree.isValid())
        with self.assertRaises(RuntimeError) as raised:
            self.tree.count()
        self.assertEqual(str(raised.exception), "Internal object of type 'N6norvia6render10LayerGroupE' does not exist")


if __name__ == "__main__":
    unittest.main()
