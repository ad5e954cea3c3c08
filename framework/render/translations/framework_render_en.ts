<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Report</name>
    <message>
        <source>см</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>дюйм</source>
        <translation>in</translation>
    </message>
    <message>
        <source>пт</source>
        <translation>pt</translation>
    </message>
    <message>
        <source>мм</source>
        <translation>mm</translation>
    </message>
</context>
<context>
    <name>norvia::render::CosmeticLayer</name>
    <message>
        <source>Косметический слой</source>
        <translation>Cosmetic layer</translation>
    </message>
</context>
<context>
    <name>norvia::render::DensityThematicLayer</name>
    <message>
        <source>1 точка = %1</source>
        <translation>1 dot = %1</translation>
    </message>
</context>
<context>
    <name>norvia::render::GeometryStyleClass</name>
    <message>
        <source>Точечные объекты</source>
        <translation>Point objects</translation>
    </message>
    <message>
        <source>Линейные объекты</source>
        <translation>Line objects</translation>
    </message>
    <message>
        <source>Площадные объекты</source>
        <translation>Region objects</translation>
    </message>
    <message>
        <source>Текстовые объекты</source>
        <translation>Text objects</translation>
    </message>
    <message>
        <source>Коллекции объектов</source>
        <translation>Object collections</translation>
    </message>
</context>
<context>
    <name>norvia::render::IndividualThematicLayer</name>
    <message>
        <source>%1 по %2</source>
        <translation>%1 by %2</translation>
    </message>
    <message>
        <source>(пусто)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>norvia::render::RangeThematicLayer</name>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
</context>
<context>
    <name>norvia::render::ThematicLayer</name>
    <message>
        <source>%1 по %2</source>
        <translation>%1 by %2</translation>
    </message>
</context>
<context>
    <name>norvia::render::Unit</name>
    <message>
        <source>пиксели</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>пункты</source>
        <translation>points</translation>
    </message>
    <message>
        <source>миллиметры</source>
        <translation>millimeters</translation>
    </message>
</context>
</TS>
