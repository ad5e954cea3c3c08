"""Raster registration and warping from a script, against GDAL: a TAB file
written beside the image gives GDAL the same georeference, and a warp writes
what gdalwarp writes for the same points and options."""

import os
import subprocess
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import gdal, ogr, osr  # noqa: E402
from PySide2.QtGui import QTransform  # noqa: E402

import vantro  # noqa: E402
from vantro import qel_core_core, qel_core_dp, qel_gui  # noqa: E402

gdal.UseExceptions()
GUI = qel_gui.ShadowGui.create()
GUI.initialize()
Facade = qel_core_dp.RasterFacade
PointBinding = qel_core_dp.PointBinding
WGS84 = vantro.orvex_factory().fromEpsg(4326)

# Pixel to map: a slightly curved grid, so each order and the spline differ.
PIXELS = [(0, 0), (63, 0), (0, 47), (63, 47), (32, 24), (10, 30), (50, 8), (20, 5), (45, 40), (5, 20)]


def map_of(x, y):
    return (30 + x * 0.01 + y * 0.002 + x * x * 1e-5, 60 - y * 0.01 + x * 0.001)


POINTS = [PointBinding(p, map_of(*p)) for p in PIXELS]


def make_image(path):
    ds = gdal.GetDriverByName("GTiff").Create(path, 64, 48, 3, gdal.GDT_Byte)
    for band in range(1, 4):
        data = bytes((x * 7 + y * 13 * band + x * y) % 251 for y in range(48) for x in range(64))
        ds.GetRasterBand(band).WriteRaster(0, 0, 64, 48, data)
    ds = None
    return path


def read(path):
    ds = gdal.Open(path)
    return (ds.RasterXSize, ds.RasterYSize, ds.GetGeoTransform(),
            ds.ReadRaster(), ds.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"))


class Registration(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.image = make_image(os.path.join(self.folder, "image.tif"))
        self.tab = os.path.join(self.folder, "image.tab")

    def test_refusals_leave_the_folder_as_it_was(self):
        shapefile = os.path.join(self.folder, "points.shp")
        ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(shapefile)
        ds.CreateLayer("points", geom_type=ogr.wkbPoint)
        ds = None
        before = sorted(os.listdir(self.folder))
        cases = [
            ("Not enough points", lambda: Facade.registerPoints(self.image, POINTS[:2], WGS84, False)),
            ("Transform is not resolvable",
             lambda: Facade.registerAffine(self.image, QTransform(1, 2, 2, 4, 0, 0), WGS84, False)),
            ("Transform is not resolvable",
             lambda: Facade.registerAffine(self.image, QTransform(0, 0, 0, 0, 5, 5), WGS84, False)),
            ("Not a supported raster", lambda: Facade.registerAffine(shapefile, QTransform(), WGS84, False)),
            ("Not a supported raster", lambda: Facade.registerPoints(shapefile, POINTS, WGS84, False)),
        ]
        for message, call in cases:
            with self.subTest(message), self.assertRaises(RuntimeError) as raised:
                call()
            self.assertEqual(str(raised.exception), message)
        self.assertEqual(sorted(os.listdir(self.folder)), before)

    def test_a_registration_is_what_gdal_reads_and_what_the_raster_gives_back(self):
        transform = QTransform(0.5, 0, 0, -0.25, 100, 200)
        Facade.registerAffine(self.image, transform, WGS84, False)
        ds = gdal.Open(self.image)
        self.assertEqual(ds.GetGeoTransform(), (100, 0.5, 0, 200, 0, -0.25))
        wgs84 = osr.SpatialReference()
        wgs84.ImportFromEPSG(4326)
        self.assertTrue(osr.SpatialReference(ds.GetProjection()).IsSameGeogCS(wgs84), ds.GetProjection())
        raster = qel_core_core.ShadowIO(vantro.core()).openfile(self.image)
        back = Facade.getTransform(raster)
        self.assertEqual((back.m11(), back.m22(), back.dx(), back.dy()), (0.5, -0.25, 100, 200))

        # An existing TAB file stays unless overriding is asked for.
        with open(self.tab, "rb") as file:
            before = file.read()
        with self.assertRaises(RuntimeError) as raised:
            Facade.registerPoints(self.image, POINTS[:4], WGS84, False)
        self.assertEqual(str(raised.exception), "File '%s' exists" % self.tab)
        with open(self.tab, "rb") as file:
            self.assertEqual(file.read(), before)

        Facade.registerPoints(self.image, POINTS[:4], WGS84, True)
        ds = gdal.Open(self.image)
        gcps = [(g.GCPPixel, g.GCPLine, g.GCPX, g.GCPY) for g in ds.GetGCPs()]
        ours = [(p.rasterPoint() + p.mapPoint()) for p in POINTS[:4]]
        if gcps:
            for theirs, mine in zip(gcps, ours):
                for a, b in zip(theirs, mine):
                    self.assertAlmostEqual(a, b, places=9)
        else:
            # GDAL turns points that fit an affine transform into one.
            self.assertEqual(len(ds.GetGeoTransform()), 6)
        raster = qel_core_core.ShadowIO(vantro.core()).openfile(self.image)
        back = Facade.getGCPs(raster)
        self.assertEqual(len(back), 4)
        for got, want in zip(back, POINTS[:4]):
            for a, b in zip(got.rasterPoint() + got.mapPoint(), want.rasterPoint() + want.mapPoint()):
                self.assertAlmostEqual(a, b, places=9)


class Warp(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=_sandbox.name)
        self.image = make_image(os.path.join(self.folder, "image.tif"))

    def gdalwarp(self, output, method, resampling, compression):
        vrt = output + ".vrt"
        translate = ["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:4326"]
        for p in POINTS:
            translate += ["-gcp"] + [repr(v) for v in p.rasterPoint() + p.mapPoint()]
        subprocess.run(translate + [self.image, vrt], check=True)
        warp = ["gdalwarp", "-q", "-r", resampling] + (["-tps"] if method == -1 else ["-order", str(method)])
        if compression:
            warp += ["-co", "COMPRESS=" + compression]
        subprocess.run(warp + [vrt, output], check=True)
        return read(output)

    def test_writes_what_gdalwarp_writes(self):
        names = Facade.availableResampleMethods()
        for method, resampling, compression in [(1, 1, "LZW"), (2, 2, ""), (-1, 0, "DEFLATE")]:
            with self.subTest(method=method, resampling=names[resampling]):
                ours = os.path.join(self.folder, "ours%d.tif" % method)
                Facade.transform(self.image, ours, POINTS, WGS84, method, resampling, "GTiff", compression)
                theirs = self.gdalwarp(os.path.join(self.folder, "theirs%d.tif" % method), method, names[resampling],
                                       compression)
                mine = read(ours)
                self.assertEqual(mine[:2], theirs[:2])
                for a, b in zip(mine[2], theirs[2]):
                    self.assertAlmostEqual(a, b, delta=1e-12 * max(1.0, abs(b)))
                self.assertEqual(mine[3], theirs[3])
                self.assertEqual(mine[4], theirs[4])

    def test_a_tab_input_warps_its_image_and_the_input_is_never_the_output(self):
        Facade.registerAffine(self.image, QTransform(1, 0, 0, -1, 0, 48), WGS84, False)
        tab = os.path.join(self.folder, "image.tab")
        from_tab = os.path.join(self.folder, "from_tab.tif")
        Facade.transform(tab, from_tab, POINTS, WGS84, 1, 0, "GTiff", "")
        direct = os.path.join(self.folder, "direct.tif")
        Facade.transform(self.image, direct, POINTS, WGS84, 1, 0, "GTiff", "")
        self.assertEqual(read(from_tab)[3], read(direct)[3])

        with open(self.image, "rb") as file:
            before = file.read()
        for output in (self.image, os.path.join(self.folder, ".", "image.tif")):
            for source in (self.image, tab):
                with self.subTest(source=source, output=output), self.assertRaises(RuntimeError):
                    Facade.transform(source, output, POINTS, WGS84, 1, 0, "GTiff", "")
        with open(self.image, "rb") as file:
            self.assertEqual(file.read(), before)
        with self.assertRaises(RuntimeError) as raised:
            Facade.transform(self.image, direct + "2", POINTS, WGS84, 7, 0, "GTiff", "")
        self.assertIn("7", str(raised.exception))

    def test_the_lists_are_gdals(self):
        formats = subprocess.run(["gdalinfo", "--formats"], capture_output=True, text=True, check=True).stdout
        creating = {}
        for line in formats.splitlines():
            name, _, rest = line.strip().partition(" -")
            kinds, _, tail = rest.partition("- (")
            flags, _, description = tail.partition("): ")
            if "raster" in kinds and "+" in flags:
                creating[name] = description.strip()
        self.assertIn("GTiff", creating)
        self.assertEqual(Facade.availableFormats(), creating)
        self.assertIn("LZW", Facade.availableCompression())
        self.assertEqual(Facade.availableResampleMethods()[gdal.GRA_Bilinear], "bilinear")
        self.assertEqual(sorted(Facade.availableTransformMethods()), [-1, 1, 2, 3])


if __name__ == "__main__":
    unittest.main()
