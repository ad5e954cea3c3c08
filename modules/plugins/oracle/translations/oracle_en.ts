<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>OraclePasswordPrompt</name>
    <message>
        <source>Подключение к %1 отменено: пароль не введён</source>
        <translation>Connection to %1 cancelled: no password entered</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Ошибка получения индекса поля %1: %2</source>
        <translation>Error getting the index of field %1: %2</translation>
    </message>
    <message>
        <source>Не определена система координат столбца %1</source>
        <translation>The coordinate system of column %1 is not defined</translation>
    </message>
    <message>
        <source>Таблица %1 не имеет уникального поля</source>
        <translation>The table %1 has no unique field</translation>
    </message>
    <message>
        <source>Удаление: %1</source>
        <translation>Delete: %1</translation>
    </message>
    <message>
        <source>Запись %1 была удалена ранее.</source>
        <translation>Record %1 was deleted earlier.</translation>
    </message>
    <message>
        <source>Обновление: %1</source>
        <translation>Update: %1</translation>
    </message>
    <message>
        <source>Запись %1 не обновлена. Пробуем вставить как новую.</source>
        <translation>Record %1 was not updated. Trying to insert it as a new one.</translation>
    </message>
    <message>
        <source>Вставка: %1</source>
        <translation>Insert: %1</translation>
    </message>
    <message>
        <source>Границы не определены</source>
        <translation>The bounds are not defined</translation>
    </message>
    <message>
        <source>Экспорт %1</source>
        <translation>Export %1</translation>
    </message>
    <message>
        <source>При экспорте в другую схему БД oracle создание пространственного индекса не поддерживается</source>
        <translation>A spatial index cannot be created when exporting into another Oracle schema</translation>
    </message>
    <message>
        <source>Ошибка выполнения выражения.	%1</source>
        <translation>Error executing the statement.	%1</translation>
    </message>
    <message>
        <source>Таблица %1 создана, записи в неё не вставлены.</source>
        <translation>The table %1 was created; no records were inserted into it.</translation>
    </message>
    <message>
        <source>

Запись %1</source>
        <translation>

Record %1</translation>
    </message>
    <message>
        <source>Изменения сохранены в Oracle, но локальная копия таблицы %1 устарела: %2</source>
        <translation>The changes are saved in Oracle, but the local copy of the table %1 is stale: %2</translation>
    </message>
    <message>
        <source>Таблица MAPINFO.MAPINFO_MAPCATALOG не существует</source>
        <translation>The table MAPINFO.MAPINFO_MAPCATALOG does not exist</translation>
    </message>
    <message>
        <source>Пароль схемы каталога не задан: заполните настройку %1</source>
        <translation>The password of the catalogue schema is not set: fill in the setting %1</translation>
    </message>
    <message>
        <source>Пароль схемы каталога (настройка %1) не может содержать кавычку &quot;</source>
        <translation>The password of the catalogue schema (setting %1) cannot contain a quote &quot;</translation>
    </message>
</context>
<context>
    <name>norvia::OracleDataProvider</name>
    <message>
        <source>Файл &apos;%1&apos; не существует</source>
        <translation>File &apos;%1&apos; does not exist</translation>
    </message>
    <message>
        <source>Просматриваем файл с настройками TNS: %1</source>
        <translation>Reading the TNS settings file: %1</translation>
    </message>
    <message>
        <source>Используем псевдоним %1 из файла %2</source>
        <translation>Using alias %1 from file %2</translation>
    </message>
    <message>
        <source>РСУБД Oracle</source>
        <translation>Oracle RDBMS</translation>
    </message>
    <message>
        <source>Соединение:%1. Пользователь:%2. Пароль:%3</source>
        <translation>Connection:%1. User:%2. Password:%3</translation>
    </message>
    <message>
        <source>Соединение с %1: %2</source>
        <translation>Connecting to %1: %2</translation>
    </message>
</context>
</TS>
