#!/usr/bin/python3
"""A WMS server for tests: MapServer's mapserv run per request under the CGI
contract behind Python's HTTP server on the loopback.

Usage: wms-server.py FOLDER [--only-111] [--extended-boxes]

Writes a small data set with GDAL into FOLDER (roads and places, EPSG:4326),
binds a free port, prints it on a line of its own, then writes the mapfile
(its online resource names that port) and serves. Each request line is
logged on standard error. --only-111 makes it a 1.1.1-only server (the asked
version is rewritten); --extended-boxes lists a box for every system.
"""

import http.server
import os
import subprocess
import sys
import urllib.parse

from osgeo import ogr, osr

folder = os.path.abspath(sys.argv[1])
only111 = "--only-111" in sys.argv
extended = "--extended-boxes" in sys.argv


def write_data():
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    driver = ogr.GetDriverByName("ESRI Shapefile")
    for name, kind, shapes in (
        ("roads", ogr.wkbLineString, ["LINESTRING (0 45,20 55)", "LINESTRING (5 50,25 42)"]),
        ("places", ogr.wkbPoint, ["POINT (10 50)", "POINT (15 47)"]),
    ):
        path = os.path.join(folder, name + ".shp")
        if os.path.exists(path):
            driver.DeleteDataSource(path)
        source = driver.CreateDataSource(path)
        layer = source.CreateLayer(name, srs, kind)
        for wkt in shapes:
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(feature)
        source = None


def write_mapfile(port):
    extended_line = '"wms_bbox_extended" "true"' if extended else ""
    text = f"""MAP
  NAME "fixture"
  EXTENT -10 40 30 60
  SIZE 400 300
  SHAPEPATH "{folder}"
  PROJECTION "init=epsg:4326" END
  WEB
    METADATA
      "wms_title" "Fixture"
      "wms_abstract" "Roads and places"
      "wms_onlineresource" "http://127.0.0.1:{port}/wms?"
      "wms_srs" "EPSG:4326 EPSG:3857 EPSG:3035"
      "wms_enable_request" "*"
      {extended_line}
    END
  END
  LAYER
    NAME "roads" GROUP "transport" TYPE LINE STATUS ON DATA "roads"
    PROJECTION "init=epsg:4326" END
    METADATA "wms_title" "Roads" "wms_abstract" "Main roads" "wms_group_title" "Transport" END
    CLASSGROUP "thin"
    CLASS GROUP "thin" STYLE COLOR 200 0 0 WIDTH 1 END END
    CLASS GROUP "thick" STYLE COLOR 0 0 200 WIDTH 4 END END
  END
  LAYER
    NAME "places" GROUP "transport" TYPE POINT STATUS ON DATA "places"
    PROJECTION "init=epsg:4326" END
    METADATA "wms_title" "Places" END
    CLASS STYLE COLOR 0 120 0 SIZE 6 END END
  END
END
"""
    with open(os.path.join(folder, "fixture.map"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "mapserver.conf"), "w") as f:
        f.write("CONFIG\nEND\n")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        query = urllib.parse.urlsplit(self.path).query
        if only111:
            pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
            pairs = [(k, "1.1.1" if k.upper() in ("VERSION", "WMTVER") else v) for k, v in pairs]
            query = urllib.parse.urlencode(pairs, safe=",:/")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "REQUEST_METHOD": "GET",
            "QUERY_STRING": query,
            "MS_MAPFILE": os.path.join(folder, "fixture.map"),
            "MAPSERVER_CONFIG_FILE": os.path.join(folder, "mapserver.conf"),
        }
        out = subprocess.run(["mapserv"], env=env, capture_output=True).stdout
        head, _, body = out.partition(b"\r\n\r\n")
        if not body and b"\n\n" in out:
            head, _, body = out.partition(b"\n\n")
        status = 200
        headers = []
        for line in head.decode("latin-1").splitlines():
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = int(value.strip().split()[0])
            elif name:
                headers.append((name, value.strip()))
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


write_data()
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
port = server.server_address[1]
print(port, flush=True)
write_mapfile(port)
server.serve_forever()
