<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Получение растра</source>
        <translation>Fetching the raster</translation>
    </message>
    <message>
        <source>Адрес не указан</source>
        <translation>No address given</translation>
    </message>
    <message>
        <source>Поддержка карты отсутствует</source>
        <translation>The service does not support maps</translation>
    </message>
</context>
<context>
    <name>RegisterRestWidget</name>
    <message>
        <source>Открытие источника ArcGIS REST</source>
        <translation>Open an ArcGIS REST source</translation>
    </message>
    <message>
        <source>Размер растров:</source>
        <translation>Image size:</translation>
    </message>
    <message>
        <source>Формат растра:</source>
        <translation>Image format:</translation>
    </message>
    <message>
        <source>Перечень слоев:</source>
        <translation>Layers:</translation>
    </message>
    <message>
        <source>Выбрать слои</source>
        <translation>Choose layers</translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation>Transparency</translation>
    </message>
</context>
<context>
    <name>norvia::RestDataObjectOpenerExtension</name>
    <message>
        <source>Открыть ArcGIS REST...</source>
        <translation>Open ArcGIS REST...</translation>
    </message>
    <message>
        <source>WEB-служба. К доступ к данным  ArcGIS по REST протоколу</source>
        <translation>Web service. Access to ArcGIS data over the REST protocol</translation>
    </message>
</context>
<context>
    <name>norvia::RestLayer</name>
    <message>
        <source>Загрузка &apos;%1&apos;</source>
        <translation>Loading &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>norvia::RestSelectLayerDialog</name>
    <message>
        <source>Слои</source>
        <translation>Layers</translation>
    </message>
</context>
</TS>
