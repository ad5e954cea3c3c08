"""A user runs a script file in Debian's Python with only what the README
says to set; its report of two sample tables agrees with GDAL's reading."""

import json
import os
import subprocess
import tempfile
import unittest

from osgeo import ogr

ogr.UseExceptions()
HERE = os.path.dirname(os.path.abspath(__file__))
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


class UserScript(unittest.TestCase):
    def test_a_script_reports_shapes_and_styles_as_gdal_reads_them(self):
        with tempfile.TemporaryDirectory() as home:
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "PYTHONPATH": os.environ["NORVIA_PYTHONPATH"],
                   "QT_QPA_PLATFORM": "offscreen"}
            out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "towns_report.py"), TAB_DIR], env=env,
                                 capture_output=True, text=True, timeout=240, cwd=home)
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = [json.loads(line) for line in out.stdout.splitlines()]
        for name in ("polygon_without_index", "all_geoms"):
            source = ogr.Open(os.path.join(TAB_DIR, name + ".tab"))
            theirs = [(f.GetGeometryRef().Clone() if f.GetGeometryRef() else None, f.GetStyleString())
                      for f in source.GetLayer(0)]
            mine = [row for row in rows if row["table"] == name]
            self.assertEqual(len(mine), len(theirs))
            for n, (row, (geometry, style)) in enumerate(zip(mine, theirs)):
                with self.subTest(table=name, feature=n):
                    self.assertEqual(row["class"], "Shadow" + {"GeometryCollection": "Collection"}.get(row["kind"], row["kind"]))
                    x0, x1, y0, y1 = geometry.GetEnvelope()
                    for a, b in zip(row["bounds"], (x0, y0, x1, y1)):
                        self.assertAlmostEqual(a, b, delta=max(1e-6, abs(b) * 1e-9))
                    if "area" in row:
                        self.assertAlmostEqual(row["area"], geometry.GetArea(), delta=geometry.GetArea() * 1e-9)
                        self.assertTrue(row["centroid_inside"])
                        self.assertLess(ogr.CreateGeometryFromWkb(bytes.fromhex(row["wkb"])).SymDifference(geometry).GetArea(),
                                        geometry.GetArea() * 1e-9)
                    if name == "polygon_without_index":
                        self.assertEqual(row["style"], style)


if __name__ == "__main__":
    unittest.main()
