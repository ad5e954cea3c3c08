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
    <message>
        <source>Легенда %1</source>
        <translation>Legend %1</translation>
    </message>
    <message>
        <source>Unknown item type</source>
        <translation>Unknown item type</translation>
    </message>
    <message>
        <source>Не могу установить стиль обводки</source>
        <translation>Cannot set the border style</translation>
    </message>
    <message>
        <source>Не могу установить стиль заливки</source>
        <translation>Cannot set the fill style</translation>
    </message>
    <message>
        <source>Not implemented.</source>
        <translation>Not implemented.</translation>
    </message>
    <message>
        <source>Ошибка запроса стиля по индексу.</source>
        <translation>Style request by index failed.</translation>
    </message>
    <message>
        <source>Unknown layer type</source>
        <translation>Unknown layer type</translation>
    </message>
    <message>
        <source>Error during create vector layer</source>
        <translation>Error during create vector layer</translation>
    </message>
    <message>
        <source>Слой не определен.</source>
        <translation>The layer is not defined.</translation>
    </message>
    <message>
        <source>Error during create raster layer</source>
        <translation>Error during create raster layer</translation>
    </message>
    <message>
        <source>Item is not defined</source>
        <translation>Item is not defined</translation>
    </message>
</context>
<context>
    <name>ShadowListWindowWidget</name>
    <message>
        <source>Окна</source>
        <translation>Windows</translation>
    </message>
</context>
<context>
    <name>ShadowTask</name>
    <message>
        <source>Нулевой указатель. Ошибка инициализации задачи. </source>
        <translation>Null pointer. Task initialisation failed. </translation>
    </message>
</context>
<context>
    <name>ShadowViewPointsHelper</name>
    <message>
        <source>Не удалось получить внутренний объект</source>
        <translation>The inner object could not be obtained</translation>
    </message>
</context>
<context>
    <name>StatementEdits</name>
    <message>
        <source>Выполнение запроса</source>
        <translation>Running the statement</translation>
    </message>
</context>
</TS>
