#!/usr/bin/python3
"""Prints what OWSLib reads of WMTS capabilities as JSON: the service's
title, abstract and version, and each layer's identifier, title and tile
matrix sets. Usage: owslib-wmts.py URL"""
import json
import sys

from owslib.wmts import WebMapTileService

service = WebMapTileService(sys.argv[1])
print(json.dumps({
    "title": service.identification.title or "",
    "abstract": service.identification.abstract or "",
    "version": service.version,
    "layers": [{"id": name, "title": layer.title, "sets": sorted(layer.tilematrixsetlinks.keys())}
               for name, layer in service.contents.items()],
}))
