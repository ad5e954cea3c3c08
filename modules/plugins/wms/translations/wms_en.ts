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
    <name>RegisterWmsWidget</name>
    <message>
        <source>Открытие WMS</source>
        <translation>Open WMS</translation>
    </message>
    <message>
        <source>Формат растра:</source>
        <translation>Image format:</translation>
    </message>
    <message>
        <source>Доступные слои:</source>
        <translation>Available layers:</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Выбранные слои:</source>
        <translation>Chosen layers:</translation>
    </message>
    <message>
        <source>Наименование:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation>Abstract:</translation>
    </message>
    <message>
        <source>Стиль:</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>Координатная система:</source>
        <translation>Coordinate system:</translation>
    </message>
    <message>
        <source>Менять местами координаты X и Y</source>
        <translation>Swap X and Y coordinates</translation>
    </message>
</context>
<context>
    <name>norvia::RegisterWmsDialog</name>
    <message>
        <source>Не могу создать описание</source>
        <translation>Cannot create the definition</translation>
    </message>
    <message>
        <source>Ошибка сервера</source>
        <translation>Server error</translation>
    </message>
    <message>
        <source>Ошибка при получении URL</source>
        <translation>Error getting the URL</translation>
    </message>
    <message>
        <source>Не указана координатная система</source>
        <translation>No coordinate system chosen</translation>
    </message>
    <message>
        <source>Сервер не выбран</source>
        <translation>No server chosen</translation>
    </message>
    <message>
        <source>Не удалось открыть выбранные слои</source>
        <translation>The chosen layers could not be opened</translation>
    </message>
    <message>
        <source>Не могу сохранить файл &apos;%1&apos;%2</source>
        <translation>Cannot save file &apos;%1&apos;%2</translation>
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
    <name>norvia::WmsDataObjectOpenerExtension</name>
    <message>
        <source>Открыть WMS...</source>
        <translation>Open WMS...</translation>
    </message>
    <message>
        <source>WEB-служба. Доступ к данным Web Map Service</source>
        <translation>Web service. Access to Web Map Service data</translation>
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
<context>
    <name>norvia::WmsServerPropertyDialog</name>
    <message>
        <source>Подключение к WMS</source>
        <translation>WMS connection</translation>
    </message>
    <message>
        <source>Неизвестная ошибка сервера</source>
        <translation>Unknown server error</translation>
    </message>
    <message>
        <source>Отсутствует раздел SERVICE</source>
        <translation>The SERVICE section is missing</translation>
    </message>
</context>
</TS>
