#!/usr/bin/env python3
# QGIS drawing a file as it loads it, at 1920 x 1080:
#   qgis_render.py FILE [XMIN YMIN XMAX YMAX] [--picture PNG]
# Prints the seconds of the render job alone.
import os
import sys
import time

from qgis.core import QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsRectangle, QgsVectorLayer
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

args = sys.argv[1:]
picture = None
if '--picture' in args:
    at = args.index('--picture')
    picture = args[at + 1]
    del args[at:at + 2]
app = QgsApplication([], False)
app.initQgis()
layer = QgsVectorLayer(args[0], 'l', 'ogr')
if not layer.isValid():
    sys.exit('cannot open ' + args[0])
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setOutputSize(QSize(1920, 1080))
settings.setBackgroundColor(QColor('white'))
settings.setExtent(QgsRectangle(*map(float, args[1:5])) if len(args) >= 5 else layer.extent())
start = time.perf_counter()
job = QgsMapRendererParallelJob(settings)
job.start()
job.waitForFinished()
elapsed = time.perf_counter() - start
if picture:
    job.renderedImage().save(picture)
print(f'{elapsed:.6f}', flush=True)
# The interpreter's teardown of QGIS crashes on Debian 12: leave without it.
os._exit(0)
