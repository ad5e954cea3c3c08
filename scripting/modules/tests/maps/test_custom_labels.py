"""Custom labels of a map's features from a script: stored, replaced and
removed per layer and id; a position in another system comes back in the
layer's, as pyproj transforms it; each change asks the layer to redraw."""

import os
import tempfile
import unittest

from process import GUI, IO, SANDBOX, polygon_grid
from pyproj import Transformer
from shapely import wkt
from vantro import qel_render


class CustomLabels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.mkdtemp(dir=SANDBOX.name)
        cls.table = IO.openfile(polygon_grid(os.path.join(folder, "grid.tab"), 3857))

    @classmethod
    def tearDownClass(cls):
        GUI.catalog().remove(cls.table)

    def setUp(self):
        # A layer handed over to the map keeps forwarding its signals.
        self.map = qel_render.ShadowMap([])
        self.layer = qel_render.ShadowVectorLayer(self.table)
        qel_render.ShadowMap.list_layers(self.map).add(self.layer)
        self.labels = qel_render.ShadowMap.custom_labels(self.map)
        self.redraws = []
        self.layer.needRedraw.connect(lambda: self.redraws.append(1))

    def test_labels_are_stored_replaced_and_removed_per_feature(self):
        default_end = 0
        cases = [
            ({"expression": "NAME"}, {"expression": "NAME", "angle": 0, "endType": default_end}),
            ({"angle": 30.5, "endType": 2}, {"expression": "", "angle": 30.5, "endType": 2}),
            ({"expression": "X", "pos": {"coord": "LINESTRING (0 0, 1 1)"}},
             {"expression": "X", "angle": 0, "endType": default_end}),
            ({"expression": "X", "pos": {}}, {"expression": "X", "angle": 0, "endType": default_end}),
            ({}, {}),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                self.labels.setParams(self.layer, 7, given)
                self.assertEqual(self.labels.getParams(self.layer, 7), expected)
        self.labels.setParams(self.layer, 3, {"expression": "other"})
        self.assertEqual(self.labels.getParams(self.layer, 7), {})
        self.assertEqual(self.labels.getParams(self.layer, 4), {})
        self.assertEqual(self.redraws, [1] * (len(cases) + 1))

    def test_a_position_in_another_system_comes_back_in_the_layers(self):
        self.labels.setParams(self.layer, 1, {"expression": "here",
                                              "pos": {"coord": "POINT (27.5 53.9)", "cs": "epsg:4326"}})
        position = self.labels.getParams(self.layer, 1)["pos"]
        self.assertEqual(position["cs"], self.layer.cs().get_str())
        x, y = Transformer.from_crs(4326, 3857, always_xy=True).transform(27.5, 53.9)
        point = wkt.loads(position["coord"])
        self.assertAlmostEqual(point.x, x, delta=0.001)
        self.assertAlmostEqual(point.y, y, delta=0.001)

    def test_a_system_no_parser_takes_is_refused_and_the_label_kept(self):
        self.labels.setParams(self.layer, 2, {"expression": "kept"})
        for system, text in (("no system", "value does not match any format"), ("", "Value is empty")):
            with self.subTest(system=system):
                with self.assertRaises(RuntimeError) as raised:
                    self.labels.setParams(self.layer, 2, {"expression": "new",
                                                          "pos": {"coord": "POINT (1 2)", "cs": system}})
                self.assertEqual(str(raised.exception), text)
                self.assertEqual(self.labels.getParams(self.layer, 2)["expression"], "kept")

    def test_labels_of_a_gone_map_raise(self):
        del self.map
        with self.assertRaises(RuntimeError) as raised:
            self.labels.getParams(self.layer, 1)
        self.assertIn("N6norvia6render3MapE", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
