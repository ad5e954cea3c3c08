<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ErrorTracer</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>concurrent</name>
    <message>
        <source>Попытка второй раз получить результат асинхронной операции</source>
        <translation>Attempt to get the result of an asynchronous operation twice</translation>
    </message>
    <message>
        <source>Ошибка при выполнении асинхронной операции</source>
        <translation>Error running an asynchronous operation</translation>
    </message>
    <message>
        <source>Задача не была выполнена</source>
        <translation>The task was not run</translation>
    </message>
</context>
<context>
    <name>norvia::utils</name>
    <message>
        <source>Ошибка создания файла &apos;%1&apos;%2</source>
        <translation>Error creating file &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Не удалось заменить файл &apos;%1&apos;%2</source>
        <translation>Could not replace file &apos;%1&apos;%2</translation>
    </message>
</context>
<context>
    <name>norvia::utils::LockInfo</name>
    <message>
        <source>На месте файла находится каталог</source>
        <translation>A folder stands in the file&apos;s place</translation>
    </message>
    <message>
        <source>Нет прав на чтение файла</source>
        <translation>No permission to read the file</translation>
    </message>
    <message>
        <source>Файл доступен только для чтения</source>
        <translation>The file is read-only</translation>
    </message>
    <message>
        <source>Файл заблокирован процессом %1</source>
        <translation>The file is locked by process %1</translation>
    </message>
    <message>
        <source>Файл заблокирован другим процессом</source>
        <translation>The file is locked by another process</translation>
    </message>
    <message>
        <source>Каталог &apos;%1&apos; не существует</source>
        <translation>Folder &apos;%1&apos; does not exist</translation>
    </message>
    <message>
        <source>Нет прав на запись в каталог &apos;%1&apos;</source>
        <translation>No permission to write to folder &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>norvia::utils::RollbackDevice</name>
    <message>
        <source>Файл отката недоступен</source>
        <translation>The rollback file is not available</translation>
    </message>
    <message>
        <source>Недопустимое имя файла в файле отката: %1</source>
        <translation>Invalid file name in the rollback file: %1</translation>
    </message>
    <message>
        <source>Файл отката не открыт</source>
        <translation>The rollback file is not open</translation>
    </message>
    <message>
        <source>Не удалось записать на диск файл %1</source>
        <translation>Could not write file %1 to disk</translation>
    </message>
</context>
<context>
    <name>norvia::utils::TempFileCleanup</name>
    <message>
        <source>Два файла заменяют один и тот же файл &apos;%1&apos;</source>
        <translation>Two files replace the same file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Не удалось заменить файл &apos;%1&apos;%2</source>
        <translation>Could not replace file &apos;%1&apos;%2</translation>
    </message>
</context>
</TS>
