<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>norvia::Downloader</name>
    <message>
        <source>Адрес %1 не является адресом веб-сервиса (ожидается http или https)</source>
        <translation>The address %1 is not a web service address (http or https expected)</translation>
    </message>
    <message>
        <source>Сервер не ответил за %1 с</source>
        <translation>The server did not answer within %1 s</translation>
    </message>
</context>
</TS>
