#!/usr/bin/python3
"""What OWSLib reads in a capabilities document: python3 owslib-dump.py FILE VERSION.
Prints JSON: the GetMap formats and address, and per named layer its title,
abstract, styles (name to title), coordinate systems and declared boxes
(min-x first; for 1.1.1 the first box, which OWSLib may inherit)."""

import json
import sys

from owslib.wms import WebMapService

with open(sys.argv[1], "rb") as f:
    body = f.read()
version = sys.argv[2]
wms = WebMapService("http://unused/wms", version=version, xml=body)
getmap = wms.getOperationByName("GetMap")
result = {
    "title": wms.identification.title,
    "formats": list(getmap.formatOptions),
    "getmap": getmap.methods[0]["url"],
    "layers": {},
}
for name, layer in wms.contents.items():
    boxes = {}
    if version == "1.3.0":
        for minx, miny, maxx, maxy, crs in layer.crs_list:
            boxes[crs] = [minx, miny, maxx, maxy]
    elif layer.boundingBox and layer.boundingBox[4]:
        minx, miny, maxx, maxy, crs = layer.boundingBox
        boxes[crs] = [minx, miny, maxx, maxy]
    result["layers"][name] = {
        "title": layer.title,
        "abstract": layer.abstract,
        "styles": {style: values.get("title") for style, values in layer.styles.items()},
        "crs": list(layer.crsOptions),
        "boxes": boxes,
    }
print(json.dumps(result))
