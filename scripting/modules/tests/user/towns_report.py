"""A user's script: the shapes of two sample tables with their measures and
styles, as one JSON line per feature. Run as the README says:
PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 towns_report.py DIR"""

import json
import os
import sys

import vantro
from vantro import qel_core_core, qel_core_geometry, qel_gui

folder = sys.argv[1]
gui = qel_gui.ShadowGui.create()
gui.initialize()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
for name in ("polygon_without_index", "all_geoms"):
    table = io.openfile(os.path.join(folder, name + ".tab"))
    for feature in table.items():
        geometry = feature["+geometry"]
        style = feature["+style"]
        row = {"table": name, "kind": geometry.id(), "class": type(geometry).__name__,
               "bounds": [geometry.bounds().left(), geometry.bounds().top(), geometry.bounds().right(),
                          geometry.bounds().bottom()],
               "style": style.to_ogr() if style else ""}
        if geometry.type() in (qel_core_geometry.Type.Polygon, qel_core_geometry.Type.MultiPolygon):
            row["area"] = geometry.area()  # on the earth, in the system's unit squared
            plane = qel_core_geometry.ShadowGeometry.clone(geometry)
            plane.set_cs(None)
            row["plane_area"] = plane.area()
            row["centroid_inside"] = geometry.contains(qel_core_geometry.ShadowGeometry.centroid(geometry))
            row["wkb"] = bytes(geometry.to_wkb().data()).hex()
        print(json.dumps(row))
