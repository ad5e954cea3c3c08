<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>norvia::gui::MapView</name>
    <message>
        <source>Карта</source>
        <translation>Карта (тест)</translation>
    </message>
</context>
<context>
    <name>Panels</name>
    <message>
        <source>Консоль</source>
        <translation>Консоль (тест)</translation>
    </message>
</context>
</TS>
