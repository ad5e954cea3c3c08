<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Простой атрибут</source>
        <translation>Simple attribute</translation>
    </message>
    <message>
        <source>Геометрический атрибут</source>
        <translation>Geometry attribute</translation>
    </message>
    <message>
        <source>Атрибут стиля</source>
        <translation>Style attribute</translation>
    </message>
    <message>
        <source>Спецификация схемы таблицы</source>
        <translation>Table schema specification</translation>
    </message>
    <message>
        <source>Пустое имя атрибута</source>
        <translation>Empty attribute name</translation>
    </message>
    <message>
        <source>Повторяется имя атрибута '%1'</source>
        <translation>The attribute name '%1' is repeated</translation>
    </message>
    <message>
        <source>Недопустимый тип атрибута '%1'</source>
        <translation>Invalid attribute type '%1'</translation>
    </message>
    <message>
        <source>Длина атрибута '%1' больше %2</source>
        <translation>The length of the attribute '%1' exceeds %2</translation>
    </message>
    <message>
        <source>Точка</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Полилиния</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>Кольцо</source>
        <translation>Ring</translation>
    </message>
    <message>
        <source>Полигон</source>
        <translation>Polygon</translation>
    </message>
    <message>
        <source>Мультиточка</source>
        <translation>Multipoint</translation>
    </message>
    <message>
        <source>Мультиполилиния</source>
        <translation>Multipolyline</translation>
    </message>
    <message>
        <source>Мультиполигон</source>
        <translation>Multipolygon</translation>
    </message>
    <message>
        <source>Коллекция</source>
        <translation>Collection</translation>
    </message>
</context>
<context>
    <name>SqliteDatabaseAccess</name>
    <message>
        <source>Не удалось открыть "%1": файл не существует</source>
        <translation>Cannot open "%1": the file does not exist</translation>
    </message>
    <message>
        <source>Не удалось открыть "%1"</source>
        <translation>Cannot open "%1"</translation>
    </message>
</context>
<context>
    <name>norvia::plugin::PluginManager</name>
    <message>
        <source>Модуль с таким идентификатором уже загружен</source>
        <translation>A module with this identifier is already loaded</translation>
    </message>
    <message>
        <source>Не удалось загрузить модуль</source>
        <translation>The module could not be loaded</translation>
    </message>
    <message>
        <source>Модуль не является модулем программы</source>
        <translation>The module is not a module of the program</translation>
    </message>
    <message>
        <source>Модуль не инициализирован</source>
        <translation>The module is not initialised</translation>
    </message>
    <message>
        <source>Ошибка инициализации модуля</source>
        <translation>The module failed to initialise</translation>
    </message>
</context>
</TS>