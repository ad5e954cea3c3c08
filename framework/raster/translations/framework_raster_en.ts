<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>GdalDataProvider</name>
    <message>
        <source>Не могу открыть растр %1
%2</source>
        <translation>Cannot open raster %1
%2</translation>
    </message>
</context>
<context>
    <name>norvia::raster</name>
    <message>
        <source>Растр не привязан</source>
        <translation>The raster is not registered</translation>
    </message>
    <message>
        <source>Координатная система растра не определена</source>
        <translation>The raster&apos;s coordinate system is not defined</translation>
    </message>
    <message>
        <source>Не могу записать файл %1: %2</source>
        <translation>Cannot write file %1: %2</translation>
    </message>
</context>
<context>
    <name>norvia::raster::GdalDataProvider</name>
    <message>
        <source>Растровые файлы (GDAL)</source>
        <translation>Raster files (GDAL)</translation>
    </message>
    <message>
        <source>Растровые файлы</source>
        <translation>Raster files</translation>
    </message>
    <message>
        <source>Не могу открыть растр %1
%2</source>
        <translation>Cannot open raster %1
%2</translation>
    </message>
    <message>
        <source>Не могу открыть растр
%1</source>
        <translation>Cannot open raster
%1</translation>
    </message>
</context>
</TS>
