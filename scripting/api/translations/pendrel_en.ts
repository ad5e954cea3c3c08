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
