#!/usr/bin/python3
"""An ArcGIS REST map service stub for tests, on 127.0.0.1 only.

Usage: rest-server.py FOLDER

Makes FOLDER/world.tif, a GeoTIFF in EPSG:3857 over the world whose colour
encodes the position (red grows eastwards, green southwards, blue in
stripes of 2000 km), binds a free port, prints it on a line of its own and
serves. Every request is written to standard error as one JSON line: path
with query, and the connection's number (one per TCP connection).

Any path ending in "MapServer" is a service:
  ?f=pjson          the description (mapName "World", description, capabilities
                    "Map,Query,Data", spatialReference wkid 102100)
  /layers?f=json    Roads 0 with Main 1 and Minor 2, Water 3
  /export?...       bbox, bboxSR, imageSR, size, format (png*, jpg) and
                    transparent rendered from the GeoTIFF with gdal.Warp
A service named "delay-MS" (…/services/delay-MS/MapServer) answers after MS
milliseconds, for readers that cannot keep a query of the address.
Query items of the service's own address script every request of it:
  reply=TEXT        TEXT as the body (status 200, JSON), whatever was asked
  wkid=N            the description's wkid (0: no spatialReference)
  status=N          that status with the body "broken"
  delay=MS          the answer after MS milliseconds
  redirect=1        a 302 to /moved/K, which answers the original request
  image=none        exports answer a body that is no picture
"""

import http.server
import itertools
import json
import os
import re
import socket
import sys
import threading
import time
import urllib.parse
import uuid

import numpy
from osgeo import gdal

gdal.UseExceptions()
folder = os.path.abspath(sys.argv[1])
world = os.path.join(folder, "world.tif")
half = 20037508.342789244
connections = itertools.count(1)
log_lock = threading.Lock()
moved = {}

LAYERS = {"layers": [
    {"id": 0, "name": "Roads", "parentLayer": None, "subLayers": [{"id": 1}, {"id": 2}]},
    {"id": 1, "name": "Main", "parentLayer": {"id": 0, "name": "Roads"}},
    {"id": 2, "name": "Minor", "parentLayer": {"id": 0, "name": "Roads"}},
    {"id": 3, "name": "Water"},
]}


def make_world():
    if os.path.isfile(world):
        return
    size = 1024
    data = gdal.GetDriverByName("GTiff").Create(world, size, size, 3, gdal.GDT_Byte)
    data.SetGeoTransform((-half, 2 * half / size, 0, half, 0, -2 * half / size))
    data.SetProjection('PROJCS["WGS 84 / Pseudo-Mercator",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Mercator_1SP"],PARAMETER["central_meridian",0],PARAMETER["scale_factor",1],PARAMETER["false_easting",0],PARAMETER["false_northing",0],UNIT["metre",1],AXIS["X",EAST],AXIS["Y",NORTH],EXTENSION["PROJ4","+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null +wktext +no_defs"],AUTHORITY["EPSG","3857"]]')
    x, y = numpy.meshgrid(numpy.arange(size), numpy.arange(size))
    data.GetRasterBand(1).WriteArray((x // 4).astype(numpy.uint8))
    data.GetRasterBand(2).WriteArray((y // 4).astype(numpy.uint8))
    data.GetRasterBand(3).WriteArray(numpy.where((x // 51) % 2 == 0, 60, 200).astype(numpy.uint8))
    data = None


def srs(code):
    code = int(code)
    return "EPSG:3857" if code in (102100, 102113, 900913) else f"EPSG:{code}"


def export(query):
    xmin, ymin, xmax, ymax = (float(v) for v in query["bbox"].split(","))
    width, height = (int(v) for v in query.get("size", "400,400").split(","))
    image_srs = srs(query.get("imageSR", query.get("bboxSR", "102100")))
    bbox_srs = srs(query.get("bboxSR", query.get("imageSR", "102100")))
    transparent = query.get("transparent", "false").lower() == "true"
    kind = query.get("format", "png")
    name = f"/vsimem/{uuid.uuid4().hex}"
    gdal.Warp(name + ".tif", world, format="GTiff", outputBounds=(xmin, ymin, xmax, ymax),
              outputBoundsSRS=bbox_srs, dstSRS=image_srs, width=width, height=height,
              resampleAlg="near", dstAlpha=transparent)
    driver, suffix = ("JPEG", ".jpg") if kind.startswith("jp") else ("PNG", ".png")
    gdal.Translate(name + suffix, name + ".tif", format=driver)
    f = gdal.VSIFOpenL(name + suffix, "rb")
    gdal.VSIFSeekL(f, 0, 2)
    length = gdal.VSIFTellL(f)
    gdal.VSIFSeekL(f, 0, 0)
    body = gdal.VSIFReadL(1, length, f)
    gdal.VSIFCloseL(f)
    for path in (name + ".tif", name + suffix):
        gdal.Unlink(path)
    return body, "image/jpeg" if driver == "JPEG" else "image/png"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_number = next(connections)

    def log_message(self, *args):
        pass

    def record(self):
        line = json.dumps({"path": self.path, "connection": self.connection_number})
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

    def do_GET(self):
        self.record()
        path, _, raw = self.path.partition("?")
        if path.startswith("/moved/"):
            original = moved.pop(path[len("/moved/"):], None)
            if original is None:
                self.answer(404, b"gone")
                return
            path, _, raw = original.partition("?")
        query = dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))
        try:
            self.serve(path, query, raw)
        except Exception as error:  # a broken request is the test's fault: say so
            self.answer(400, json.dumps({"error": {"code": 400, "message": str(error)}}).encode(), "application/json")

    def serve(self, path, query, raw):
        named = re.search(r"/delay-(\d+)/", path)
        if named:
            time.sleep(int(named.group(1)) / 1000.0)
        if "delay" in query:
            time.sleep(int(query["delay"]) / 1000.0)
        if query.get("redirect") == "1":
            key = uuid.uuid4().hex
            moved[key] = path + "?" + raw.replace("redirect=1", "redirect=0")
            self.answer(302, headers=[("Location", f"/moved/{key}")])
            return
        if "status" in query:
            self.answer(int(query["status"]), b"broken")
            return
        if "reply" in query:
            self.answer(200, query["reply"].encode(), "application/json")
            return
        if path.endswith("MapServer"):
            description = {"mapName": "World", "description": "A world of colours", "capabilities": "Map,Query,Data",
                           "maxImageWidth": 4096, "maxImageHeight": 4096}
            wkid = int(query.get("wkid", "102100"))
            if wkid:
                description["spatialReference"] = {"wkid": wkid}
            self.answer(200, json.dumps(description, indent=2).encode(), "application/json")
        elif path.endswith("MapServer/layers"):
            self.answer(200, json.dumps(LAYERS).encode(), "application/json")
        elif path.endswith("MapServer/export"):
            if query.get("image") == "none":
                self.answer(200, b"no picture", "text/plain")
                return
            body, kind = export(query)
            self.answer(200, body, kind)
        else:
            self.answer(404, b"unknown")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer is no fault of the server.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve():
    make_world()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    serve()
