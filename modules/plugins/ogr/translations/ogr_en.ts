<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>OgrTabFileParser</name>
    <message>
        <source>Не найден файл: &apos;%1&apos;</source>
        <translation>File not found: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%1&apos;%2</source>
        <translation>Error creating file &apos;%1&apos;%2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Провайдер OGR может экспортировать только в файлы SHP</source>
        <translation>The OGR provider can export only to SHP files</translation>
    </message>
    <message>
        <source>Ошибка OGR</source>
        <translation>OGR error</translation>
    </message>
    <message>
        <source>Ошибка записи в файл &apos;%1&apos;</source>
        <translation>Error writing file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Неверный идентификатор объекта OGR: %1</source>
        <translation>Invalid OGR object identifier: %1</translation>
    </message>
    <message>
        <source>Не удалось открыть блокировку таблицы &apos;%1&apos; в %2</source>
        <translation>Could not open the lock of table &apos;%1&apos; in %2</translation>
    </message>
    <message>
        <source>Таблица &apos;%1&apos; уже используется: её сохраняет другая программа</source>
        <translation>Table &apos;%1&apos; is in use: another program is saving it</translation>
    </message>
    <message>
        <source>Изменённый объект %1 не найден</source>
        <translation>Modified object %1 not found</translation>
    </message>
    <message>
        <source>Не удалось создать временный каталог рядом с файлом &apos;%1&apos;</source>
        <translation>Could not create a temporary folder beside file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Недостаточно данных</source>
        <translation>Not enough data</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии</source>
        <translation>Unsupported geometry type</translation>
    </message>
    <message>
        <source>Испорченные данные</source>
        <translation>Corrupt data</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии для стиля OGR: %1</source>
        <translation>Unsupported geometry type for an OGR style: %1</translation>
    </message>
    <message>
        <source>OGR стиль</source>
        <translation>OGR style</translation>
    </message>
    <message>
        <source>Слой OGR не найден</source>
        <translation>OGR layer not found</translation>
    </message>
    <message>
        <source>Не задан источник OGR</source>
        <translation>No OGR source given</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл &apos;%1&apos;</source>
        <translation>Could not read the file &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>norvia</name>
    <message>
        <source>Ошибка экспорта в строку КС</source>
        <translation>Error exporting to a coordinate system string</translation>
    </message>
</context>
<context>
    <name>norvia::OgrDataProvider</name>
    <message>
        <source>Файл &apos;%1&apos; не существует</source>
        <translation>File &apos;%1&apos; does not exist</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;: ошибка %2</source>
        <translation>Cannot open file &apos;%1&apos;: error %2</translation>
    </message>
    <message>
        <source>Векторный провайдер OGR</source>
        <translation>OGR vector provider</translation>
    </message>
    <message>
        <source>Другие векторные форматы</source>
        <translation>Other vector formats</translation>
    </message>
    <message>
        <source>Таблицы %0</source>
        <translation>%0 tables</translation>
    </message>
</context>
<context>
    <name>norvia::OgrDataSource</name>
    <message>
        <source>Не могу открыть источник данных %1
%2</source>
        <translation>Cannot open data source %1
%2</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Слоев:%1</source>
        <translation>Layers:%1</translation>
    </message>
    <message>
        <source>Не найдено ни одного слоя</source>
        <translation>No layer found</translation>
    </message>
    <message>
        <source>Ошибка открытия файла</source>
        <translation>Error opening the file</translation>
    </message>
    <message>
        <source>Атрибутов: %1</source>
        <translation>Attributes: %1</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%1&apos;</source>
        <translation>Error creating file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка создания слоя  %1</source>
        <translation>Error creating layer  %1</translation>
    </message>
    <message>
        <source>Не удалось создать поле %0</source>
        <translation>Could not create field %0</translation>
    </message>
    <message>
        <source>Не удалось создать слой OGR</source>
        <translation>Could not create the OGR layer</translation>
    </message>
    <message>
        <source>Слой &apos;%1&apos; прочитан не до конца (прочитано объектов: %2; %3): сохранение отменено, чтобы не потерять остальные его записи</source>
        <translation>Layer &apos;%1&apos; was not read to its end (objects read: %2; %3): the save is cancelled so as not to lose its other records</translation>
    </message>
    <message>
        <source>Файлы &apos;%1&apos; изменила другая программа (файл &apos;%2&apos;) после того, как они были открыты. Запись отменена, чтобы не стереть её изменения; несохранённые правки не потеряны. Отмените их и откройте таблицу заново, чтобы увидеть её новое содержимое.</source>
        <translation>Another program changed the files &apos;%1&apos; (file &apos;%2&apos;) after they were opened. The write is cancelled so as not to erase its changes; the unsaved edits are not lost. Discard them and open the table again to see its new contents.</translation>
    </message>
</context>
<context>
    <name>norvia::OgrFileDefinitionWidget</name>
    <message>
        <source>Ошибка при создании индекса для &apos;%1&apos;</source>
        <translation>Error creating the index for &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Настройки файла OGR</source>
        <translation>OGR file settings</translation>
    </message>
    <message>
        <source>Координатная система:</source>
        <translation>Coordinate system:</translation>
    </message>
    <message>
        <source>Генерировать prj файл</source>
        <translation>Write a prj file</translation>
    </message>
    <message>
        <source>Генерировать индексный файл</source>
        <translation>Write an index file</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%0&apos;%1</source>
        <translation>Error creating file &apos;%0&apos;%1</translation>
    </message>
    <message>
        <source>Построение индекса.</source>
        <translation>Building the index.</translation>
    </message>
</context>
<context>
    <name>norvia::OgrGeometryAttributeDefinition</name>
    <message>
        <source>Не могу определить ограничивающий прямоугольник для таблицы</source>
        <translation>Cannot determine the bounding rectangle of the table</translation>
    </message>
    <message>
        <source>Не могу определить КС таблицы</source>
        <translation>Cannot determine the coordinate system of the table</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии OGR: %1</source>
        <translation>Unsupported OGR geometry type: %1</translation>
    </message>
    <message>
        <source>Не удалось прочитать геометрию из OGR</source>
        <translation>Could not read the geometry from OGR</translation>
    </message>
    <message>
        <source>Ошибка OGR</source>
        <translation>OGR error</translation>
    </message>
    <message>
        <source>Не удалось создать геометрию OGR для класса %1 (%2)</source>
        <translation>Could not create an OGR geometry for class %1 (%2)</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии</source>
        <translation>Unsupported geometry type</translation>
    </message>
</context>
<context>
    <name>norvia::OgrTable</name>
    <message>
        <source>Ошибка чтения данных (порядковый номер записи: %1) %2 </source>
        <translation>Error reading data (record number: %1) %2 </translation>
    </message>
</context>
<context>
    <name>norvia::OgrTableSchemaDialog</name>
    <message>
        <source>Редактирование структуры таблицы</source>
        <translation>Edit Table Structure</translation>
    </message>
    <message>
        <source>Добавить поле</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>Удалить поле</source>
        <translation>Remove Field</translation>
    </message>
    <message>
        <source>Переместить выше</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>Переместить ниже</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Описание поля</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Точность после запятой</source>
        <translation>Decimal places</translation>
    </message>
</context>
<context>
    <name>norvia::OgrTableSchemaDriver</name>
    <message>
        <source>В таблице этого типа не может быть более 1 геометрии</source>
        <translation>A table of this type cannot have more than 1 geometry</translation>
    </message>
    <message>
        <source>Не указана координатная система</source>
        <translation>No coordinate system given</translation>
    </message>
</context>
<context>
    <name>norvia::ShpTableSchemaDriver</name>
    <message>
        <source>Имя &quot;%0...&quot; слишком длинное для формата %1 в кодировке %2 и будет усечено при записи</source>
        <translation>The name &quot;%0...&quot; is too long for format %1 in encoding %2 and will be truncated on writing</translation>
    </message>
    <message>
        <source>Всего длинных имен %0 шт.</source>
        <translation>Long names in all: %0</translation>
    </message>
</context>
</TS>
