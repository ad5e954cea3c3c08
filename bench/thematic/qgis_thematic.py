#!/usr/bin/env python3
# QGIS building a thematic renderer of a file and drawing it once at 1920 x 1080:
#   qgis_thematic.py FILE graduated FIELD CLASSES [--picture PNG]
#   qgis_thematic.py FILE categorized FIELD [--picture PNG]
# Prints the seconds of the renderer's making and the render job.
import os
import sys
import time

from qgis.core import (QgsApplication, QgsCategorizedSymbolRenderer, QgsClassificationEqualInterval,
                       QgsGradientColorRamp, QgsGraduatedSymbolRenderer, QgsMapRendererParallelJob, QgsMapSettings,
                       QgsRandomColorRamp, QgsRendererCategory, QgsSymbol, QgsVectorLayer)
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
kind, field = args[1], args[2]
start = time.perf_counter()
if kind == 'graduated':
    renderer = QgsGraduatedSymbolRenderer(field)
    renderer.setClassificationMethod(QgsClassificationEqualInterval())
    renderer.setSourceSymbol(QgsSymbol.defaultSymbol(layer.geometryType()))
    renderer.setSourceColorRamp(QgsGradientColorRamp(QColor('#ffffb2'), QColor('#bd0026')))
    renderer.updateClasses(layer, int(args[3]))
else:
    index = layer.fields().indexOf(field)
    categories = []
    ramp = QgsRandomColorRamp()
    values = sorted(layer.uniqueValues(index), key=str)
    ramp.setTotalColorCount(len(values))
    for i, value in enumerate(values):
        symbol = QgsSymbol.defaultSymbol(layer.geometryType())
        symbol.setColor(ramp.color(i / max(len(values) - 1, 1)))
        categories.append(QgsRendererCategory(value, symbol, str(value)))
    renderer = QgsCategorizedSymbolRenderer(field, categories)
layer.setRenderer(renderer)
settings = QgsMapSettings()
settings.setLayers([layer])
settings.setDestinationCrs(layer.crs())
settings.setOutputSize(QSize(1920, 1080))
settings.setBackgroundColor(QColor('white'))
settings.setExtent(layer.extent())
job = QgsMapRendererParallelJob(settings)
job.start()
job.waitForFinished()
elapsed = time.perf_counter() - start
if picture:
    job.renderedImage().save(picture)
print(f'{elapsed:.6f}', flush=True)
# The interpreter's teardown of QGIS crashes on Debian 12: leave without it.
os._exit(0)
