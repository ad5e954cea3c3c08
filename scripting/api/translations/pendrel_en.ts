<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Отсутствуют точки привязки для растра.</source>
        <translation>The raster has no registration points.</translation>
    </message>
    <message>
        <source>Объект с аналогичными параметрами уже присутствует в каталоге (%1)</source>
        <translation>An object with the same parameters is already in the catalog (%1)</translation>
    </message>
    <message>
        <source>Объект данного типа (%1) не поддерживается.</source>
        <translation>Objects of this type (%1) are not supported.</translation>
    </message>
</context>
<context>
    <name>norvia::dp::SelectionManager</name>
    <message>
        <source>Попытка добавить в выборку записи из другой таблицы</source>
        <translation>An attempt to add records of another table to the selection</translation>
    </message>
</context>
</TS>
