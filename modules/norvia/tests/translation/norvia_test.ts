<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ActionText</name>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Закрытие всех окон</source>
        <translation>Closes all windows</translation>
    </message>
</context>
<context>
    <name>Legal</name>
    <message>
        <source>ГИС Норвия</source>
        <comment>display</comment>
        <translation>Norvia GIS</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Новая карта...</source>
        <translation>New map...</translation>
    </message>
    <message>
        <source>Создание нового окна Карты</source>
        <translation>Creates a map window</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Файл %0 не существует</source>
        <translation>No file %0</translation>
    </message>
</context>
</TS>
