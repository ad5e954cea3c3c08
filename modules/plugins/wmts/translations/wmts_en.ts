<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>RegisterWmtsDialog</name>
    <message>
        <source>Открытие WMTS</source>
        <translation>Open WMTS</translation>
    </message>
</context>
<context>
    <name>RegisterWmtsWidget</name>
    <message>
        <source>Открытие WMTS</source>
        <translation>Open WMTS</translation>
    </message>
</context>
<context>
    <name>WmtsMxpOpenerExtension</name>
    <message>
        <source>Не удалось определить URL для получения метаданных</source>
        <translation>Could not find the address of the metadata</translation>
    </message>
</context>
<context>
    <name>WmtsTabFileExtension</name>
    <message>
        <source>Не могу определить URL для запроса</source>
        <translation>Cannot find the address to request</translation>
    </message>
</context>
<context>
    <name>WmtsTabFileParser</name>
    <message>
        <source>Ошибка записи в файл &apos;%0&apos;%1</source>
        <translation>Error writing the file &apos;%0&apos;%1</translation>
    </message>
</context>
<context>
    <name>norvia::RegisterWmtsDialog</name>
    <message>
        <source>Ошибка сервера</source>
        <translation>Server error</translation>
    </message>
    <message>
        <source>Слой WMTS не открыт</source>
        <translation>The WMTS layer did not open</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%0&apos;%1</source>
        <translation>Error creating the file &apos;%0&apos;%1</translation>
    </message>
</context>
<context>
    <name>norvia::WmtsDataObjectOpenerExtension</name>
    <message>
        <source>Открыть WMTS...</source>
        <translation>Open WMTS...</translation>
    </message>
    <message>
        <source>WEB-служба. Доступ к данным картографических тайловых сервисов WMTS</source>
        <translation>Web service. Access to the data of WMTS map tile services</translation>
    </message>
</context>
<context>
    <name>norvia::WmtsDownloader</name>
    <message>
        <source>Необходимо перезапустить запрос. %1</source>
        <translation>The request must be repeated. %1</translation>
    </message>
</context>
</TS>
