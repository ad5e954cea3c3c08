#!/usr/bin/python3
"""A WMTS server for tests, on the loopback only: MapProxy in front of
tiles of our own, and a proxy that asks for credentials.

Usage: wmts-server.py FOLDER [DELAY_MS]

Serves, each on a free port of 127.0.0.1:
- plain tiles: /red/Z/X/Y.png a 256 x 256 opaque red PNG, /blue/... blue;
- MapProxy (its WSGI application, configured in FOLDER/mapproxy.yaml) with
  the WMTS service, KVP (/service?) and RESTful (/wmts/...), two grids
  ("webmercator", GLOBAL_WEBMERCATOR, and "geodetic", GLOBAL_GEODETIC with
  its origin in the north-west, which MapProxy serves over WMTS) and the
  layers "roads-main" (the red tiles), "rivers" (the blue tiles) and
  "debug" (MapProxy's debug source);
- a proxy to MapProxy that answers 401 unless the request carries Basic
  credentials of user "wmts" with the password 'p?#%41&<x';
- a proxy to MapProxy without credentials that waits DELAY_MS (default 0)
  before each answer.
Prints "MAPPROXY PROXY TILES SLOW" (the four ports) on one line, then serves.
Every request MapProxy or the proxy answered goes to standard error as one
JSON line: server, path, status.
"""

import base64
import http.client
import http.server
import json
import os
import socketserver
import struct
import sys
import threading
import time
import zlib
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

folder = os.path.abspath(sys.argv[1])
delay = int(sys.argv[2]) / 1000.0 if len(sys.argv) > 2 else 0.0
os.makedirs(folder, exist_ok=True)
log_lock = threading.Lock()
expected_auth = "Basic " + base64.b64encode("wmts:p?#%41&<x".encode()).decode()


def log(server, path, status):
    with log_lock:
        sys.stderr.write(json.dumps({"server": server, "path": path, "status": status}) + "\n")
        sys.stderr.flush()


def png(rgb):
    raw = b"".join(b"\0" + bytes(rgb) * 256 for _ in range(256))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


pictures = {"red": png((255, 0, 0)), "blue": png((0, 0, 255))}


class Threading(socketserver.ThreadingMixIn):
    daemon_threads = True


class TileServer(Threading, http.server.HTTPServer):
    pass


class TileHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        kind = self.path.strip("/").split("/")[0]
        body = pictures.get(kind)
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body or b"")))
        self.end_headers()
        self.wfile.write(body or b"")

    def log_message(self, *args):
        pass


tiles = TileServer(("127.0.0.1", 0), TileHandler)
tiles_port = tiles.server_address[1]

config = os.path.join(folder, "mapproxy.yaml")
with open(config, "w") as f:
    f.write("""services:
  wmts:
    restful: true
    kvp: true
    md:
      title: Norvia test tiles
      abstract: Loopback tiles for the tests
layers:
  - name: roads-main
    title: Main roads
    sources: [roads_cache]
  - name: rivers
    title: Rivers
    sources: [rivers_cache]
  - name: debug
    title: Debug
    sources: [debug_cache]
caches:
  roads_cache:
    grids: [webmercator, geodetic]
    sources: [red]
    disable_storage: true
  rivers_cache:
    grids: [webmercator, geodetic]
    sources: [blue]
    disable_storage: true
  debug_cache:
    grids: [webmercator]
    sources: [debug_source]
    disable_storage: true
sources:
  red:
    type: tile
    grid: webmercator
    url: http://127.0.0.1:%(port)d/red/%%(z)s/%%(x)s/%%(y)s.png
  blue:
    type: tile
    grid: webmercator
    url: http://127.0.0.1:%(port)d/blue/%%(z)s/%%(x)s/%%(y)s.png
  debug_source:
    type: debug
grids:
  webmercator:
    base: GLOBAL_WEBMERCATOR
    num_levels: 12
  geodetic:
    base: GLOBAL_GEODETIC
    origin: nw
    num_levels: 10
globals:
  cache:
    base_dir: %(cache)s
    lock_dir: %(cache)s/locks
  image:
    paletted: false
""" % {"port": tiles_port, "cache": os.path.join(folder, "cache")})

from mapproxy.wsgiapp import make_wsgi_app  # noqa: E402

application = make_wsgi_app(config)


def logged(environ, start_response):
    def start(status, headers, exc_info=None):
        log("mapproxy", environ.get("PATH_INFO", "") + ("?" + environ["QUERY_STRING"] if environ.get("QUERY_STRING") else ""),
            int(status.split()[0]))
        return start_response(status, headers, exc_info)
    return application(environ, start)


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


class ThreadingWSGIServer(Threading, WSGIServer):
    pass


mapproxy = make_server("127.0.0.1", 0, logged, server_class=ThreadingWSGIServer, handler_class=QuietHandler)
mapproxy_port = mapproxy.server_address[1]


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    name = "proxy"
    asks = True

    def do_GET(self):
        if not self.asks and delay:
            time.sleep(delay)
        if self.asks and self.headers.get("Authorization") != expected_auth:
            log(self.name, self.path, 401)
            body = b"Unauthorized"
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="wmts"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        # The Host header goes along, so that the capabilities name the proxy.
        connection = http.client.HTTPConnection("127.0.0.1", mapproxy_port, timeout=60)
        connection.request("GET", self.path, headers={"Host": self.headers.get("Host", "")})
        answer = connection.getresponse()
        body = answer.read()
        log(self.name, self.path, answer.status)
        self.send_response(answer.status)
        for name in ("Content-Type",):
            if answer.getheader(name):
                self.send_header(name, answer.getheader(name))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        connection.close()

    def log_message(self, *args):
        pass


class SlowHandler(ProxyHandler):
    name = "slow"
    asks = False


proxy = TileServer(("127.0.0.1", 0), ProxyHandler)
proxy_port = proxy.server_address[1]
slow = TileServer(("127.0.0.1", 0), SlowHandler)
slow_port = slow.server_address[1]

for server in (tiles, mapproxy, proxy, slow):
    threading.Thread(target=server.serve_forever, daemon=True).start()
print(mapproxy_port, proxy_port, tiles_port, slow_port, flush=True)
try:
    threading.Event().wait()
except KeyboardInterrupt:
    pass
