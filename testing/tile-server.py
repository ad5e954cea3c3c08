#!/usr/bin/python3
"""A tile server for tests, on the loopback only.

Usage: tile-server.py FOLDER [MAXZOOM]

Makes a GeoTIFF in EPSG:3857 over the world whose colour encodes the
position (red grows eastwards, green southwards, blue 128), cuts it into
PNG tiles with gdal2tiles.py --xyz (levels 0 to MAXZOOM, default 2) in
FOLDER/tiles, binds one free port on 127.0.0.1, 127.0.0.2 and 127.0.0.3,
prints the port on a line of its own and serves. Every request is written
to standard error as one JSON line: address, path and headers, and the
connection's number (one per TCP connection).

Paths, each followed by LEVEL/X/Y.png:
  /tiles/     the tile
  /404/       404
  /500/       500
  /auth/      403 unless "Authorization" is Basic of user:secret, then the tile
  /html/      an HTML page with 200
  /redirect/  a relative redirect to /tiles/
  /loop/      a redirect to itself
  /file/      a redirect to file:///etc/hostname
  /away/      a redirect to /auth/ on 127.0.0.2
  /delay/     the tile after 3 s
  /split/     404 from level 12 on, bytes that are no picture above it

Vector tiles: ogr2ogr -f MVT (levels 0 to MAXZOOM) of a GeoPackage with
the areas "water" and the lines "roads", in FOLDER/vector:
  /VectorTileServer/tile/LEVEL/X/Y.pbf   the tile, 204 where it has none
  /VectorTileServer/resources/styles     its style: water filled #0000ff,
                                         roads #ff0000 3 px wide
"""

import base64
import http.server
import itertools
import json
import os
import socket
import subprocess
import sys
import threading
import time

import numpy
from osgeo import gdal

folder = os.path.abspath(sys.argv[1])
maxzoom = int(sys.argv[2]) if len(sys.argv) > 2 else 2
tiles = os.path.join(folder, "tiles")
vector = os.path.join(folder, "vector")
vector_style = json.dumps({"version": 8, "layers": [
    {"id": "water", "type": "fill", "source-layer": "water", "paint": {"fill-color": "#0000ff"}},
    {"id": "roads", "type": "line", "source-layer": "roads", "paint": {"line-color": "#ff0000", "line-width": 3}},
]}).encode()
expected_auth = "Basic " + base64.b64encode(b"user:secret").decode()
connections = itertools.count(1)
log_lock = threading.Lock()


def make_tiles():
    if os.path.isdir(tiles):
        return
    size = 512
    half = 20037508.342789244
    path = os.path.join(folder, "world.tif")
    data = gdal.GetDriverByName("GTiff").Create(path, size, size, 3, gdal.GDT_Byte)
    data.SetGeoTransform((-half, 2 * half / size, 0, half, 0, -2 * half / size))
    data.SetProjection('PROJCS["WGS 84 / Pseudo-Mercator",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Mercator_1SP"],PARAMETER["central_meridian",0],PARAMETER["scale_factor",1],PARAMETER["false_easting",0],PARAMETER["false_northing",0],UNIT["metre",1],AXIS["X",EAST],AXIS["Y",NORTH],EXTENSION["PROJ4","+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null +wktext +no_defs"],AUTHORITY["EPSG","3857"]]')
    x, y = numpy.meshgrid(numpy.arange(size), numpy.arange(size))
    data.GetRasterBand(1).WriteArray((x // 2).astype(numpy.uint8))
    data.GetRasterBand(2).WriteArray((y // 2).astype(numpy.uint8))
    data.GetRasterBand(3).WriteArray(numpy.full((size, size), 128, numpy.uint8))
    data = None
    subprocess.run(["gdal2tiles.py", "--xyz", "-q", "-z", f"0-{maxzoom}", "-w", "none", "-r", "near",
                    "--processes=1", path, tiles], check=True, stdout=subprocess.DEVNULL)


def make_vector_tiles():
    if os.path.isdir(vector):
        return
    from osgeo import ogr, osr
    source = os.path.join(folder, "vector.gpkg")
    data = ogr.GetDriverByName("GPKG").CreateDataSource(source)
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    for name, kind, shapes in (
            ("water", ogr.wkbPolygon, ["POLYGON ((0 0,90 0,90 45,0 45,0 0))"]),
            ("roads", ogr.wkbLineString, ["LINESTRING (-150 -60,-30 -10)"])):
        layer = data.CreateLayer(name, wgs84, kind)
        layer.CreateField(ogr.FieldDefn("class", ogr.OFTString))
        for wkt in shapes:
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("class", name)
            feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(feature)
    data = None
    subprocess.run(["ogr2ogr", "-f", "MVT", vector, source, "-dsco", "MINZOOM=0", "-dsco", f"MAXZOOM={maxzoom}"],
                   check=True, stdout=subprocess.DEVNULL)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_number = next(connections)

    def log_message(self, *args):
        pass

    def record(self):
        line = json.dumps({"address": self.server.server_address[0], "path": self.path,
                           "headers": dict(self.headers.items()), "connection": self.connection_number})
        with log_lock:
            sys.stderr.write(line + "\n")
            sys.stderr.flush()

    def answer(self, status, body=b"", kind="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def tile(self, rest):
        path = os.path.join(tiles, *rest.split("/"))
        if not os.path.isfile(path):
            self.answer(404, b"no tile")
            return
        with open(path, "rb") as f:
            self.answer(200, f.read(), "image/png")

    def vector_tile(self, rest):
        if rest == "resources/styles":
            self.answer(200, vector_style, "application/json")
            return
        path = os.path.join(vector, *rest.split("/")[1:])
        if not rest.startswith("tile/") or not path.endswith(".pbf"):
            self.answer(404, b"unknown")
        elif not os.path.isfile(path):
            self.answer(204)
        else:
            with open(path, "rb") as f:
                self.answer(200, f.read(), "application/x-protobuf", [("Content-Encoding", "gzip")])

    def do_GET(self):
        self.record()
        parts = self.path.split("?")[0].strip("/").split("/", 1)
        kind, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if kind == "tiles":
            self.tile(rest)
        elif kind == "404":
            self.answer(404, b"not found")
        elif kind == "500":
            self.answer(500, b"broken")
        elif kind == "auth":
            if self.headers.get("Authorization") == expected_auth:
                self.tile(rest)
            else:
                self.answer(403, b"forbidden")
        elif kind == "html":
            self.answer(200, b"<html><body>Not a tile</body></html>", "text/html")
        elif kind == "redirect":
            self.answer(302, headers=[("Location", "../../../../tiles/" + rest)])
        elif kind == "loop":
            self.answer(302, headers=[("Location", self.path)])
        elif kind == "file":
            self.answer(302, headers=[("Location", "file:///etc/hostname")])
        elif kind == "away":
            self.answer(302, headers=[("Location", f"http://127.0.0.2:{self.server.server_address[1]}/auth/{rest}")])
        elif kind == "split":
            if int(rest.split("/")[0]) >= 12:
                self.answer(404, b"not found")
            else:
                self.answer(200, b"no picture", "application/x-protobuf")
        elif kind == "VectorTileServer":
            self.vector_tile(rest)
        elif kind == "delay":
            time.sleep(3)
            self.tile(rest)
        else:
            self.answer(404, b"unknown")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer (the redirect loop's) is no fault
        # of the server, and a traceback would break the JSON request log.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve():
    make_tiles()
    make_vector_tiles()
    first = Server(("127.0.0.1", 0), Handler)
    port = first.server_address[1]
    servers = [first] + [Server((address, port), Handler) for address in ("127.0.0.2", "127.0.0.3")]
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(port, flush=True)
    first.serve_forever()


serve()
