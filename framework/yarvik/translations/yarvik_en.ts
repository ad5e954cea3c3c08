<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>norvia::Downloader</name>
    <message>
        <source>Адрес %1 не является адресом веб-сервиса (ожидается http или https)</source>
        <translation>The address %1 is not a web service address (http or https expected)</translation>
    </message>
    <message>
        <source>Сервер не ответил за %1 с</source>
        <translation>The server did not answer within %1 s</translation>
    </message>
</context>
<context>
    <name>norvia::NetworkProgressWidget</name>
    <message>
        <source>Получение данных с сервера</source>
        <translation>Receiving data from the server</translation>
    </message>
    <message>
        <source>Загрузка...</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>norvia::RegisterWebDialog</name>
    <message>
        <source>Добавить...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>Изменить...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Подробнее...</source>
        <translation>Details...</translation>
    </message>
    <message>
        <source>Сервер:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Удалить сервер &apos;%1&apos; из списка?</source>
        <translation>Remove server &apos;%1&apos; from the list?</translation>
    </message>
    <message>
        <source>Сохранить TAB-файл</source>
        <translation>Save TAB file</translation>
    </message>
    <message>
        <source>Таблицы (*.tab)</source>
        <translation>Tables (*.tab)</translation>
    </message>
</context>
<context>
    <name>norvia::ServerDetailDialog</name>
    <message>
        <source>Сведения о сервере</source>
        <translation>Server details</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Заголовок:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation>Abstract:</translation>
    </message>
</context>
<context>
    <name>norvia::ServerPropertyDialog</name>
    <message>
        <source>Пользователь:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Свойства сервера</source>
        <translation>Server properties</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Заголовок:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Адрес сервера не указан или неверен</source>
        <translation>The server address is missing or invalid</translation>
    </message>
</context>
</TS>
