<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ActionText</name>
    <message>
        <source>Мозаикой</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>Каскадом</source>
        <translation>Cascade</translation>
    </message>
    <message>
        <source>Закрыть текущее</source>
        <translation>Close current</translation>
    </message>
    <message>
        <source>Закрытие текущего окна</source>
        <translation>Close the current window</translation>
    </message>
    <message>
        <source>Закрыть все окна</source>
        <translation>Close all windows</translation>
    </message>
    <message>
        <source>Закрытие всех окон</source>
        <translation>Close all windows</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Получение информации по точке на карте</source>
        <translation>Information about a point of the map</translation>
    </message>
    <message>
        <source>Стиль линии...</source>
        <translation>Line Style...</translation>
    </message>
    <message>
        <source>Назначить стиль выбранным и новым линейным объектам</source>
        <translation>Set the style of selected and new line objects</translation>
    </message>
    <message>
        <source>Стиль области...</source>
        <translation>Region Style...</translation>
    </message>
    <message>
        <source>Назначить стиль выбранным и новым площадным объектам</source>
        <translation>Set the style of selected and new region objects</translation>
    </message>
    <message>
        <source>Стиль символа...</source>
        <translation>Symbol Style...</translation>
    </message>
    <message>
        <source>Назначить символ выбранным и новым точечным объектам</source>
        <translation>Set the symbol of selected and new point objects</translation>
    </message>
    <message>
        <source>Гиперссылка</source>
        <translation>Hot link</translation>
    </message>
    <message>
        <source>Открытие файла или таблицы, названных в поле объекта</source>
        <translation>Opens the file or table named in the object&apos;s field</translation>
    </message>
</context>
<context>
    <name>ExportDBDialog</name>
    <message>
        <source>Экспорт таблицы в СУБД </source>
        <translation>Export of the table into a DBMS </translation>
    </message>
    <message>
        <source>Исходная таблица:</source>
        <translation>Source table:</translation>
    </message>
    <message>
        <source>Целевая база данных:</source>
        <translation>Target database:</translation>
    </message>
    <message>
        <source>Создавать файл команд</source>
        <translation>Write a command file</translation>
    </message>
    <message>
        <source>Имя файла:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Создавать файл с ошибочными записями</source>
        <translation>Write a file of the failed records</translation>
    </message>
    <message>
        <source>Целевая схема в БД:</source>
        <translation>Target schema in the database:</translation>
    </message>
    <message>
        <source>Наименование таблицы в базе данных:</source>
        <translation>Name of the table in the database:</translation>
    </message>
    <message>
        <source>SRID в базе данных:</source>
        <translation>SRID in the database:</translation>
    </message>
    <message>
        <source>Наименование графического атрибута:</source>
        <translation>Name of the geometry attribute:</translation>
    </message>
    <message>
        <source>Наименование атрибута с оформлением:</source>
        <translation>Name of the style attribute:</translation>
    </message>
    <message>
        <source>Взять значение EPSG для SRID</source>
        <translation>Take the EPSG code for the SRID</translation>
    </message>
    <message>
        <source>EPSG</source>
        <translation>EPSG</translation>
    </message>
    <message>
        <source>Рассматривать геометрию как текст</source>
        <translation>Treat the geometry as text</translation>
    </message>
    <message>
        <source>Пробовать исправить ошибочную геометрию</source>
        <translation>Try to repair invalid geometry</translation>
    </message>
    <message>
        <source>Предварительно удалять таблицу (если существует)</source>
        <translation>Drop the table first (when it exists)</translation>
    </message>
    <message>
        <source>Создавать пространственный индекс</source>
        <translation>Create a spatial index</translation>
    </message>
    <message>
        <source>Регистрировать в MAPINFO_MAPCATALOG</source>
        <translation>Register in MAPINFO_MAPCATALOG</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Legal</name>
    <message>
        <source>ГИС Норвия</source>
        <comment>display</comment>
        <translation>Norvia GIS</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Действие %0 не найдено</source>
        <translation>The action %0 was not found</translation>
    </message>
    <message>
        <source>Новый отчет...</source>
        <translation>New report...</translation>
    </message>
    <message>
        <source>Создание нового отчета</source>
        <translation>Create a new report</translation>
    </message>
    <message>
        <source>Закрыть таблицы...</source>
        <translation>Close tables...</translation>
    </message>
    <message>
        <source>Закрытие одной или нескольких таблиц</source>
        <translation>Close one or more tables</translation>
    </message>
    <message>
        <source>Закрыть все</source>
        <translation>Close all</translation>
    </message>
    <message>
        <source>Закрытие всех таблиц</source>
        <translation>Close all tables</translation>
    </message>
    <message>
        <source>Новая карта...</source>
        <translation>New map...</translation>
    </message>
    <message>
        <source>Создание нового окна Карты</source>
        <translation>Create a new map window</translation>
    </message>
    <message>
        <source>Создать...</source>
        <translation>New...</translation>
    </message>
    <message>
        <source>Создание таблицы в формате Torvel TAB</source>
        <translation>Create a table in the Torvel TAB format</translation>
    </message>
    <message>
        <source>Открыть...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Открытие файлов</source>
        <translation>Opening files</translation>
    </message>
    <message>
        <source>Подключиться к БД...</source>
        <translation>Connect to DB...</translation>
    </message>
    <message>
        <source>Создание нового подключения к базе данных</source>
        <translation>Create a new database connection</translation>
    </message>
    <message>
        <source>Открыть из БД...</source>
        <translation>Open from DB...</translation>
    </message>
    <message>
        <source>Открытие таблицы из базы данных</source>
        <translation>Open a table of a database</translation>
    </message>
    <message>
        <source>Отключиться от БД...</source>
        <translation>Disconnect from DB...</translation>
    </message>
    <message>
        <source>Отключение от базы данных</source>
        <translation>Disconnect from the database</translation>
    </message>
    <message>
        <source>Открыть рабочий набор...</source>
        <translation>Open workspace...</translation>
    </message>
    <message>
        <source>Открытие рабочего набора. 
Рабочий набор - совокупность источников данных и окон Карт, Списков, Отчётов.</source>
        <translation>Open a workspace. 
A workspace is a set of data sources and windows of maps, lists and reports.</translation>
    </message>
    <message>
        <source>Сохранить рабочий набор...</source>
        <translation>Save workspace...</translation>
    </message>
    <message>
        <source>Сохранение рабочего набора. 
Рабочий набор - совокупность источников данных и окон Карт, Списков, Отчётов.</source>
        <translation>Save the workspace. 
A workspace is a set of data sources and windows of maps, lists and reports.</translation>
    </message>
    <message>
        <source>Новая легенда...</source>
        <translation>New legend...</translation>
    </message>
    <message>
        <source>Создание легенды для карты</source>
        <translation>Create a legend for the map</translation>
    </message>
    <message>
        <source>Добавить тематику</source>
        <translation>Add a thematic layer</translation>
    </message>
    <message>
        <source>Добавление тематического слоя</source>
        <translation>Adding a thematic layer</translation>
    </message>
    <message>
        <source>Новый список...</source>
        <translation>New list...</translation>
    </message>
    <message>
        <source>Открытие таблицы в виде списка</source>
        <translation>Open a table as a list</translation>
    </message>
    <message>
        <source>Управление слоями</source>
        <translation>Layer control</translation>
    </message>
    <message>
        <source>Открыть шаблон отчета</source>
        <translation>Open a report template</translation>
    </message>
    <message>
        <source>Создать отчет, используя шаблон отчета</source>
        <translation>Create a report from a report template</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Простой выбор записей из одной таблицы</source>
        <translation>Simple selection of records of one table</translation>
    </message>
    <message>
        <source>Регистрация растра</source>
        <translation>Raster registration</translation>
    </message>
    <message>
        <source>Посмотреть/изменить информацию о контрольных точках растра</source>
        <translation>View or change the control points of the raster</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Выход из программы</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Экспорт окна</source>
        <translation>Export the window</translation>
    </message>
    <message>
        <source>СУБД</source>
        <translation>DBMS</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; недоступен или не существует</source>
        <translation>The file &apos;%1&apos; is not accessible or does not exist</translation>
    </message>
    <message>
        <source>Список панелей</source>
        <translation>Panel list</translation>
    </message>
    <message>
        <source>Окна</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>Список окон</source>
        <translation>Window list</translation>
    </message>
    <message>
        <source>Не найден %1</source>
        <translation>%1 not found</translation>
    </message>
    <message>
        <source>Файл %0 не существует</source>
        <translation>The file %0 does not exist</translation>
    </message>
    <message>
        <source>Скрипт Python</source>
        <translation>Python script</translation>
    </message>
    <message>
        <source>Скрипт %1 завершился с ошибкой</source>
        <translation>The script %1 failed</translation>
    </message>
    <message>
        <source>Открыть рабочее пространство последнего сеанса?</source>
        <translation>Open the workspace of the last session?</translation>
    </message>
    <message>
        <source>Рабочий набор сеанса не сохранён в &apos;%1&apos;: %2</source>
        <translation>The session workspace was not saved into &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>SQL-запрос...</source>
        <translation>SQL Query...</translation>
    </message>
    <message>
        <source>Запрос SQL к открытым таблицам</source>
        <translation>SQL query over the open tables</translation>
    </message>
    <message>
        <source>Настройки...</source>
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>Настройки программы по разделам и клавиши команд</source>
        <translation>The program&apos;s settings by theme and the commands&apos; keys</translation>
    </message>
    <message>
        <source>Модули...</source>
        <translation>Plug-ins...</translation>
    </message>
    <message>
        <source>Найденные модули, их состояние и ошибки загрузки; отключение модуля до следующего запуска</source>
        <translation>The plug-ins found, their state and load errors; switching a plug-in off until the next start</translation>
    </message>
    <message>
        <source>Журнал...</source>
        <translation>Log...</translation>
    </message>
    <message>
        <source>Записи журнала этого сеанса работы</source>
        <translation>The log records of this session</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Справка по активному окну, иначе список команд с их клавишами</source>
        <translation>Help on the active window, else the list of commands with their keys</translation>
    </message>
</context>
<context>
    <name>MainWindowImpl</name>
    <message>
        <source>Файл &apos;%1&apos;:</source>
        <translation>File &apos;%1&apos;:</translation>
    </message>
    <message>
        <source>Открытие файла</source>
        <translation>Opening a file</translation>
    </message>
    <message>
        <source>Некоторые из заданных файлов не были открыты</source>
        <translation>Some of the given files were not opened</translation>
    </message>
    <message>
        <source>Файл не открыт</source>
        <translation>File not opened</translation>
    </message>
    <message>
        <source>Файл не найден %1</source>
        <translation>File not found %1</translation>
    </message>
    <message>
        <source>Неизвестный тип файла &apos;%1&apos;</source>
        <translation>Unknown file type &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Отмена открытия файла</source>
        <translation>Opening of the file cancelled</translation>
    </message>
    <message>
        <source>Добавление объекта %0 (тип %1) прошло неудачно</source>
        <translation>Adding the object %0 (type %1) failed</translation>
    </message>
    <message>
        <source>Изменения в таблице %1 были восстановлены</source>
        <translation>The changes of the table %1 were recovered</translation>
    </message>
    <message>
        <source>Восстановление изменений</source>
        <translation>Recovery of changes</translation>
    </message>
    <message>
        <source>Создание файла транзакций</source>
        <translation>Creating the transaction file</translation>
    </message>
    <message>
        <source>При создании файла транзакций возникла следующая ошибка:&lt;br/&gt;&lt;br/&gt;%0&lt;br/&gt;Продолжить открытие этого файла в режиме только для чтения?</source>
        <translation>Creating the transaction file failed:&lt;br/&gt;&lt;br/&gt;%0&lt;br/&gt;Go on opening the file read-only?</translation>
    </message>
    <message>
        <source>Не определен провайдер</source>
        <translation>No provider defined</translation>
    </message>
    <message>
        <source>Ошибка при открытии базы данных</source>
        <translation>Error opening the database</translation>
    </message>
    <message>
        <source>Выберите источник данных</source>
        <translation>Choose a data source</translation>
    </message>
    <message>
        <source>Открытые данные</source>
        <translation>Open data</translation>
    </message>
    <message>
        <source>С данной сессией связаны открытые объекты.</source>
        <translation>Open objects belong to this session.</translation>
    </message>
    <message>
        <source>Закрыть их?</source>
        <translation>Close them?</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Открыть полученный файл &apos;%1&apos;?</source>
        <translation>Open the written file &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Открыть полученные файлы?</source>
        <translation>Open the written files?</translation>
    </message>
    <message>
        <source>Имя источника</source>
        <translation>Source name</translation>
    </message>
    <message>
        <source>Выберите таблицу</source>
        <translation>Choose a table</translation>
    </message>
    <message>
        <source>Выберите таблицы</source>
        <translation>Choose tables</translation>
    </message>
    <message>
        <source>Открыть в окне с заданным номером %0</source>
        <translation>Open in the window number %0</translation>
    </message>
    <message>
        <source>Координатная система не определена</source>
        <translation>The coordinate system is not defined</translation>
    </message>
    <message>
        <source>Выбор слоя для карты</source>
        <translation>Choose a layer for the map</translation>
    </message>
    <message>
        <source>Построение пирамиды</source>
        <translation>Building a pyramid</translation>
    </message>
    <message>
        <source>Работа с большими изображениями может быть медленной.</source>
        <translation>Working with large images can be slow.</translation>
    </message>
    <message>
        <source>Преобразовать изображение в растровую пирамиду для ускорения работы?</source>
        <translation>Convert the image into a raster pyramid to work faster?</translation>
    </message>
    <message>
        <source>Ошибка экспорта в пирамиду</source>
        <translation>Error exporting into a pyramid</translation>
    </message>
    <message>
        <source>Ошибка открытия данных</source>
        <translation>Error opening data</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Сохранение рабочего набора</source>
        <translation>Saving the workspace</translation>
    </message>
    <message>
        <source>Открытие рабочего набора</source>
        <translation>Opening a workspace</translation>
    </message>
    <message>
        <source>Открытие шаблона отчета</source>
        <translation>Opening a report template</translation>
    </message>
    <message>
        <source>Файлы шаблонов</source>
        <translation>Template files</translation>
    </message>
    <message>
        <source>SQL-запрос</source>
        <translation>SQL Query</translation>
    </message>
    <message>
        <source>SQL недоступен: ядро запросов не запущено</source>
        <translation>SQL is not available: the query engine is not started</translation>
    </message>
</context>
<context>
    <name>NorviaApplication</name>
    <message>
        <source>%0&lt;br&gt;&lt;b&gt;Удалите файл настроек&lt;/b&gt;</source>
        <translation>%0&lt;br&gt;&lt;b&gt;Delete the settings file&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Ошибка сериализации</source>
        <translation>Serialization error</translation>
    </message>
</context>
<context>
    <name>OpenDataSourceDialog</name>
    <message>
        <source>Открытие данных</source>
        <translation>Opening data</translation>
    </message>
    <message>
        <source>Данные</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Открыть в новом окне</source>
        <translation>Open in a new window</translation>
    </message>
    <message>
        <source>Добавить в активное окно</source>
        <translation>Add to the active window</translation>
    </message>
    <message>
        <source>Применить для всех</source>
        <translation>Apply to all</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Использовать настройки предыдущей версии?</source>
        <translation>Use the settings of the previous version?</translation>
    </message>
    <message>
        <source>Копирование настроек</source>
        <translation>Copying the settings</translation>
    </message>
    <message>
        <source>SQL недоступен: %1</source>
        <translation>SQL is not available: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Размер файла &apos;%1&apos;.</source>
        <translation>File size &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Размер изображения %1 x %2 пикселей.</source>
        <translation>Image size %1 x %2 pixels.</translation>
    </message>
    <message>
        <source>%1.
%2</source>
        <translation>%1.
%2</translation>
    </message>
    <message>
        <source>Ошибка при открытии исходного файла</source>
        <translation>Error opening the source file</translation>
    </message>
    <message>
        <source>Ошибка при повороте исходного растра</source>
        <translation>Error rotating the source raster</translation>
    </message>
    <message>
        <source>Ошибка при создании тайлов</source>
        <translation>Error making the tiles</translation>
    </message>
    <message>
        <source>Ошибка при создании пирамиды</source>
        <translation>Error building the pyramid</translation>
    </message>
    <message>
        <source>Рабочий набор</source>
        <translation>Workspace</translation>
    </message>
    <message>
        <source>Ошибки при загрузке рабочего набора</source>
        <translation>Errors while loading the workspace</translation>
    </message>
    <message>
        <source>Файлы рабочего набора</source>
        <translation>Workspace files</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не найден. Укажите его местоположение</source>
        <translation>The file &apos;%1&apos; was not found. Give its location</translation>
    </message>
    <message>
        <source>Невозможно открыть рабочий набор из-за отсутствующих файлов.</source>
        <translation>The workspace cannot be opened: files are missing.</translation>
    </message>
    <message>
        <source>Определение JSON не читается: %1</source>
        <translation>The JSON definition cannot be read: %1</translation>
    </message>
    <message>
        <source>В файле рабочего набора недостаточно информации для открытия источника данных</source>
        <translation>The workspace file does not hold enough information to open the data source</translation>
    </message>
    <message>
        <source>Открытие данных</source>
        <translation>Opening data</translation>
    </message>
    <message>
        <source>Открытие %1</source>
        <translation>Opening %1</translation>
    </message>
    <message>
        <source>Отсутствует провайдер данных</source>
        <translation>No data provider</translation>
    </message>
    <message>
        <source>Файл %1 не содержит растра</source>
        <translation>The file %1 holds no raster</translation>
    </message>
    <message>
        <source>Регистрация растра</source>
        <translation>Raster registration</translation>
    </message>
    <message>
        <source>TAB файл успешно создан %0</source>
        <translation>TAB file created %0</translation>
    </message>
    <message>
        <source>Выберите растр</source>
        <translation>Choose a raster</translation>
    </message>
    <message>
        <source>Построение пирамиды</source>
        <translation>Building a pyramid</translation>
    </message>
    <message>
        <source>Неизвестный диалект SQL &apos;%1&apos;</source>
        <translation>Unknown SQL dialect &apos;%1&apos;</translation>
    </message>
    <message>
        <source>SQL недоступен: ядро запросов не запущено</source>
        <translation>SQL is not available: the query engine is not started</translation>
    </message>
</context>
<context>
    <name>norvia::EditCommands</name>
    <message>
        <source>Изменяемый слой</source>
        <translation>Editable layer</translation>
    </message>
    <message>
        <source>Сделать слой, выбранный в управлении слоями, изменяемым или закончить его изменение</source>
        <translation>Make the layer chosen in the layer control editable, or end its editing</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Отмена последнего изменения таблицы</source>
        <translation>Undo the last change of the table</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Повтор отменённого изменения таблицы</source>
        <translation>Redo the undone change of the table</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Сохранить таблицы...</source>
        <translation>Save tables...</translation>
    </message>
    <message>
        <source>Сохранение изменённых таблиц</source>
        <translation>Save the changed tables</translation>
    </message>
    <message>
        <source>Отменить изменения таблиц...</source>
        <translation>Revert table changes...</translation>
    </message>
    <message>
        <source>Отказ от несохранённых изменений таблиц</source>
        <translation>Drop the unsaved changes of tables</translation>
    </message>
    <message>
        <source>Выберите слой в окне управления слоями</source>
        <translation>Choose a layer in the layer control</translation>
    </message>
    <message>
        <source>Слой %1 нельзя изменять: его таблица открыта только для чтения</source>
        <translation>The layer %1 cannot be edited: its table is open read-only</translation>
    </message>
    <message>
        <source>Сохранить таблицы</source>
        <translation>Save tables</translation>
    </message>
    <message>
        <source>Выберите таблицы для сохранения</source>
        <translation>Choose the tables to save</translation>
    </message>
    <message>
        <source>Отмена изменений</source>
        <translation>Revert changes</translation>
    </message>
    <message>
        <source>Отменить все несохранённые изменения в таблицах?
%1</source>
        <translation>Drop every unsaved change of the tables?
%1</translation>
    </message>
    <message>
        <source>Свойства объекта...</source>
        <translation>Object Properties...</translation>
    </message>
    <message>
        <source>Геометрия и стиль выбранного объекта</source>
        <translation>Geometry and style of the selected object</translation>
    </message>
    <message>
        <source>Свойства объекта по двойному щелчку</source>
        <translation>Object Properties on Double Click</translation>
    </message>
    <message>
        <source>Двойной щелчок по объекту инструментом выбора открывает его свойства</source>
        <translation>A double click on an object with the Select tool opens its properties</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Копирование выбранных объектов с их стилем и атрибутами в буфер обмена</source>
        <translation>Copy the selected objects with their style and attributes to the clipboard</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Перенос выбранных объектов изменяемого слоя в буфер обмена</source>
        <translation>Move the selected objects of the editable layer to the clipboard</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Вставка объектов из буфера обмена (или текста WKT) в изменяемый слой</source>
        <translation>Paste objects from the clipboard (or WKT text) into the editable layer</translation>
    </message>
    <message>
        <source>Вставка</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>В буфере обмена нет объектов</source>
        <translation>The clipboard holds no objects</translation>
    </message>
    <message>
        <source>В слое %1 нет полей: %2</source>
        <translation>Layer %1 has no fields: %2</translation>
    </message>
    <message>
        <source>Удаление выбранных объектов изменяемого слоя или узла, выбранного на объекте</source>
        <translation>Delete the selected objects of the editable layer, or the node picked on an object</translation>
    </message>
    <message>
        <source>Вставить атрибуты</source>
        <translation>Paste Attributes</translation>
    </message>
    <message>
        <source>Значения первого объекта из буфера обмена в одноимённые поля выбранных объектов</source>
        <translation>The values of the first object on the clipboard into the fields of the same name of the selected objects</translation>
    </message>
    <message>
        <source>Добавить строку</source>
        <translation>Insert Row</translation>
    </message>
    <message>
        <source>Добавление пустой строки в таблицу окна списка</source>
        <translation>Append an empty row to the browser window&apos;s table</translation>
    </message>
    <message>
        <source>Удалить строки</source>
        <translation>Remove Rows</translation>
    </message>
    <message>
        <source>Удаление выбранных строк окна списка</source>
        <translation>Delete the selected rows of the browser window</translation>
    </message>
    <message>
        <source>Вставка атрибутов</source>
        <translation>Paste attributes</translation>
    </message>
    <message>
        <source>В буфере обмена нет объектов с атрибутами</source>
        <translation>The clipboard holds no objects with attributes</translation>
    </message>
</context>
<context>
    <name>norvia::ExportDBAction</name>
    <message>
        <source>Экспорт в БД...</source>
        <translation>Export to DB...</translation>
    </message>
    <message>
        <source>Сохранение копии таблицы в базу данных</source>
        <translation>Save a copy of the table into a database</translation>
    </message>
</context>
<context>
    <name>norvia::ExportDBDialog</name>
    <message>
        <source>Имя файла</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>При экспорте в другую схему БД oracle создание пространственного индекса не поддерживается. Текущая схема %1</source>
        <translation>A spatial index is not made when exporting into another Oracle schema. Current schema %1</translation>
    </message>
    <message>
        <source>Не выбраны исходная таблица или целевая база данных</source>
        <translation>No source table or target database chosen</translation>
    </message>
    <message>
        <source>Таблица &apos;%1&apos; не выдала записей для экспорта</source>
        <translation>The table &apos;%1&apos; gave no records to export</translation>
    </message>
    <message>
        <source>Загрузка данных</source>
        <translation>Loading data</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Процесс загрузки прерван пользователем.</source>
        <translation>Loading stopped by the user.</translation>
    </message>
    <message>
        <source>Загрузка произведена с ошибками. Вставлено %1 записей. </source>
        <translation>Loaded with errors. %1 records inserted. </translation>
    </message>
    <message>
        <source>Подробнее см. файл &apos;%2&apos;</source>
        <translation>See the file &apos;%2&apos; for details</translation>
    </message>
    <message>
        <source>Процесс загрузки завершен. Вставлено %1 записей.</source>
        <translation>Loading finished. %1 records inserted.</translation>
    </message>
    <message>
        <source>Поиск подходящего значения</source>
        <translation>Looking for a matching value</translation>
    </message>
    <message>
        <source>Значение EPSG не найдено</source>
        <translation>No EPSG code found</translation>
    </message>
</context>
<context>
    <name>norvia::GeometryCommands</name>
    <message>
        <source>Буферная зона...</source>
        <translation>Buffer...</translation>
    </message>
    <message>
        <source>Буферные зоны выбранных объектов изменяемого слоя как новые объекты с их атрибутами</source>
        <translation>Buffers of the selected objects of the editable layer as new objects with their attributes</translation>
    </message>
    <message>
        <source>Назначить цель</source>
        <translation>Set Target</translation>
    </message>
    <message>
        <source>Выбранные объекты изменяемого слоя становятся целью операций стирания</source>
        <translation>The selected objects of the editable layer become the target of erase operations</translation>
    </message>
    <message>
        <source>Снять цель</source>
        <translation>Clear Target</translation>
    </message>
    <message>
        <source>Объекты перестают быть целью</source>
        <translation>The objects stop being the target</translation>
    </message>
    <message>
        <source>Стереть внутри</source>
        <translation>Erase Inside</translation>
    </message>
    <message>
        <source>Удаление из цели частей, лежащих внутри выбранных объектов</source>
        <translation>Remove the parts of the target that lie inside the selected objects</translation>
    </message>
    <message>
        <source>Стереть снаружи</source>
        <translation>Erase Outside</translation>
    </message>
    <message>
        <source>Удаление из цели частей, лежащих вне выбранных объектов</source>
        <translation>Remove the parts of the target that lie outside the selected objects</translation>
    </message>
    <message>
        <source>Операция над объектами</source>
        <translation>Object operation</translation>
    </message>
    <message>
        <source>Объект %1: %2</source>
        <translation>Object %1: %2</translation>
    </message>
    <message>
        <source>Объект %1: буферная зона пуста</source>
        <translation>Object %1: the buffer is empty</translation>
    </message>
    <message>
        <source>Буферная зона</source>
        <translation>Buffer</translation>
    </message>
    <message>
        <source>Расстояние:</source>
        <translation>Distance:</translation>
    </message>
    <message>
        <source>Отрезков на четверть окружности:</source>
        <translation>Segments per quarter circle:</translation>
    </message>
    <message>
        <source>объект без плоской формы</source>
        <translation>an object without a plain form</translation>
    </message>
    <message>
        <source>объединение режущих объектов не построено</source>
        <translation>the union of the cutting objects could not be built</translation>
    </message>
    <message>
        <source>стирание не выполнено</source>
        <translation>the erase failed</translation>
    </message>
    <message>
        <source>Цель не назначена в изменяемом слое</source>
        <translation>No target is set in the editable layer</translation>
    </message>
    <message>
        <source>Выберите объекты, которыми стирается цель</source>
        <translation>Select the objects that erase the target</translation>
    </message>
    <message>
        <source>Объект %1: после стирания от него ничего не остаётся</source>
        <translation>Object %1: nothing of it is left after the erase</translation>
    </message>
    <message>
        <source>Упростить...</source>
        <translation>Simplify...</translation>
    </message>
    <message>
        <source>Упрощение выбранных объектов изменяемого слоя с допуском (алгоритм Дугласа-Пекера)</source>
        <translation>Simplify the selected objects of the editable layer to a tolerance (Douglas-Peucker)</translation>
    </message>
    <message>
        <source>Упрощение</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>Допуск:</source>
        <translation>Tolerance:</translation>
    </message>
    <message>
        <source>Исправить самопересечения</source>
        <translation>Remove Self-Intersections</translation>
    </message>
    <message>
        <source>Правильная геометрия той же площади вместо выбранных объектов с самопересечениями</source>
        <translation>A valid geometry of the same area in place of the selected self-intersecting objects</translation>
    </message>
    <message>
        <source>Преобразовать в полигоны</source>
        <translation>Convert To Polygons</translation>
    </message>
    <message>
        <source>Замкнутые линии выбранных объектов становятся полигонами</source>
        <translation>The closed lines of the selected objects become polygons</translation>
    </message>
    <message>
        <source>Преобразовать в полилинии</source>
        <translation>Convert To Polylines</translation>
    </message>
    <message>
        <source>Границы выбранных полигонов становятся линиями</source>
        <translation>The borders of the selected polygons become lines</translation>
    </message>
    <message>
        <source>операция не выполнена</source>
        <translation>the operation failed</translation>
    </message>
    <message>
        <source>Объект %1: линия не замкнута, полигона не получается</source>
        <translation>Object %1: the line is not closed, no polygon results</translation>
    </message>
    <message>
        <source>Объект %1: от него ничего не остаётся</source>
        <translation>Object %1: nothing of it is left</translation>
    </message>
    <message>
        <source>Разрезать цель</source>
        <translation>Split target</translation>
    </message>
    <message>
        <source>Разрезание цели выбранными областями: каждая часть - новый объект с атрибутами цели</source>
        <translation>Split the target by the selected areas: each piece becomes a new object with the target&apos;s attributes</translation>
    </message>
    <message>
        <source>Разрезать цель линиями</source>
        <translation>Split target by lines</translation>
    </message>
    <message>
        <source>Разрезание цели выбранными линиями: каждая часть - новый объект с атрибутами цели</source>
        <translation>Split the target by the selected lines: each piece becomes a new object with the target&apos;s attributes</translation>
    </message>
    <message>
        <source>Генерализовать...</source>
        <translation>Generalize...</translation>
    </message>
    <message>
        <source>Упрощение выбранных объектов с допуском; общие границы остаются общими</source>
        <translation>Simplify the selected objects to a tolerance; shared borders stay shared</translation>
    </message>
    <message>
        <source>Генерализация</source>
        <translation>Generalization</translation>
    </message>
    <message>
        <source>Удалить мелкие части...</source>
        <translation>Remove small parts...</translation>
    </message>
    <message>
        <source>Удаление частей и дыр выбранных областей, площадь которых меньше заданной</source>
        <translation>Remove the parts and holes of the selected areas that are smaller than an area</translation>
    </message>
    <message>
        <source>Удаление мелких частей</source>
        <translation>Removing small parts</translation>
    </message>
    <message>
        <source>Наименьшая площадь:</source>
        <translation>Smallest area:</translation>
    </message>
    <message>
        <source>Узлы в пересечениях</source>
        <translation>Nodes at intersections</translation>
    </message>
    <message>
        <source>Добавление узлов во всех точках пересечения выбранных объектов</source>
        <translation>Add a node wherever the selected objects cross</translation>
    </message>
    <message>
        <source>Притянуть узлы...</source>
        <translation>Snap nodes...</translation>
    </message>
    <message>
        <source>Перенос узлов выбранных объектов на узлы и стороны других объектов изменяемого слоя в пределах допуска</source>
        <translation>Move the selected objects&apos; nodes onto the nodes and sides of the editable layer&apos;s other objects within a tolerance</translation>
    </message>
    <message>
        <source>Притянуть узлы</source>
        <translation>Snap nodes</translation>
    </message>
    <message>
        <source>Сдвинуть...</source>
        <translation>Offset...</translation>
    </message>
    <message>
        <source>Сдвиг выбранных объектов на расстояние по азимуту</source>
        <translation>Move the selected objects by a distance along an azimuth</translation>
    </message>
    <message>
        <source>Сдвиг</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Азимут:</source>
        <translation>Azimuth:</translation>
    </message>
    <message>
        <source>Повернуть...</source>
        <translation>Rotate...</translation>
    </message>
    <message>
        <source>Поворот выбранных объектов на угол (против часовой стрелки) вокруг их центроидов</source>
        <translation>Rotate the selected objects by an angle (counter-clockwise) about their centroids</translation>
    </message>
    <message>
        <source>Поворот</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>Угол:</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>Общие узлы</source>
        <translation>Shared nodes</translation>
    </message>
    <message>
        <source>Перемещаемый узел ведёт за собой совпадающие узлы других объектов изменяемого слоя</source>
        <translation>A moved node takes the coinciding nodes of the editable layer&apos;s other objects along</translation>
    </message>
    <message>
        <source>Стирание</source>
        <translation>Erasing</translation>
    </message>
    <message>
        <source>разрезание не выполнено</source>
        <translation>the split failed</translation>
    </message>
    <message>
        <source>Выберите объекты, которыми разрезается цель</source>
        <translation>Select the objects that split the target</translation>
    </message>
    <message>
        <source>Разрезание</source>
        <translation>Splitting</translation>
    </message>
    <message>
        <source>Объект %1: режущие объекты не делят его на части</source>
        <translation>Object %1: the cutting objects do not split it</translation>
    </message>
    <message>
        <source>Преобразование</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>генерализация не выполнена</source>
        <translation>the generalization failed</translation>
    </message>
    <message>
        <source>Объект %1: при таком допуске от него ничего не остаётся</source>
        <translation>Object %1: nothing of it is left at this tolerance</translation>
    </message>
    <message>
        <source>Объект %1: сдвиг не выполнен</source>
        <translation>Object %1: the offset failed</translation>
    </message>
    <message>
        <source>Объект %1: поворот не выполнен</source>
        <translation>Object %1: the rotation failed</translation>
    </message>
    <message>
        <source>Объект %1: узлы не добавлены</source>
        <translation>Object %1: no nodes were added</translation>
    </message>
    <message>
        <source>притягивание не выполнено</source>
        <translation>the snap failed</translation>
    </message>
    <message>
        <source>после притягивания граница пересекает саму себя</source>
        <translation>after the snap the border crosses itself</translation>
    </message>
    <message>
        <source>Объект %1: притягивание не выполнено</source>
        <translation>Object %1: the snap failed</translation>
    </message>
</context>
<context>
    <name>norvia::MainJsonOpener</name>
    <message>
        <source>Выберите способ открытия</source>
        <translation>Choose how to open</translation>
    </message>
    <message>
        <source>Выберите объект</source>
        <translation>Choose an object</translation>
    </message>
    <message>
        <source>Повторное открытие данных</source>
        <translation>Data opened again</translation>
    </message>
    <message>
        <source>Объекты данных из &apos;%0&apos; уже открыты</source>
        <translation>Data objects of &apos;%0&apos; are already open</translation>
    </message>
</context>
<context>
    <name>norvia::RefreshDbTablesAction</name>
    <message>
        <source>Обновить таблицу БД</source>
        <translation>Refresh the database table</translation>
    </message>
    <message>
        <source>Повторная загрузка данных таблицы из базы данных</source>
        <translation>Reload the table&apos;s data from the database</translation>
    </message>
    <message>
        <source>Выберите таблицы</source>
        <translation>Choose tables</translation>
    </message>
    <message>
        <source>Обновление таблицы %1</source>
        <translation>Refreshing the table %1</translation>
    </message>
    <message>
        <source>Обновление таблицы</source>
        <translation>Refreshing the table</translation>
    </message>
    <message>
        <source>Таблица %1 имеет изменения.</source>
        <translation>The table %1 has changes.</translation>
    </message>
    <message>
        <source>Отменить их?</source>
        <translation>Discard them?</translation>
    </message>
</context>
<context>
    <name>norvia::ReportCommands</name>
    <message>
        <source>Элементы</source>
        <translation>Items</translation>
    </message>
    <message>
        <source>Порядок</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Выравнивание</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>Направляющие и сетка</source>
        <translation>Guidelines and Grid</translation>
    </message>
    <message>
        <source>Страницы</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Легенда</source>
        <translation>Legend</translation>
    </message>
</context>
<context>
    <name>norvia::RetileDialog</name>
    <message>
        <source>Количество уровней пирамиды:</source>
        <translation>Number of pyramid levels:</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Прогресс:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>Подробнее</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Размеры тайла:</source>
        <translation>Tile size:</translation>
    </message>
    <message>
        <source>Выходной формат файла:</source>
        <translation>Output file format:</translation>
    </message>
    <message>
        <source>Не могу удалить файл &apos;%1&apos;</source>
        <translation>Cannot delete the file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Файлы GeoTiff (%2)</source>
        <translation>GeoTiff files (%2)</translation>
    </message>
    <message>
        <source>Файлы GeoPackage (%2)</source>
        <translation>GeoPackage files (%2)</translation>
    </message>
    <message>
        <source>Выходной файл</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>Выходной файл &apos;%1&apos; совпадает с исходным. Выберите другой файл.</source>
        <translation>The output file &apos;%1&apos; is the source file. Choose another file.</translation>
    </message>
    <message>
        <source>Прервать процесс?</source>
        <translation>Stop the process?</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>norvia::RetileGpkg</name>
    <message>
        <source>КС не определена. Пробуем посмотреть файл TAB</source>
        <translation>No coordinate system. Trying the TAB file</translation>
    </message>
    <message>
        <source>Не могу установить точки привязки.
%1</source>
        <translation>Cannot set the control points.
%1</translation>
    </message>
    <message>
        <source>Не могу установить координатную систему.
%1</source>
        <translation>Cannot set the coordinate system.
%1</translation>
    </message>
    <message>
        <source>Формирование тайлов с поворотом</source>
        <translation>Making rotated tiles</translation>
    </message>
    <message>
        <source>Формирование тайлов</source>
        <translation>Making tiles</translation>
    </message>
    <message>
        <source>Построение пирамиды</source>
        <translation>Building a pyramid</translation>
    </message>
</context>
<context>
    <name>norvia::TableCommands</name>
    <message>
        <source>Обновить колонку...</source>
        <translation>Update column...</translation>
    </message>
    <message>
        <source>Значение или другая колонка во все или в выбранные строки колонки таблицы окна списка</source>
        <translation>Set a column of the browser&apos;s table, in all or the selected rows, to a value or another column</translation>
    </message>
    <message>
        <source>Создать точки...</source>
        <translation>Create points...</translation>
    </message>
    <message>
        <source>Точечный объект каждой строки по двум числовым колонкам координат</source>
        <translation>A point object for each row from two numeric coordinate columns</translation>
    </message>
    <message>
        <source>В таблице нет колонки %1</source>
        <translation>The table has no column %1</translation>
    </message>
    <message>
        <source>Строка %1: значение «%2» не подходит для колонки %3</source>
        <translation>Row %1: the value “%2” does not fit the column %3</translation>
    </message>
    <message>
        <source>Таблица %1 не содержит геометрии</source>
        <translation>The table %1 holds no geometry</translation>
    </message>
    <message>
        <source>Таблица %1 не может хранить точки</source>
        <translation>The table %1 cannot hold points</translation>
    </message>
    <message>
        <source>Обновить колонку</source>
        <translation>Update column</translation>
    </message>
    <message>
        <source>Колонка:</source>
        <translation>Column:</translation>
    </message>
    <message>
        <source>Все строки</source>
        <translation>All rows</translation>
    </message>
    <message>
        <source>Выбранные строки (%1)</source>
        <translation>Selected rows (%1)</translation>
    </message>
    <message>
        <source>Значение:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Из колонки:</source>
        <translation>From column:</translation>
    </message>
    <message>
        <source>Создать точки</source>
        <translation>Create points</translation>
    </message>
    <message>
        <source>В таблице %1 нет двух числовых колонок координат</source>
        <translation>The table %1 has no two numeric coordinate columns</translation>
    </message>
    <message>
        <source>Колонка X:</source>
        <translation>X column:</translation>
    </message>
    <message>
        <source>Колонка Y:</source>
        <translation>Y column:</translation>
    </message>
    <message>
        <source>Система координат:</source>
        <translation>Coordinate system:</translation>
    </message>
    <message>
        <source>Создано точек: %1, пропущено строк: %2</source>
        <translation>Points created: %1, rows skipped: %2</translation>
    </message>
</context>
<context>
    <name>norvia::WindowCommands</name>
    <message>
        <source>Экспорт в рисунок...</source>
        <translation>Export to picture...</translation>
    </message>
    <message>
        <source>Сохранение активного окна карты или отчёта в рисунок</source>
        <translation>Saves the active map or report window as a picture</translation>
    </message>
    <message>
        <source>Экспорт в GeoPDF...</source>
        <translation>Export to GeoPDF...</translation>
    </message>
    <message>
        <source>Сохранение активного окна карты в PDF с привязкой</source>
        <translation>Saves the active map window as a georeferenced PDF</translation>
    </message>
    <message>
        <source>Печать...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>Печать активного отчёта</source>
        <translation>Prints the active report</translation>
    </message>
    <message>
        <source>Предварительный просмотр...</source>
        <translation>Print preview...</translation>
    </message>
    <message>
        <source>Просмотр активного отчёта перед печатью</source>
        <translation>Shows the active report before printing</translation>
    </message>
    <message>
        <source>Экспорт окна</source>
        <translation>Export the window</translation>
    </message>
    <message>
        <source>Разрешение рисунка</source>
        <translation>Picture resolution</translation>
    </message>
    <message>
        <source>Точек на дюйм:</source>
        <translation>Dots per inch:</translation>
    </message>
    <message>
        <source>Экспорт в GeoPDF</source>
        <translation>Export to GeoPDF</translation>
    </message>
    <message>
        <source>Файлы PDF (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>Печать</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Предварительный просмотр</source>
        <translation>Print preview</translation>
    </message>
</context>
</TS>
