"""The one application of the render tests' process, its sandbox and tables."""

import os
import tempfile

SANDBOX = tempfile.TemporaryDirectory(prefix="vantro-render-")
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
    os.environ[name] = os.path.join(SANDBOX.name, name.lower())
    os.makedirs(os.environ[name], mode=0o700)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from osgeo import ogr, osr  # noqa: E402
from PySide2.QtWidgets import QApplication  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")
APP = QApplication.instance() or QApplication([])
GUI = qel_gui.ShadowGui.create()
GUI.initialize()
IO = qel_core_core.ShadowIO(vantro.core())
IO.setDefaultCatalog(GUI.catalog())
TABLES = {name: IO.openfile(os.path.join(TAB_DIR, name + ".tab"))
          for name in ("first_table", "second_table", "all_geoms")}


def polygon_grid(path, epsg, columns=5, rows=4, size=1000.0):
    """A TAB table of square cells written by GDAL: "cell" numbers them, "name" names them."""
    system = osr.SpatialReference()
    system.ImportFromEPSG(epsg)
    dataset = ogr.GetDriverByName("MapInfo File").CreateDataSource(path)
    layer = dataset.CreateLayer("grid", system, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("cell", ogr.OFTInteger))
    name = ogr.FieldDefn("name", ogr.OFTString)
    name.SetWidth(20)
    layer.CreateField(name)
    for row in range(rows):
        for column in range(columns):
            x, y = 3000000 + column * size, 7000000 + row * size
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("cell", 100 + row * columns + column)
            feature.SetField("name", "cell %d-%d" % (row, column))
            feature.SetGeometry(ogr.CreateGeometryFromWkt(
                "POLYGON ((%f %f, %f %f, %f %f, %f %f, %f %f))"
                % (x, y, x + size, y, x + size, y + size, x, y + size, x, y)))
            layer.CreateFeature(feature)
    dataset = None
    return path
