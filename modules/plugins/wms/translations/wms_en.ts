<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Не найден атрибут %1</source>
        <translation>Attribute %1 not found</translation>
    </message>
    <message>
        <source>Ошибка разбора XML.&lt;br&gt;Убедитесь, что адрес %0 действительно соответствует WMS-серверу</source>
        <translation>XML parse error.&lt;br&gt;Make sure that the address %0 really belongs to a WMS server</translation>
    </message>
    <message>
        <source>Отсутствует раздел SERVICE</source>
        <translation>The SERVICE section is missing</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%0&apos;%1</source>
        <translation>Error creating the file &apos;%0&apos;%1</translation>
    </message>
    <message>
        <source>Не задан ограничивающий прямоугольник</source>
        <translation>No bounding rectangle given</translation>
    </message>
</context>
<context>
    <name>norvia::WmsDataObject</name>
    <message>
        <source>Неверно задано значение %0 (%1). Возможные значения (%2)</source>
        <translation>Invalid value of %0 (%1). Possible values (%2)</translation>
    </message>
    <message>
        <source>Проблемы при конвертации ограничивающего прямоугольника</source>
        <translation>The bounding rectangle could not be converted</translation>
    </message>
</context>
<context>
    <name>norvia::WmsDataSource</name>
    <message>
        <source>Сертификат сервера не принят (SHA-256 %1): %2</source>
        <translation>The server certificate was not accepted (SHA-256 %1): %2</translation>
    </message>
</context>
<context>
    <name>norvia::WmsLayer</name>
    <message>
        <source>Запрос данных WMS...</source>
        <translation>Requesting WMS data...</translation>
    </message>
</context>
</TS>
