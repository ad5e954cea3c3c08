"""A user runs a script file in Debian's Python with only what the README
says to set; its report of two sample tables agrees with GDAL's reading."""

import json
import os
import re
import subprocess
import tempfile
import unittest

import pyproj
import shapely.wkb
import shapely.ops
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
                    # GDAL has no text kind (it reads a text's anchor point) and draws the curved kinds with
                    # vertices of its own, which reach their box within a step.
                    if row["kind"] != "Text":
                        x0, x1, y0, y1 = geometry.GetEnvelope()
                        step = 0.02 if row["kind"] in ("Ellipse", "Arc", "RoundRectangle") else 1e-9
                        for a, b in zip(row["bounds"], (x0, y0, x1, y1)):
                            self.assertAlmostEqual(a, b, delta=max(1e-6, abs(b) * step))
                    if "area" in row:
                        # Our reader and GDAL's round the stored integers apart by up to a grid step.
                        self.assertAlmostEqual(row["plane_area"], geometry.GetArea(), delta=geometry.GetArea() * 1e-6)
                        if name == "polygon_without_index":
                            # Lambert-93: the system's default measures on the sphere of radius (2a + b) / 3
                            # of GRS 80.
                            to_degrees = pyproj.Transformer.from_crs(2154, 4326, always_xy=True).transform
                            lonlat = shapely.ops.transform(to_degrees, shapely.wkb.loads(bytes(geometry.ExportToIsoWkb())))
                            grs80 = pyproj.Geod(ellps="GRS80")
                            radius = (2 * grs80.a + grs80.b) / 3
                            area = abs(pyproj.Geod(a=radius, b=radius).geometry_area_perimeter(lonlat)[0])
                            self.assertAlmostEqual(row["area"] / area, 1.0, delta=1e-6)
                        self.assertTrue(row["centroid_inside"])
                        self.assertLess(ogr.CreateGeometryFromWkb(bytes.fromhex(row["wkb"])).SymDifference(geometry).GetArea(),
                                        geometry.GetArea() * 1e-5)
                    if name == "polygon_without_index":
                        # The tools, colours and widths; the family names its ids apart from GDAL's.
                        shown = lambda text: (re.findall(r"[A-Z]+(?=\()", text), re.findall(r"#[0-9a-f]{6}|w:\w+", text))
                        self.assertEqual(shown(row["style"]), shown(style))


if __name__ == "__main__":
    unittest.main()
