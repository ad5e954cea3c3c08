<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Неизвестный формат геометрии</source>
        <translation>Unknown geometry format</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип %1 %2</source>
        <translation>Unsupported type %1 %2</translation>
    </message>
    <message>
        <source>Список полей пуст</source>
        <translation>The field list is empty</translation>
    </message>
</context>
<context>
    <name>SqliteCursor</name>
    <message>
        <source>Таблица &apos;%1&apos;: геометрия записи &apos;%2&apos; не читается, запись прочитана без геометрии</source>
        <translation>Table &apos;%1&apos;: the geometry of record &apos;%2&apos; cannot be read; the record was read without geometry</translation>
    </message>
</context>
<context>
    <name>SqliteTable</name>
    <message>
        <source>В таблице &apos;%1&apos; нет записи с ключом &apos;%2&apos;</source>
        <translation>Table &apos;%1&apos; has no record with key &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>norvia::SqliteDataProvider</name>
    <message>
        <source>Векторный провайдер sqlite</source>
        <translation>SQLite vector provider</translation>
    </message>
    <message>
        <source>Файлы SQLite</source>
        <translation>SQLite files</translation>
    </message>
</context>
<context>
    <name>norvia::SqliteTabFileExtension</name>
    <message>
        <source>Поиск файла &apos;%1&apos;</source>
        <translation>Looking for file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;</source>
        <translation>Cannot open file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Не могу определить имя файла</source>
        <translation>Cannot determine the file name</translation>
    </message>
    <message>
        <source>Не могу найти файл &apos;%1&apos;</source>
        <translation>Cannot find file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка записи файла &apos;%1&apos;: %2</source>
        <translation>Error writing file &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>norvia::dp::EditableTable</name>
    <message>
        <source>Отсутствует уникальное поле</source>
        <translation>No unique field</translation>
    </message>
</context>
</TS>
