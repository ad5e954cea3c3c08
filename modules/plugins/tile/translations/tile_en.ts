<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Не удалось измерить пиксел ни одного уровня пирамиды %1</source>
        <translation>No level of the pyramid %1 gave a pixel size</translation>
    </message>
    <message>
        <source>Тайл</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>Не найден индекс</source>
        <translation>No index found</translation>
    </message>
</context>
<context>
    <name>norvia::TileDataObjectOpenerExtension</name>
    <message>
        <source>Открытие каталога &quot;пирамиды&quot;</source>
        <translation>Open a &quot;pyramid&quot; folder</translation>
    </message>
</context>
<context>
    <name>norvia::TileDataProvider</name>
    <message>
        <source>Не найден провайдер %1 при инициализации %2</source>
        <translation>The provider %1 was not found while initialising %2</translation>
    </message>
    <message>
        <source>Растровый провайдер тайлов</source>
        <translation>Tile raster provider</translation>
    </message>
</context>
<context>
    <name>norvia::TileIndex</name>
    <message>
        <source>Не найден индекс SHP в каталоге %1</source>
        <translation>No SHP index found in the folder %1</translation>
    </message>
    <message>
        <source>Координатная система не определена</source>
        <translation>The coordinate system is not defined</translation>
    </message>
</context>
</TS>
