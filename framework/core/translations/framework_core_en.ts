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
        <translation>Table schema description</translation>
    </message>
    <message>
        <source>Пустое имя атрибута</source>
        <translation>Empty attribute name</translation>
    </message>
    <message>
        <source>Повторяется имя атрибута &apos;%1&apos;</source>
        <translation>The attribute name &apos;%1&apos; is repeated</translation>
    </message>
    <message>
        <source>Недопустимый тип атрибута &apos;%1&apos;</source>
        <translation>Invalid attribute type &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Длина атрибута &apos;%1&apos; больше %2</source>
        <translation>The length of the attribute &apos;%1&apos; exceeds %2</translation>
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
    <message>
        <source>Получено записей: %1</source>
        <translation>Records read: %1</translation>
    </message>
    <message>
        <source>Связанная таблица не открыта: не загружен поставщик TAB-файлов, где лежат её данные</source>
        <translation>The linked table was not opened: the TAB file provider that holds its data is not loaded</translation>
    </message>
</context>
<context>
    <name>SqliteDatabaseAccess</name>
    <message>
        <source>Не удалось открыть &quot;%1&quot;: файл не существует</source>
        <translation>Cannot open &quot;%1&quot;: the file does not exist</translation>
    </message>
    <message>
        <source>Не удалось открыть &quot;%1&quot;</source>
        <translation>Cannot open &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>norvia::dp::SelectionManager</name>
    <message>
        <source>Попытка добавить в выборку записи из другой таблицы</source>
        <translation>An attempt to add records of another table to the selection</translation>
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
