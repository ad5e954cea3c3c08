<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>norvia::Engine</name>
    <message>
        <source>Инициализация %0</source>
        <translation>Initializing %0</translation>
    </message>
    <message>
        <source>Не загружен драйвер %0</source>
        <translation>Driver %0 is not loaded</translation>
    </message>
    <message>
        <source>Инициализация %0 в оперативной памяти</source>
        <translation>Initializing %0 in memory</translation>
    </message>
    <message>
        <source>Поддержка расширений %0</source>
        <translation>Support of %0 extensions</translation>
    </message>
    <message>
        <source>Не инициализировано</source>
        <translation>Not initialized</translation>
    </message>
    <message>
        <source>Загрузка расширения %0: %1</source>
        <translation>Loading extension %0: %1</translation>
    </message>
    <message>
        <source>проверьте корректность выражений в запросе</source>
        <translation>check the expressions of the query</translation>
    </message>
    <message>
        <source>Выражение</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Выполняется только запрос Select</source>
        <translation>Only a Select query is run</translation>
    </message>
    <message>
        <source>Запрос пуст</source>
        <translation>The query is empty</translation>
    </message>
    <message>
        <source>Запрос должен состоять из одного оператора</source>
        <translation>The query must be a single statement</translation>
    </message>
    <message>
        <source>Неизвестный диалект SQL %1</source>
        <translation>Unknown SQL dialect %1</translation>
    </message>
    <message>
        <source>Запрос прерван</source>
        <translation>The query was interrupted</translation>
    </message>
    <message>
        <source>Таблица закрыта</source>
        <translation>The table is closed</translation>
    </message>
    <message>
        <source>Нет открытой таблицы %1</source>
        <translation>No open table %1</translation>
    </message>
    <message>
        <source>Выражение не может изменять данные и файлы</source>
        <translation>An expression cannot change data or files</translation>
    </message>
</context>
<context>
    <name>norvia::EngineExtension</name>
    <message>
        <source>Таблица &apos;%1&apos; недоступна в SQL: %2</source>
        <translation>Table &apos;%1&apos; is not available in SQL: %2</translation>
    </message>
    <message>
        <source>Обработка расширения %0</source>
        <translation>Processing extension %0</translation>
    </message>
    <message>
        <source>Ошибка при создании виртуальной таблицы</source>
        <translation>Error creating the virtual table</translation>
    </message>
    <message>
        <source>Регистрация модуля базы данных: %0</source>
        <translation>Registering database module: %0</translation>
    </message>
</context>
<context>
    <name>norvia::engine::EngineExpression</name>
    <message>
        <source>Ошибка создания таблицы для оценки выражений: </source>
        <translation>Error creating the table for evaluating expressions: </translation>
    </message>
</context>
</TS>
