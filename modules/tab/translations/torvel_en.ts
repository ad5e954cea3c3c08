<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MapBasicStyleTranslator</name>
    <message>
        <source>Ошибочная строка %1</source>
        <translation>Invalid line %1</translation>
    </message>
    <message>
        <source>Неподдерживаемое значение толщины линии %1</source>
        <translation>Unsupported line width %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Дуга</source>
        <translation>Arc</translation>
    </message>
    <message>
        <source>Эллипс</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Скругленный прямоугольник</source>
        <translation>Rounded rectangle</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не существует</source>
        <translation>File &apos;%1&apos; does not exist</translation>
    </message>
    <message>
        <source>Растровые символы</source>
        <translation>Bitmap symbols</translation>
    </message>
    <message>
        <source>Линия из маркеров</source>
        <translation>Line of markers</translation>
    </message>
    <message>
        <source>Начальный маркер</source>
        <translation>Start marker</translation>
    </message>
    <message>
        <source>Конечный маркер</source>
        <translation>End marker</translation>
    </message>
    <message>
        <source>Сплошной маркер</source>
        <translation>Solid marker</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Обводка</source>
        <translation>Halo</translation>
    </message>
    <message>
        <source>Неизвестный тип</source>
        <translation>Unknown type</translation>
    </message>
    <message>
        <source>Символы Torvel 3.0</source>
        <translation>Torvel 3.0 symbols</translation>
    </message>
    <message>
        <source>Стиль линии с номером %1 не найден. Установлен %2</source>
        <translation>Line style number %1 not found. %2 is set instead</translation>
    </message>
    <message>
        <source>Стиль линий Torvel</source>
        <translation>Torvel line styles</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; отсутствует</source>
        <translation>File &apos;%1&apos; is missing</translation>
    </message>
    <message>
        <source>Расширение файла должно быть &apos;%0&apos; (обнаружено &apos;%1&apos;)</source>
        <translation>The file extension must be &apos;%0&apos; (found &apos;%1&apos;)</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos; в режиме &apos;%2&apos;, ошибка %3</source>
        <translation>Cannot open file &apos;%1&apos; in mode &apos;%2&apos;, error %3</translation>
    </message>
    <message>
        <source>Не задан %0</source>
        <translation>%0 is not set</translation>
    </message>
    <message>
        <source>Ошибка при получении геометрии типа 0x%1</source>
        <translation>Failed to get a geometry of type 0x%1</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии %1</source>
        <translation>Unsupported geometry type %1</translation>
    </message>
    <message>
        <source>Не задан аргумент: %0</source>
        <translation>Argument not given: %0</translation>
    </message>
    <message>
        <source>Ошибка MITAB: запись геометрии: %0</source>
        <translation>MITAB error: writing geometry: %0</translation>
    </message>
    <message>
        <source>Не проинициализированы КС</source>
        <translation>Coordinate systems are not initialized</translation>
    </message>
    <message>
        <source>Ошибка фильтра</source>
        <translation>Filter error</translation>
    </message>
    <message>
        <source>Читатель не инициализирован</source>
        <translation>The reader is not initialized</translation>
    </message>
    <message>
        <source>Ошибка чтения заголовка</source>
        <translation>Error reading the header</translation>
    </message>
    <message>
        <source>Ошибка чтения геометрии</source>
        <translation>Error reading the geometry</translation>
    </message>
    <message>
        <source>Не удалось открыть файл MAP в режиме записи данных</source>
        <translation>Could not open the MAP file for writing</translation>
    </message>
    <message>
        <source>Не указана координатная система</source>
        <translation>No coordinate system given</translation>
    </message>
    <message>
        <source>Недопустимый вызов функции %0</source>
        <translation>Invalid call of function %0</translation>
    </message>
    <message>
        <source>Попытка задания неверного MBR для таблицы. Проигнорировано.</source>
        <translation>Attempt to set an invalid MBR for the table. Ignored.</translation>
    </message>
    <message>
        <source>Файл не инициализирован</source>
        <translation>The file is not initialized</translation>
    </message>
    <message>
        <source>Не удалось записать геометрию типа &apos;%0&apos; со стилем &apos;%1&apos; на позицию %2. %3</source>
        <translation>Could not write a geometry of type &apos;%0&apos; with style &apos;%1&apos; at position %2. %3</translation>
    </message>
    <message>
        <source>Ошибка записи в файл &apos;%1&apos;: %2</source>
        <translation>Error writing file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Невозможно определить функцию для сохранения</source>
        <translation>Cannot determine the function for saving</translation>
    </message>
    <message>
        <source>Ошибка приведения стиля</source>
        <translation>Style conversion error</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип геометрии</source>
        <translation>Unsupported geometry type</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;%2</source>
        <translation>Cannot open file &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не читается как файл MAP: %2</source>
        <translation>File &apos;%1&apos; cannot be read as a MAP file: %2</translation>
    </message>
    <message>
        <source>Ошибка перезаписи геометрии: %0</source>
        <translation>Error rewriting the geometry: %0</translation>
    </message>
    <message>
        <source>DBF: Не удалось прочитать запись номер %0</source>
        <translation>DBF: could not read record number %0</translation>
    </message>
    <message>
        <source>DBF: Ошибка сохранения измененной записи %1</source>
        <translation>DBF: error saving modified record %1</translation>
    </message>
    <message>
        <source>DBF: Ошибка копирования записи %1</source>
        <translation>DBF: error copying record %1</translation>
    </message>
    <message>
        <source>DBF: Ошибка обновления записи %1</source>
        <translation>DBF: error updating record %1</translation>
    </message>
    <message>
        <source>DBF: Ошибка добавления записи %1</source>
        <translation>DBF: error appending record %1</translation>
    </message>
    <message>
        <source>Dbf: Поле установлено на размер %0, а в него записываются данные размером %1</source>
        <translation>Dbf: the field has width %0, but data of width %1 is written into it</translation>
    </message>
    <message>
        <source>MAP: Чтение записи с недоступным номером %1</source>
        <translation>MAP: reading a record with an unavailable number %1</translation>
    </message>
    <message>
        <source>Отсутствует геометрия (%1) или стиль (%2)</source>
        <translation>Missing geometry (%1) or style (%2)</translation>
    </message>
    <message>
        <source>Отсутствует геометрия (%1)</source>
        <translation>Missing geometry (%1)</translation>
    </message>
    <message>
        <source>MAP: Ошибка записи идентификатора %1</source>
        <translation>MAP: error writing identifier %1</translation>
    </message>
    <message>
        <source>Превышение версии</source>
        <translation>Version exceeded</translation>
    </message>
    <message>
        <source>Версия tab-файла была изменена</source>
        <translation>The version of the tab file has changed</translation>
    </message>
    <message>
        <source>&apos;%1&apos; - папка, а не TAB-файл</source>
        <translation>&apos;%1&apos; is a folder, not a TAB file</translation>
    </message>
    <message>
        <source>TAB-файл &apos;%1&apos; не найден</source>
        <translation>TAB file &apos;%1&apos; not found</translation>
    </message>
    <message>
        <source>TAB-файл &apos;%1&apos; пуст</source>
        <translation>TAB file &apos;%1&apos; is empty</translation>
    </message>
    <message>
        <source>TAB-файл &apos;%1&apos; не читается</source>
        <translation>TAB file &apos;%1&apos; cannot be read</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не является заголовком TAB-таблицы (нет строки &quot;!table&quot;)</source>
        <translation>File &apos;%1&apos; is not a TAB table header (no &quot;!table&quot; line)</translation>
    </message>
    <message>
        <source>Ошибка чтения файла &apos;%1&apos;</source>
        <translation>Error reading file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>DAT-файл &apos;%1&apos; не открыт: его нет, он не читается или в нём нет заголовка dBase, умещающегося в файле</source>
        <translation>DAT file &apos;%1&apos; not opened: it is missing, unreadable, or has no dBase header that fits in the file</translation>
    </message>
    <message>
        <source>Выявлено различие между числом простых атрибутов в схеме TAB-файла (%0 шт.) и числом столбцов в структуре DAT-файла (%1 шт.)</source>
        <translation>The number of simple attributes in the TAB file&apos;s schema (%0) differs from the number of columns in the DAT file&apos;s structure (%1)</translation>
    </message>
    <message>
        <source>DAT-файл &apos;%1&apos; не найден</source>
        <translation>DAT file &apos;%1&apos; not found</translation>
    </message>
    <message>
        <source>Открываем копию геометрических данных</source>
        <translation>Opening a copy of the geometry data</translation>
    </message>
    <message>
        <source>Открываем копию регулярных данных</source>
        <translation>Opening a copy of the attribute data</translation>
    </message>
    <message>
        <source>Перезапись</source>
        <translation>Rewriting</translation>
    </message>
    <message>
        <source>Закрываем копию геометрических данных</source>
        <translation>Closing the copy of the geometry data</translation>
    </message>
    <message>
        <source>Закрываем копию регулярных данных</source>
        <translation>Closing the copy of the attribute data</translation>
    </message>
    <message>
        <source>Обновляем исходные данные</source>
        <translation>Updating the source data</translation>
    </message>
    <message>
        <source>Перезаписываем версию tab-файла</source>
        <translation>Rewriting the version of the tab file</translation>
    </message>
    <message>
        <source>Обрабатываем произведенные изменения</source>
        <translation>Processing the changes made</translation>
    </message>
    <message>
        <source>Сохранение</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>Часть объектов таблицы &apos;%1&apos; вышла за границы её файла MAP: их координаты ограничены этими границами</source>
        <translation>Some objects of table &apos;%1&apos; lie outside the bounds of its MAP file: their coordinates are clamped to those bounds</translation>
    </message>
    <message>
        <source>Не удалось экспортировать объектов: %1</source>
        <translation>Failed to export objects: %1</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Ошибка экспорта: %1</source>
        <translation>Export error: %1</translation>
    </message>
    <message>
        <source>Ошибка завершения записи в файл &apos;%1&apos;</source>
        <translation>Error finishing writing file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>При сохранении удален поисковый индекс</source>
        <translation>The spatial index was removed on saving</translation>
    </message>
    <message>
        <source>Открываем файл регулярных данных</source>
        <translation>Opening the attribute data file</translation>
    </message>
    <message>
        <source>Открываем файл геометрических данных</source>
        <translation>Opening the geometry data file</translation>
    </message>
    <message>
        <source>Файла отката %1 уже используется</source>
        <translation>The rollback file %1 is already in use</translation>
    </message>
    <message>
        <source>Ошибка отката изменений по файлу </source>
        <translation>Error rolling back changes from file </translation>
    </message>
    <message>
        <source>Используем запись изменений</source>
        <translation>Writing changes in place</translation>
    </message>
    <message>
        <source>Используем перезапись</source>
        <translation>Rewriting the files</translation>
    </message>
    <message>
        <source>Открываем файл отката изменений</source>
        <translation>Opening the rollback file</translation>
    </message>
    <message>
        <source>Ошибка создания файла отката %1</source>
        <translation>Error creating the rollback file %1</translation>
    </message>
    <message>
        <source>Подготавливаем исходные файлы для записи изменений</source>
        <translation>Preparing the source files for writing changes</translation>
    </message>
    <message>
        <source>Запись изменений</source>
        <translation>Writing changes</translation>
    </message>
    <message>
        <source>Закрываем измененные файлы</source>
        <translation>Closing the changed files</translation>
    </message>
    <message>
        <source>Удаляем файл отката изменений</source>
        <translation>Deleting the rollback file</translation>
    </message>
    <message>
        <source>Откат изменений</source>
        <translation>Rolling back changes</translation>
    </message>
    <message>
        <source>Изменения сохранены, но заголовок %1 не записан; запись повторится при следующем сохранении</source>
        <translation>The changes are saved, but header %1 was not written; it will be written on the next save</translation>
    </message>
    <message>
        <source>Таблицу &apos;%1&apos; изменила другая программа (файл &apos;%2&apos;), после того как были прочитаны несохранённые правки. Сохранение отменено, чтобы правки не легли на чужие записи; правки не потеряны. Отмените их и откройте таблицу заново, чтобы увидеть её новое содержимое.</source>
        <translation>Another program changed table &apos;%1&apos; (file &apos;%2&apos;) after its unsaved edits were read. The save is cancelled so that the edits do not overwrite the other program&apos;s records; the edits are not lost. Discard them and open the table again to see its new contents.</translation>
    </message>
    <message>
        <source>Сохранение в формате Torvel</source>
        <translation>Saving in Torvel format</translation>
    </message>
    <message>
        <source>Число %1 не помещается в поле &quot;%2&quot; шириной %3 знаков (нужно %4)</source>
        <translation>The number %1 does not fit the field &quot;%2&quot; of width %3 (it needs %4)</translation>
    </message>
</context>
<context>
    <name>TabDataProvider</name>
    <message>
        <source>Файл &apos;%1&apos; принадлежит исходной таблице &apos;%2&apos;: таблица не может быть записана поверх самой себя</source>
        <translation>File &apos;%1&apos; belongs to the source table &apos;%2&apos;: a table cannot be written over itself</translation>
    </message>
    <message>
        <source>Ошибка копирования файла &apos;%0&apos;-&gt; &apos;%1&apos;%2</source>
        <translation>Error copying file &apos;%0&apos; -&gt; &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Ошибка создания архивной копии &apos;%0&apos; -&gt; &apos;%1&apos;%2</source>
        <translation>Error creating backup copy &apos;%0&apos; -&gt; &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Не удалось сделать резервную копию TAB-файла в директорию %1</source>
        <translation>Could not back up the TAB file to folder %1</translation>
    </message>
</context>
<context>
    <name>TabDbfSchemaDriver</name>
    <message>
        <source>Поле &apos;%1&apos;: файл DBF не хранит время, допустимы только даты</source>
        <translation>Field &apos;%1&apos;: a DBF file does not store times, only dates are allowed</translation>
    </message>
</context>
<context>
    <name>TabSchemaDriver</name>
    <message>
        <source>Должен быть хотя бы один информационный атрибут</source>
        <translation>There must be at least one attribute</translation>
    </message>
    <message>
        <source>В таблице Torvel информационные атрибуты должны идти по порядку с 0 до %1</source>
        <translation>In a Torvel table the attributes must be numbered in order from 0 to %1</translation>
    </message>
    <message>
        <source>В таблице Torvel не может быть более 1 геометрии</source>
        <translation>A Torvel table cannot have more than 1 geometry</translation>
    </message>
    <message>
        <source>Не указана координатная система</source>
        <translation>No coordinate system given</translation>
    </message>
    <message>
        <source>Имена атрибутов таблицы Torvel могут содержать только алфавитно-цифровые символы и подчеркивание</source>
        <translation>Attribute names of a Torvel table may contain only letters, digits and underscores</translation>
    </message>
    <message>
        <source>Пропущено поле &apos;%1&apos; с неподдерживаемым типом данных &apos;%2&apos;.</source>
        <translation>Skipped field &apos;%1&apos; of unsupported data type &apos;%2&apos;.</translation>
    </message>
</context>
<context>
    <name>TabSchemaSpec</name>
    <message>
        <source>Спецификация схемы таблицы Torvel</source>
        <translation>Torvel table schema description</translation>
    </message>
</context>
<context>
    <name>TabSimpleAttributeDefinition</name>
    <message>
        <source>Длина %0 не может быть больше %1 (%2)</source>
        <translation>Width %0 cannot be greater than %1 (%2)</translation>
    </message>
    <message>
        <source>Длина %0 не может быть меньше %1 (%2)</source>
        <translation>Width %0 cannot be less than %1 (%2)</translation>
    </message>
    <message>
        <source>Точность %0 не может быть больше %1</source>
        <translation>Precision %0 cannot be greater than %1</translation>
    </message>
    <message>
        <source>Точность %0 не может быть меньше %1</source>
        <translation>Precision %0 cannot be less than %1</translation>
    </message>
</context>
<context>
    <name>TabTable</name>
    <message>
        <source>Не удалось установить координатную систему %1 для TAB-файла %2</source>
        <translation>Could not set coordinate system %1 for TAB file %2</translation>
    </message>
    <message>
        <source>Структура таблицы</source>
        <translation>Table structure</translation>
    </message>
    <message>
        <source>Удалены поисковые индексы полей: %1</source>
        <translation>Search indexes of fields removed: %1</translation>
    </message>
</context>
<context>
    <name>TorvelCollectionStyle</name>
    <message>
        <source>Неподдерживаемый тип данных %1</source>
        <translation>Unsupported data type %1</translation>
    </message>
    <message>
        <source>Геометрический класс объекта %1 не определен</source>
        <translation>Geometry class of object %1 is not defined</translation>
    </message>
</context>
<context>
    <name>TorvelTabFileParser</name>
    <message>
        <source>Необходимо наличие хотя бы одного атрибута.</source>
        <translation>At least one attribute is required.</translation>
    </message>
    <message>
        <source>Атрибутов: %1</source>
        <translation>Attributes: %1</translation>
    </message>
    <message>
        <source>Импорт СК из метаданных</source>
        <translation>Importing the coordinate system from metadata</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; существует</source>
        <translation>File &apos;%1&apos; exists</translation>
    </message>
    <message>
        <source>Не могу создать файл &apos;%1&apos;%2</source>
        <translation>Cannot create file &apos;%1&apos;%2</translation>
    </message>
</context>
<context>
    <name>norvia</name>
    <message>
        <source>Не могу создать файл &apos;%1&apos;%2</source>
        <translation>Cannot create file &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Ошибка завершения записи в файл &apos;%1&apos;</source>
        <translation>Error finishing writing file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%1&apos;%2</source>
        <translation>Error creating file &apos;%1&apos;%2</translation>
    </message>
    <message>
        <source>Не удалось создать временный каталог рядом с файлом &apos;%1&apos;</source>
        <translation>Could not create a temporary folder beside file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка при работе с файлом &apos;%1&apos;%2</source>
        <translation>Error working with file &apos;%1&apos;%2</translation>
    </message>
</context>
<context>
    <name>norvia::StyleCatalogServiceImpl</name>
    <message>
        <source>Каталог со стилями линий: %1</source>
        <translation>Line style folder: %1</translation>
    </message>
    <message>
        <source>Каталог со стилями заливки: %1</source>
        <translation>Fill style folder: %1</translation>
    </message>
    <message>
        <source>Каталог с растровыми символами: %1</source>
        <translation>Bitmap symbol folder: %1</translation>
    </message>
</context>
<context>
    <name>norvia::TabTable</name>
    <message>
        <source>Проверка %1</source>
        <translation>Checking %1</translation>
    </message>
</context>
<context>
    <name>norvia::TableWriteLock</name>
    <message>
        <source>Таблица &apos;%1&apos; уже используется: её сохраняет другая программа</source>
        <translation>Table &apos;%1&apos; is in use: another program is saving it</translation>
    </message>
    <message>
        <source>Не удалось открыть блокировку таблицы &apos;%1&apos; в %2</source>
        <translation>Could not open the lock of table &apos;%1&apos; in %2</translation>
    </message>
</context>
<context>
    <name>norvia::TorvelFillStyleExtension</name>
    <message>
        <source>Стиль заливки площадных объектов Torvel</source>
        <translation>Torvel region fill style</translation>
    </message>
</context>
<context>
    <name>norvia::TorvelPolygonStyleExtension</name>
    <message>
        <source>Стиль площадных объектов Torvel</source>
        <translation>Torvel region style</translation>
    </message>
</context>
</TS>
