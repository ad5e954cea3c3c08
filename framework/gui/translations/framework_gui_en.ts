<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ActionText</name>
    <message>
        <source>Открыть пирамиду...</source>
        <translation>Open Tile Pyramid...</translation>
    </message>
    <message>
        <source>Открытие каталога тайловой пирамиды</source>
        <translation>Open a folder of a tiled raster pyramid</translation>
    </message>
</context>
<context>
    <name>ModifiedTablesDialog</name>
    <message>
        <source>Несохраненные изменения</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>Сохранить изменения в таблицах?
%1</source>
        <translation>Save the changes of the tables?
%1</translation>
    </message>
    <message>
        <source>Таблица %1 не сохранена</source>
        <translation>The table %1 was not saved</translation>
    </message>
</context>
<context>
    <name>Panels</name>
    <message>
        <source>Параметры инструмента</source>
        <translation>Tool Options</translation>
    </message>
    <message>
        <source>Узлы таблицы</source>
        <translation>Table Nodes</translation>
    </message>
    <message>
        <source>Консоль</source>
        <translation>Console</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Свойства карты</source>
        <translation>Map Properties</translation>
    </message>
    <message>
        <source>Изменить систему координат</source>
        <translation>Change Coordinate System</translation>
    </message>
    <message>
        <source>Очистить косметический слой</source>
        <translation>Clear Cosmetic Layer</translation>
    </message>
    <message>
        <source>Сгруппировать</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Метаданные TAB-файла</source>
        <translation>TAB File Metadata</translation>
    </message>
    <message>
        <source>Показать слой целиком</source>
        <translation>Show Entire Layer</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Разгруппировать</source>
        <translation>Ungroup</translation>
    </message>
    <message>
        <source>Добавить группу</source>
        <translation>Add Group</translation>
    </message>
    <message>
        <source>Группа</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Копировать окно</source>
        <translation>Duplicate Window</translation>
    </message>
    <message>
        <source>Свойства слоя</source>
        <translation>Layer Properties</translation>
    </message>
    <message>
        <source>Показать таблицу</source>
        <translation>Show Table</translation>
    </message>
    <message>
        <source>Структура таблицы</source>
        <translation>Table Structure</translation>
    </message>
    <message>
        <source>Тематическая карта</source>
        <translation>Thematic Map</translation>
    </message>
    <message>
        <source>Закрыть карту</source>
        <translation>Close Map</translation>
    </message>
    <message>
        <source>Выбрать все объекты слоя</source>
        <translation>Select All Objects of the Layer</translation>
    </message>
    <message>
        <source>Управление слоями</source>
        <translation>Layer Control</translation>
    </message>
    <message>
        <source>Поиск окна</source>
        <translation>Find Window</translation>
    </message>
    <message>
        <source>Окна</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>В файле %1 нет метаданных</source>
        <translation>The file %1 holds no metadata</translation>
    </message>
    <message>
        <source>Метаданные файла %1</source>
        <translation>Metadata of the file %1</translation>
    </message>
    <message>
        <source>Поднять</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Опустить</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Удалить тематическую карту</source>
        <translation>Remove Thematic Map</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Объект не содержит геометрии и не может быть показан на карте</source>
        <translation>The object holds no geometry and cannot be shown on a map</translation>
    </message>
    <message>
        <source>Объект %1 не содержит геометрии и не может быть показан на карте</source>
        <translation>The object %1 holds no geometry and cannot be shown on a map</translation>
    </message>
    <message>
        <source>Все поддерживаемые (%1)</source>
        <translation>All supported (%1)</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Тип &apos;%1&apos; не зарегистрирован: его расширение не загружено</source>
        <translation>The type &apos;%1&apos; is not registered: its extension is not loaded</translation>
    </message>
    <message>
        <source>Тип &apos;%1&apos; не является геометрией</source>
        <translation>The type &apos;%1&apos; is not a geometry</translation>
    </message>
    <message>
        <source>Значение типа &apos;%1&apos; не читается: %2</source>
        <translation>A value of type &apos;%1&apos; cannot be read: %2</translation>
    </message>
    <message>
        <source>Элемент &apos;%1&apos; не преобразуется: его расширение не загружено</source>
        <translation>The element &apos;%1&apos; cannot be converted: its extension is not loaded</translation>
    </message>
    <message>
        <source>Стиль вида &apos;%1&apos; не читается из рабочего набора</source>
        <translation>The style of kind &apos;%1&apos; cannot be read from the workspace</translation>
    </message>
    <message>
        <source>Создание TAB файла для объекта %1 не поддерживается</source>
        <translation>Creating a TAB file for the object %1 is not supported</translation>
    </message>
    <message>
        <source>Несколько объектов данных (%1) уже открыты.</source>
        <translation>Several data objects (%1) are already open.</translation>
    </message>
    <message>
        <source>Рабочий набор загружен с ошибками</source>
        <translation>The workspace was loaded with errors</translation>
    </message>
    <message>
        <source>Дополнительные предупреждения при загрузке:
%1</source>
        <translation>Further warnings while loading:
%1</translation>
    </message>
    <message>
        <source>Таблицы запросов не открываются в этом окружении</source>
        <translation>Query tables do not open in this environment</translation>
    </message>
    <message>
        <source>Определения JSON не открываются в этом окружении</source>
        <translation>JSON definitions do not open in this environment</translation>
    </message>
</context>
<context>
    <name>RibbonId</name>
    <message>
        <source>Главная</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Список</source>
        <translation>List</translation>
    </message>
    <message>
        <source>Отчет</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Легенда</source>
        <translation>Legend</translation>
    </message>
    <message>
        <source>Панели</source>
        <translation>Panels</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Команды</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Запросы</source>
        <translation>Queries</translation>
    </message>
    <message>
        <source>Растр</source>
        <translation>Raster</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Инструменты</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Стиль</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Рисование</source>
        <translation>Drawing</translation>
    </message>
    <message>
        <source>Объекты</source>
        <translation>Objects</translation>
    </message>
    <message>
        <source>СУБД</source>
        <translation>DBMS</translation>
    </message>
    <message>
        <source>Окна</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Сервис</source>
        <translation>Service</translation>
    </message>
</context>
<context>
    <name>ScrollBarMenu</name>
    <message>
        <source>Прокрутить сюда</source>
        <translation>Scroll here</translation>
    </message>
    <message>
        <source>В начало</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>К левому краю</source>
        <translation>Left edge</translation>
    </message>
    <message>
        <source>В конец</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>К правому краю</source>
        <translation>Right edge</translation>
    </message>
    <message>
        <source>На страницу вверх</source>
        <translation>Page up</translation>
    </message>
    <message>
        <source>На страницу влево</source>
        <translation>Page left</translation>
    </message>
    <message>
        <source>На страницу вниз</source>
        <translation>Page down</translation>
    </message>
    <message>
        <source>На страницу вправо</source>
        <translation>Page right</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Scroll up</translation>
    </message>
    <message>
        <source>Влево</source>
        <translation>Scroll left</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Scroll down</translation>
    </message>
    <message>
        <source>Вправо</source>
        <translation>Scroll right</translation>
    </message>
</context>
<context>
    <name>ThematicBuilder</name>
    <message>
        <source>Выберите слой</source>
        <translation>Choose a layer</translation>
    </message>
    <message>
        <source>Чтение значений поля %1</source>
        <translation>Reading the values of the field %1</translation>
    </message>
    <message>
        <source>Тематическая карта</source>
        <translation>Thematic map</translation>
    </message>
    <message>
        <source>Выражение</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Значение каждого объекта слоя %1:</source>
        <translation>The value of each object of layer %1:</translation>
    </message>
    <message>
        <source>Выражение &quot;%1&quot; не вычисляется: %2</source>
        <translation>The expression &quot;%1&quot; cannot be evaluated: %2</translation>
    </message>
    <message>
        <source>Вычисление выражения %1</source>
        <translation>Evaluating the expression %1</translation>
    </message>
    <message>
        <source>Нет значений для тематической карты</source>
        <translation>No values for a thematic map</translation>
    </message>
</context>
<context>
    <name>WindowExport</name>
    <message>
        <source>В окне нет карты</source>
        <translation>The window has no map</translation>
    </message>
    <message>
        <source>Не удалось нарисовать карту</source>
        <translation>The map could not be drawn</translation>
    </message>
    <message>
        <source>Нет драйвера GDAL %1</source>
        <translation>GDAL has no driver %1</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не записан: %2</source>
        <translation>The file &apos;%1&apos; was not written: %2</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не записан</source>
        <translation>The file &apos;%1&apos; was not written</translation>
    </message>
    <message>
        <source>Рисунок PNG (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>Рисунок JPEG (*.jpg *.jpeg)</source>
        <translation>JPEG picture (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>Рисунок GeoTIFF (*.tif *.tiff)</source>
        <translation>GeoTIFF picture (*.tif *.tiff)</translation>
    </message>
    <message>
        <source>Неизвестный формат рисунка &apos;%1&apos;</source>
        <translation>Unknown picture format &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Неверное разрешение %1</source>
        <translation>Invalid resolution %1</translation>
    </message>
    <message>
        <source>Печать не началась</source>
        <translation>Printing did not start</translation>
    </message>
</context>
<context>
    <name>WorkspaceLabels</name>
    <message>
        <source>Оформление подписей &apos;%1&apos; не читается</source>
        <translation>Label appearance &apos;%1&apos; does not read</translation>
    </message>
</context>
<context>
    <name>WorkspaceStyles</name>
    <message>
        <source>Неизвестный вид тематической карты &apos;%1&apos;</source>
        <translation>Unknown thematic map kind &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Значение &apos;%1&apos; не читается как %2</source>
        <translation>The value &apos;%1&apos; does not read as %2</translation>
    </message>
    <message>
        <source>Параметр &apos;%1&apos; тематической карты не число: &apos;%2&apos;</source>
        <translation>Thematic map parameter &apos;%1&apos; is not a number: &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Граница &apos;%1&apos; тематической карты не число</source>
        <translation>Thematic map bound &apos;%1&apos; is not a number</translation>
    </message>
    <message>
        <source>У тематической карты &apos;%1&apos; нет её символа</source>
        <translation>Thematic map &apos;%1&apos; has no symbol</translation>
    </message>
    <message>
        <source>Символ тематической карты &apos;%1&apos; не точечный</source>
        <translation>The symbol of thematic map &apos;%1&apos; is not a point symbol</translation>
    </message>
</context>
<context>
    <name>norvia::gui::BoundingRectInformationWidget</name>
    <message>
        <source>Мин. X:</source>
        <translation>Min X:</translation>
    </message>
    <message>
        <source>Мин. Y:</source>
        <translation>Min Y:</translation>
    </message>
    <message>
        <source>Макс. X:</source>
        <translation>Max X:</translation>
    </message>
    <message>
        <source>Макс. Y:</source>
        <translation>Max Y:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::BoundingRectWidget</name>
    <message>
        <source>X мин.</source>
        <translation>X min.</translation>
    </message>
    <message>
        <source>X макс.</source>
        <translation>X max.</translation>
    </message>
    <message>
        <source>Y мин.</source>
        <translation>Y min.</translation>
    </message>
    <message>
        <source>Y макс.</source>
        <translation>Y max.</translation>
    </message>
</context>
<context>
    <name>norvia::gui::BoundsInformation</name>
    <message>
        <source>Границы</source>
        <translation>Bounds</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Centre</translation>
    </message>
</context>
<context>
    <name>norvia::gui::CertificateDialog</name>
    <message>
        <source>Сервер: %1:%2
Владелец: %3
Издатель: %4
Действителен с %5 по %6
SHA-256: %7</source>
        <translation>Server: %1:%2
Subject: %3
Issuer: %4
Valid from %5 to %6
SHA-256: %7</translation>
    </message>
    <message>
        <source>Сертификат сервера</source>
        <translation>Server certificate</translation>
    </message>
    <message>
        <source>Сертификат сервера %1 не прошёл проверку:
%2

%3

Доверять этому сертификату?</source>
        <translation>The certificate of server %1 failed verification:
%2

%3

Trust this certificate?</translation>
    </message>
</context>
<context>
    <name>norvia::gui::CharsetSelector</name>
    <message>
        <source>Кодировка:</source>
        <translation>Encoding:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ChooseCoordSystemDialog</name>
    <message>
        <source>Выбор системы координат</source>
        <translation>Choose a coordinate system</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ClassicToolBars</name>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Инструменты карты</source>
        <translation>Map tools</translation>
    </message>
    <message>
        <source>Рисование</source>
        <translation>Drawing</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ColorButton</name>
    <message>
        <source>Выбор цвета</source>
        <translation>Choose a colour</translation>
    </message>
</context>
<context>
    <name>norvia::gui::CreateFile</name>
    <message>
        <source>Новая таблица</source>
        <translation>New table</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не может быть создан</source>
        <translation>The file &apos;%1&apos; cannot be created</translation>
    </message>
</context>
<context>
    <name>norvia::gui::DataCatalogListView</name>
    <message>
        <source>Показать как список</source>
        <translation>Show as a list</translation>
    </message>
    <message>
        <source>Структура таблицы</source>
        <translation>Table structure</translation>
    </message>
    <message>
        <source>Показать на карте</source>
        <translation>Show on the map</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>norvia::gui::DataCatalogWidget</name>
    <message>
        <source>Открытые данные</source>
        <translation>Open data</translation>
    </message>
</context>
<context>
    <name>norvia::gui::DigitizeTools</name>
    <message>
        <source>Точка</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Добавление точечных объектов щелчком</source>
        <translation>Add point objects with a click</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Рисование отрезков: протяните от начала к концу</source>
        <translation>Draw lines: drag from the start to the end</translation>
    </message>
    <message>
        <source>Полилиния</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>Рисование полилиний: щелчками задайте узлы, двойным щелчком или Enter закончите.
BACKSPACE - удалить последний узел, ESCAPE - отменить.</source>
        <translation>Draw polylines: click the nodes, finish with a double click or Enter.
BACKSPACE - remove the last node, ESCAPE - cancel.</translation>
    </message>
    <message>
        <source>Полигон</source>
        <translation>Polygon</translation>
    </message>
    <message>
        <source>Рисование полигонов: щелчками задайте узлы, двойным щелчком или Enter закончите.
BACKSPACE - удалить последний узел, ESCAPE - отменить.</source>
        <translation>Draw polygons: click the nodes, finish with a double click or Enter.
BACKSPACE - remove the last node, ESCAPE - cancel.</translation>
    </message>
    <message>
        <source>Добавить узел</source>
        <translation>Add Node</translation>
    </message>
    <message>
        <source>Добавление узла щелчком по стороне выбранного объекта изменяемого слоя</source>
        <translation>Add a node by clicking a side of a selected object of the editable layer</translation>
    </message>
    <message>
        <source>Изменить форму</source>
        <translation>Reshape</translation>
    </message>
    <message>
        <source>Изменение формы выбранного объекта: нарисуйте линию, дважды пересекающую его границу;
граница между пересечениями заменяется линией (у линейного объекта - часть между ближайшими узлами)</source>
        <translation>Reshape the selected object: draw a line that crosses its border twice;
the border between the crossings is replaced by the line (of a line object, the part between the nearest nodes)</translation>
    </message>
</context>
<context>
    <name>norvia::gui::DrawingTools</name>
    <message>
        <source>Ширина: %1%2<byte value="xd"/>
Высота: %3%4</source>
        <translation>Width: %1%2</translation>
    </message>
</context>
<context>
    <name>norvia::gui::EditableLayerInsert</name>
    <message>
        <source>Слой %1 не содержит геометрии</source>
        <translation>The layer %1 holds no geometry</translation>
    </message>
    <message>
        <source>Объект вида «%1» не может храниться в слое %2</source>
        <translation>An object of the kind &quot;%1&quot; cannot be stored in the layer %2</translation>
    </message>
    <message>
        <source>Объект не добавлен в слой %1</source>
        <translation>The object was not added to the layer %1</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ExportFileAction</name>
    <message>
        <source>Экспорт...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>Сохранение копии таблицы в файл</source>
        <translation>Save a copy of the table into a file</translation>
    </message>
    <message>
        <source>Объект %1 не может быть экспортирован</source>
        <translation>The object %1 cannot be exported</translation>
    </message>
    <message>
        <source>Нет форматов для экспорта</source>
        <translation>No formats to export to</translation>
    </message>
    <message>
        <source>Экспорт таблицы %1</source>
        <translation>Export of the table %1</translation>
    </message>
    <message>
        <source>Неизвестный формат файла &apos;%1&apos;</source>
        <translation>Unknown file format &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Формат не принимает файл &apos;%1&apos;</source>
        <translation>The format does not accept the file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Экспорт в файл &apos;%1&apos; не выполнен</source>
        <translation>The export to the file &apos;%1&apos; failed</translation>
    </message>
    <message>
        <source>Нет диалога настроек для файла &apos;%1&apos;</source>
        <translation>No settings dialog for the file &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>norvia::gui::GeometryReshape</name>
    <message>
        <source>линия должна иметь хотя бы два узла</source>
        <translation>the line needs at least two nodes</translation>
    </message>
    <message>
        <source>у объекта такого вида нет узлов</source>
        <translation>an object of this kind has no nodes</translation>
    </message>
    <message>
        <source>у объекта нет узлов</source>
        <translation>the object has no nodes</translation>
    </message>
    <message>
        <source>линия должна дважды пересечь границу объекта</source>
        <translation>the line must cross the object&apos;s border twice</translation>
    </message>
    <message>
        <source>у объекта нет линий</source>
        <translation>the object has no lines</translation>
    </message>
    <message>
        <source>форма не построена</source>
        <translation>the shape could not be made</translation>
    </message>
    <message>
        <source>новая граница пересекает саму себя или другие контуры</source>
        <translation>the new border crosses itself or other rings</translation>
    </message>
</context>
<context>
    <name>norvia::gui::HelpManager</name>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Страницы справки для «%1» нет; ниже - список команд программы.</source>
        <translation>There is no help page for “%1”; below is the list of the program&apos;s commands.</translation>
    </message>
    <message>
        <source>Команда</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Страницы справки для «%1» нет.</source>
        <translation>There is no help page for “%1”.</translation>
    </message>
</context>
<context>
    <name>norvia::gui::HotLinkTool</name>
    <message>
        <source>Гиперссылка</source>
        <translation>Hot link</translation>
    </message>
    <message>
        <source>Значение &apos;%1&apos; не называет ни файл, ни открытую таблицу</source>
        <translation>The value &apos;%1&apos; names neither a file nor an open table</translation>
    </message>
    <message>
        <source>У слоя &apos;%1&apos; нет гиперссылки</source>
        <translation>The layer &apos;%1&apos; has no hot link</translation>
    </message>
</context>
<context>
    <name>norvia::gui::InformationWidget</name>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ItemNodesModel</name>
    <message>
        <source>Параметр</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ItemPropertiesDialog</name>
    <message>
        <source>Свойства объекта</source>
        <translation>Object Properties</translation>
    </message>
    <message>
        <source>Геометрия</source>
        <translation>Geometry</translation>
    </message>
    <message>
        <source>Узлы</source>
        <translation>Nodes</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LabelSettingsPage</name>
    <message>
        <source>Показывать подписи</source>
        <translation>Show labels</translation>
    </message>
    <message>
        <source> пт</source>
        <translation> pt</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Ореол</source>
        <translation>Halo</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>Разрешить перекрытие</source>
        <translation>Allow overlap</translation>
    </message>
    <message>
        <source>Не допускать перекрытия</source>
        <translation>Disallow overlap</translation>
    </message>
    <message>
        <source>Искать другое положение</source>
        <translation>Try another position</translation>
    </message>
    <message>
        <source>Показывать только в диапазоне масштабов</source>
        <translation>Show only within a zoom range</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Цвет фона</source>
        <translation>Background colour</translation>
    </message>
    <message>
        <source>Перекрытие</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>Ширина окна от</source>
        <translation>Window width from</translation>
    </message>
    <message>
        <source>Ширина окна до</source>
        <translation>Window width to</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LabelTool</name>
    <message>
        <source>Подпись</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Подписать объект: щелчок по объекту даёт ему подпись, её можно перетащить</source>
        <translation>Label an object: a click on an object gives it a label, which can be dragged</translation>
    </message>
    <message>
        <source>Удалить подписи</source>
        <translation>Clear Labels</translation>
    </message>
    <message>
        <source>Удалить подписи, заданные инструментом «Подпись», на активной карте</source>
        <translation>Remove the labels placed with the Label tool on the active map</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LayerControlWidget</name>
    <message>
        <source>Изменяемый слой</source>
        <translation>Editable layer</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LayerPropertiesDialog</name>
    <message>
        <source>Свойства слоя</source>
        <translation>Layer Properties</translation>
    </message>
    <message>
        <source>Единый стиль для всех объектов слоя</source>
        <translation>One style for all features of the layer</translation>
    </message>
    <message>
        <source>Стиль</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Показывать только в диапазоне масштабов</source>
        <translation>Show only within a zoom range</translation>
    </message>
    <message>
        <source>Ширина окна от</source>
        <translation>Window width from</translation>
    </message>
    <message>
        <source>Ширина окна до</source>
        <translation>Window width to</translation>
    </message>
    <message>
        <source>Непрозрачность</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>Отображение</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Подписи</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>(нет)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>Гиперссылка</source>
        <translation>Hot link</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LayerScaleEffectWidget</name>
    <message>
        <source>Показывать в диапазоне</source>
        <translation>Show within range</translation>
    </message>
    <message>
        <source>Видимость</source>
        <translation>Visibility</translation>
    </message>
    <message>
        <source>От:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>До:</source>
        <translation>To:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LegendItemDialog</name>
    <message>
        <source>Свойства легенды</source>
        <translation>Legend properties</translation>
    </message>
    <message>
        <source>Заголовок:</source>
        <translation>Caption:</translation>
    </message>
    <message>
        <source>Подзаголовок:</source>
        <translation>Sub-caption:</translation>
    </message>
    <message>
        <source>Шрифт заголовка:</source>
        <translation>Caption font:</translation>
    </message>
    <message>
        <source>Шрифт строк:</source>
        <translation>Row font:</translation>
    </message>
    <message>
        <source>Колонки:</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Белый фон</source>
        <translation>White background</translation>
    </message>
    <message>
        <source>Выше</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Ниже</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Строки:</source>
        <translation>Rows:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LegendView</name>
    <message>
        <source>Легенда</source>
        <translation>Legend</translation>
    </message>
    <message>
        <source>Добавить легенды слоёв...</source>
        <translation>Add Layer Legends...</translation>
    </message>
    <message>
        <source>Упорядочить легенды</source>
        <translation>Arrange Legends</translation>
    </message>
    <message>
        <source>Свойства легенды...</source>
        <translation>Legend Properties...</translation>
    </message>
    <message>
        <source>Масштаб 100%</source>
        <translation>Scale 100%</translation>
    </message>
    <message>
        <source>Легенда %1</source>
        <translation>Legend %1</translation>
    </message>
    <message>
        <source>Легенды слоёв</source>
        <translation>Layer legends</translation>
    </message>
    <message>
        <source>Слои без легенды:</source>
        <translation>Layers without a legend:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::MapPropertiesDialog</name>
    <message>
        <source>Свойства карты</source>
        <translation>Map Properties</translation>
    </message>
    <message>
        <source>Единицы расстояний</source>
        <translation>Distance units</translation>
    </message>
    <message>
        <source>Единицы площадей</source>
        <translation>Area units</translation>
    </message>
    <message>
        <source>Знаков после запятой</source>
        <translation>Decimal places</translation>
    </message>
</context>
<context>
    <name>norvia::gui::MapView</name>
    <message>
        <source>Увеличить</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Уменьшить</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Сдвиг</source>
        <translation>Pan</translation>
    </message>
    <message>
        <source>Выбор</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Показать всё</source>
        <translation>Zoom to Extent</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Координатная система</source>
        <translation>Coordinate system</translation>
    </message>
    <message>
        <source>Слой &quot;%1&quot; в системе &quot;%2&quot; не может быть показан на карте в системе &quot;%3&quot;.
Перевести карту в систему слоя?</source>
        <translation>The layer &quot;%1&quot; in the system &quot;%2&quot; cannot be shown on a map in the system &quot;%3&quot;.
Switch the map to the layer&apos;s system?</translation>
    </message>
    <message>
        <source>Слой не показан</source>
        <translation>Layer not drawn</translation>
    </message>
    <message>
        <source>Слой &quot;%1&quot; не будет показан: его координатная система не переводится в систему карты</source>
        <translation>The layer &quot;%1&quot; will not be drawn: its coordinate system cannot be converted into the map&apos;s</translation>
    </message>
    <message>
        <source>Выбор в прямоугольнике</source>
        <translation>Select in Rectangle</translation>
    </message>
    <message>
        <source>Предыдущий вид</source>
        <translation>Previous View</translation>
    </message>
    <message>
        <source>Отменить выбор</source>
        <translation>Unselect All</translation>
    </message>
    <message>
        <source>Система координат, в которой показана карта</source>
        <translation>The coordinate system the map is shown in</translation>
    </message>
    <message>
        <source>Удаление всех объектов косметического слоя карты</source>
        <translation>Remove every object of the map&apos;s cosmetic layer</translation>
    </message>
</context>
<context>
    <name>norvia::gui::NodeEditor</name>
    <message>
        <source>Удаление узла</source>
        <translation>Remove node</translation>
    </message>
    <message>
        <source>Без этого узла у объекта осталось бы слишком мало узлов</source>
        <translation>Without this node the object would keep too few nodes</translation>
    </message>
</context>
<context>
    <name>norvia::gui::NotificationArea</name>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>norvia::gui::NotificationButton</name>
    <message>
        <source>Непрочитанных уведомлений: %1</source>
        <translation>Unread notifications: %1</translation>
    </message>
    <message>
        <source>Уведомления</source>
        <translation>Notifications</translation>
    </message>
</context>
<context>
    <name>norvia::gui::NotificationDockWidget</name>
    <message>
        <source>Уведомления</source>
        <translation>Notifications</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ObjectStyleActionController</name>
    <message>
        <source>Стиль объектов</source>
        <translation>Object style</translation>
    </message>
    <message>
        <source>Таблица «%1» не хранит стиль каждого объекта: стиль выбранных объектов не сохранится. Показать этим стилем все объекты слоя?</source>
        <translation>Table “%1” keeps no style per object: the style of the selected objects will not be stored. Show all objects of the layer in this style?</translation>
    </message>
</context>
<context>
    <name>norvia::gui::OpenDatabaseDialog</name>
    <message>
        <source>Открыть таблицы базы данных</source>
        <translation>Open database tables</translation>
    </message>
</context>
<context>
    <name>norvia::gui::OpenDbConnectionDialog</name>
    <message>
        <source>Подключение к базе данных</source>
        <translation>Database connection</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanelsMenu</name>
    <message>
        <source>Панели</source>
        <translation>Panels</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PasswordDialog</name>
    <message>
        <source>Аутентификация</source>
        <translation>Authentication</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PasswordWidget</name>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PluginsDialog</name>
    <message>
        <source>Модули</source>
        <translation>Plug-ins</translation>
    </message>
    <message>
        <source>Модуль</source>
        <translation>Plug-in</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Ошибки</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>загружен</source>
        <translation>loaded</translation>
    </message>
    <message>
        <source>отключён</source>
        <translation>switched off</translation>
    </message>
    <message>
        <source>не загружен</source>
        <translation>not loaded</translation>
    </message>
    <message>
        <source>часть программы</source>
        <translation>part of the program</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PointInformationWidget</name>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PreferencesDialog</name>
    <message>
        <source>Редактирование</source>
        <translation>Editing</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Линейка</source>
        <translation>Ruler</translation>
    </message>
    <message>
        <source>Таблицы</source>
        <translation>Tables</translation>
    </message>
    <message>
        <source>Пути и каталоги</source>
        <translation>Paths and catalogues</translation>
    </message>
    <message>
        <source>Интерфейс</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>По умолчанию: %1</source>
        <translation>Default: %1</translation>
    </message>
    <message>
        <source>(по умолчанию: %1)</source>
        <translation>(default: %1)</translation>
    </message>
    <message>
        <source>Команда</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation>Keys</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ProgressElement</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PythonConsoleWidget</name>
    <message>
        <source>Консоль Python</source>
        <translation>Python Console</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Интерпретатор не подключён</source>
        <translation>No interpreter is connected</translation>
    </message>
</context>
<context>
    <name>norvia::gui::RasterLayerBrightnessOpacityWidget</name>
    <message>
        <source>Эффекты</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>Непрозрачность:</source>
        <translation>Opacity:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::RasterTransformWindow</name>
    <message>
        <source>Регистрация растра %1</source>
        <translation>Raster registration %1</translation>
    </message>
    <message>
        <source>Удалить точки</source>
        <translation>Delete points</translation>
    </message>
</context>
<context>
    <name>norvia::gui::RecentFilesMenu</name>
    <message>
        <source>Последние файлы</source>
        <translation>Recent Files</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ReportItemDialog</name>
    <message>
        <source>Свойства элемента</source>
        <translation>Item properties</translation>
    </message>
    <message>
        <source>Слева, %1:</source>
        <translation>Left, %1:</translation>
    </message>
    <message>
        <source>Сверху, %1:</source>
        <translation>Top, %1:</translation>
    </message>
    <message>
        <source>Ширина, %1:</source>
        <translation>Width, %1:</translation>
    </message>
    <message>
        <source>Высота, %1:</source>
        <translation>Height, %1:</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Видимый</source>
        <translation>Visible</translation>
    </message>
    <message>
        <source>Стиль рамки...</source>
        <translation>Frame Style...</translation>
    </message>
    <message>
        <source>Заливка...</source>
        <translation>Fill...</translation>
    </message>
    <message>
        <source>Без заливки</source>
        <translation>No Fill</translation>
    </message>
    <message>
        <source>Единиц карты на мм (0 — вся карта):</source>
        <translation>Map units per mm (0: the whole map):</translation>
    </message>
    <message>
        <source>Центр X:</source>
        <translation>Centre X:</translation>
    </message>
    <message>
        <source>Центр Y:</source>
        <translation>Centre Y:</translation>
    </message>
    <message>
        <source>Текст:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>Размер, пт:</source>
        <translation>Size, pt:</translation>
    </message>
    <message>
        <source>Выше</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Ниже</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Колонки:</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>Номера строк</source>
        <translation>Row numbers</translation>
    </message>
    <message>
        <source>Первый номер:</source>
        <translation>First number:</translation>
    </message>
    <message>
        <source>Первая строка:</source>
        <translation>First row:</translation>
    </message>
    <message>
        <source>Число строк (-1 — все):</source>
        <translation>Row count (-1: all):</translation>
    </message>
    <message>
        <source>Помещается строк: %1</source>
        <translation>Rows that fit: %1</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ReportSetupDialog</name>
    <message>
        <source>Свойства отчёта</source>
        <translation>Report properties</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>%1 × %2 мм</source>
        <translation>%1 × %2 mm</translation>
    </message>
    <message>
        <source>Бумага:</source>
        <translation>Paper:</translation>
    </message>
    <message>
        <source>Книжная</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Альбомная</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Ориентация:</source>
        <translation>Orientation:</translation>
    </message>
    <message>
        <source>Поле слева, мм:</source>
        <translation>Left margin, mm:</translation>
    </message>
    <message>
        <source>Поле сверху, мм:</source>
        <translation>Top margin, mm:</translation>
    </message>
    <message>
        <source>Поле справа, мм:</source>
        <translation>Right margin, mm:</translation>
    </message>
    <message>
        <source>Поле снизу, мм:</source>
        <translation>Bottom margin, mm:</translation>
    </message>
    <message>
        <source>Страниц по горизонтали:</source>
        <translation>Pages across:</translation>
    </message>
    <message>
        <source>Страниц по вертикали:</source>
        <translation>Pages down:</translation>
    </message>
    <message>
        <source>Единицы:</source>
        <translation>Units:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ReportView</name>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Добавить карту</source>
        <translation>Add map</translation>
    </message>
    <message>
        <source>Добавить легенду</source>
        <translation>Add legend</translation>
    </message>
    <message>
        <source>Добавить текст...</source>
        <translation>Add text...</translation>
    </message>
    <message>
        <source>Текст отчёта</source>
        <translation>Report text</translation>
    </message>
    <message>
        <source>Текст:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Добавить рисунок...</source>
        <translation>Add picture...</translation>
    </message>
    <message>
        <source>Рисунок отчёта</source>
        <translation>Report picture</translation>
    </message>
    <message>
        <source>Рисунки (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не читается как рисунок</source>
        <translation>The file &apos;%1&apos; cannot be read as a picture</translation>
    </message>
    <message>
        <source>Масштаб 100%</source>
        <translation>Scale 100%</translation>
    </message>
    <message>
        <source>Копировать окно</source>
        <translation>Duplicate Window</translation>
    </message>
    <message>
        <source>Выберите карту</source>
        <translation>Choose a map</translation>
    </message>
    <message>
        <source>Добавить таблицу...</source>
        <translation>Add Table...</translation>
    </message>
    <message>
        <source>Добавить масштабную линейку</source>
        <translation>Add Scale Bar</translation>
    </message>
    <message>
        <source>Свойства отчёта...</source>
        <translation>Report Properties...</translation>
    </message>
    <message>
        <source>Свойства элемента...</source>
        <translation>Item Properties...</translation>
    </message>
    <message>
        <source>Показывать размеры элементов</source>
        <translation>Show Item Sizes</translation>
    </message>
    <message>
        <source>Размер по содержимому</source>
        <translation>Size to Content</translation>
    </message>
    <message>
        <source>Направляющая</source>
        <translation>Guideline</translation>
    </message>
    <message>
        <source>Удалить все направляющие</source>
        <translation>Remove All Guidelines</translation>
    </message>
    <message>
        <source>Показывать сетку</source>
        <translation>Show Grid</translation>
    </message>
    <message>
        <source>Привязка к сетке</source>
        <translation>Snap to Grid</translation>
    </message>
    <message>
        <source>Привязка к направляющим</source>
        <translation>Snap to Guidelines</translation>
    </message>
    <message>
        <source>Выровнять по левому краю</source>
        <translation>Align Left Edges</translation>
    </message>
    <message>
        <source>Выровнять по правому краю</source>
        <translation>Align Right Edges</translation>
    </message>
    <message>
        <source>Выровнять по верхнему краю</source>
        <translation>Align Top Edges</translation>
    </message>
    <message>
        <source>Выровнять по нижнему краю</source>
        <translation>Align Bottom Edges</translation>
    </message>
    <message>
        <source>Выровнять центры по горизонтали</source>
        <translation>Align Horizontal Centres</translation>
    </message>
    <message>
        <source>Выровнять центры по вертикали</source>
        <translation>Align Vertical Centres</translation>
    </message>
    <message>
        <source>Распределить по горизонтали</source>
        <translation>Distribute Horizontally</translation>
    </message>
    <message>
        <source>Распределить по вертикали</source>
        <translation>Distribute Vertically</translation>
    </message>
    <message>
        <source>На передний план</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>На задний план</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Переместить вперёд</source>
        <translation>Move Forward</translation>
    </message>
    <message>
        <source>Переместить назад</source>
        <translation>Move Backward</translation>
    </message>
    <message>
        <source>Сгруппировать</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Разгруппировать</source>
        <translation>Ungroup</translation>
    </message>
    <message>
        <source>Активировать карту</source>
        <translation>Activate Map</translation>
    </message>
    <message>
        <source>Показать всю карту</source>
        <translation>Show Whole Map</translation>
    </message>
    <message>
        <source>Обновить отчёт</source>
        <translation>Refresh Report</translation>
    </message>
    <message>
        <source>Подобрать число страниц</source>
        <translation>Fit Pages</translation>
    </message>
    <message>
        <source>Заполнить страницы</source>
        <translation>Fill Pages</translation>
    </message>
    <message>
        <source>Показать все страницы</source>
        <translation>Show All Pages</translation>
    </message>
    <message>
        <source>Выберите таблицу</source>
        <translation>Choose a table</translation>
    </message>
    <message>
        <source>км</source>
        <translation>km</translation>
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
</context>
<context>
    <name>norvia::gui::Ruler</name>
    <message>
        <source>Отрезок: %1 %3
Всего: %2 %3</source>
        <translation>Segment: %1 %3
Total: %2 %3</translation>
    </message>
    <message>
        <source>Линейка</source>
        <translation>Ruler</translation>
    </message>
    <message>
        <source>Измерение расстояний: щелчками задайте точки, двойным щелчком закончите; ESCAPE - очистить</source>
        <translation>Measure distances: click the points, finish with a double click; ESCAPE - clear</translation>
    </message>
</context>
<context>
    <name>norvia::gui::RunLogDialog</name>
    <message>
        <source>Трассировка</source>
        <translation>Trace</translation>
    </message>
    <message>
        <source>Отладка</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Сведения</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Журнал</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Не ниже:</source>
        <translation>At least:</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SaveReportTemplateAction</name>
    <message>
        <source>Создать шаблон отчета</source>
        <translation>Create a report template</translation>
    </message>
    <message>
        <source>Создать шаблон на основе текущего отчета</source>
        <translation>Create a template from the current report</translation>
    </message>
    <message>
        <source>Сохранение шаблона отчета</source>
        <translation>Saving the report template</translation>
    </message>
    <message>
        <source>Файлы шаблонов</source>
        <translation>Template files</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SearchDialog</name>
    <message>
        <source>Показать таблицу</source>
        <translation>Show the table</translation>
    </message>
    <message>
        <source>Добавить слой на карту</source>
        <translation>Add a layer to the map</translation>
    </message>
    <message>
        <source>Показать найденное на карте</source>
        <translation>Show the found records on the map</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>содержит</source>
        <translation>contains</translation>
    </message>
    <message>
        <source>Таблица:</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>Поле:</source>
        <translation>Field:</translation>
    </message>
    <message>
        <source>Условие:</source>
        <translation>Condition:</translation>
    </message>
    <message>
        <source>Значение:</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>Значение &apos;%1&apos; не является числом</source>
        <translation>The value &apos;%1&apos; is not a number</translation>
    </message>
    <message>
        <source>Поиск записей</source>
        <translation>Record search</translation>
    </message>
    <message>
        <source>%1_Поиск</source>
        <translation>%1_Search</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SelectionTools</name>
    <message>
        <source>Радиус: %1 %2</source>
        <translation>Radius: %1 %2</translation>
    </message>
    <message>
        <source>Выбор в полигоне</source>
        <translation>Select in Polygon</translation>
    </message>
    <message>
        <source>Выбор объектов, пересекающих многоугольник: щелчками задайте узлы, двойным щелчком закончите; Shift добавляет к выбору, Ctrl исключает из него</source>
        <translation>Selects the objects that intersect a polygon: click its nodes, double-click to finish; Shift adds to the selection, Ctrl removes from it</translation>
    </message>
    <message>
        <source>Выбор в радиусе</source>
        <translation>Select in Radius</translation>
    </message>
    <message>
        <source>Выбор объектов, пересекающих круг: протяните от центра; Shift добавляет к выбору, Ctrl исключает из него</source>
        <translation>Selects the objects that intersect a circle: drag from its centre; Shift adds to the selection, Ctrl removes from it</translation>
    </message>
    <message>
        <source>Выбрать все</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Выбор всех объектов слоя, выбранного в управлении слоями, или таблицы окна списка</source>
        <translation>Selects all objects of the layer chosen in the layer control, or of the browser window&apos;s table</translation>
    </message>
    <message>
        <source>Обратить выбор</source>
        <translation>Invert Selection</translation>
    </message>
    <message>
        <source>Выбор невыбранных объектов слоя, выбранного в управлении слоями, или таблицы окна списка вместо выбранных</source>
        <translation>Selects the unselected objects of the layer chosen in the layer control, or of the browser window&apos;s table, instead of the selected ones</translation>
    </message>
    <message>
        <source>Показать выбранное</source>
        <translation>Show Selection</translation>
    </message>
    <message>
        <source>Выбранные объекты в центре карты, масштаб прежний</source>
        <translation>Centres the map on the selected objects at the same scale</translation>
    </message>
    <message>
        <source>Приблизить выбранное</source>
        <translation>Zoom to Selection</translation>
    </message>
    <message>
        <source>Карта во весь размер выбранных объектов</source>
        <translation>Zooms the map to the selected objects</translation>
    </message>
    <message>
        <source>Выбор объектов</source>
        <translation>Selecting objects</translation>
    </message>
    <message>
        <source>Выбор в области</source>
        <translation>Select In Area</translation>
    </message>
    <message>
        <source>Выбор объектов слоя, выбранного в управлении слоями, центроиды которых лежат в выбранных полигонах</source>
        <translation>Select the objects of the layer chosen in the layer control whose centroids lie in the selected polygons</translation>
    </message>
    <message>
        <source>Найти выбранное в списке</source>
        <translation>Find Selection In Browser</translation>
    </message>
    <message>
        <source>Прокрутка окна списка к первой выбранной строке</source>
        <translation>Scroll the browser window to the first selected row</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ShapeGeometryTool</name>
    <message>
        <source>Изменить форму</source>
        <translation>Reshape</translation>
    </message>
    <message>
        <source>Выберите объект изменяемого слоя</source>
        <translation>Select an object of the editable layer</translation>
    </message>
    <message>
        <source>линия вне системы координат объекта</source>
        <translation>the line lies outside the object&apos;s coordinate system</translation>
    </message>
    <message>
        <source>Объект %1: %2</source>
        <translation>Object %1: %2</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SqlQueryDialog</name>
    <message>
        <source>Показать таблицу</source>
        <translation>Show the table</translation>
    </message>
    <message>
        <source>Добавить слой на карту</source>
        <translation>Add a layer to the map</translation>
    </message>
    <message>
        <source>Показать найденное на карте</source>
        <translation>Show the found records on the map</translation>
    </message>
    <message>
        <source>SQL-запрос</source>
        <translation>SQL Query</translation>
    </message>
    <message>
        <source>Таблицы:</source>
        <translation>Tables:</translation>
    </message>
    <message>
        <source>Колонки:</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>Функции:</source>
        <translation>Functions:</translation>
    </message>
    <message>
        <source>Диалект:</source>
        <translation>Dialect:</translation>
    </message>
    <message>
        <source>Имя результата:</source>
        <translation>Result name:</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Запрос:</source>
        <translation>Query:</translation>
    </message>
    <message>
        <source>Запрос составлен правильно</source>
        <translation>The query is well formed</translation>
    </message>
    <message>
        <source>Выполнение запроса</source>
        <translation>Running the query</translation>
    </message>
    <message>
        <source>SQL недоступен</source>
        <translation>SQL is not available</translation>
    </message>
</context>
<context>
    <name>norvia::gui::StatusBar</name>
    <message>
        <source>Выбрано: %1</source>
        <translation>Selected: %1</translation>
    </message>
    <message>
        <source>Привязка</source>
        <translation>Snap</translation>
    </message>
</context>
<context>
    <name>norvia::gui::StyleCollectionEditor</name>
    <message>
        <source>Стиль коллекции</source>
        <translation>Collection style</translation>
    </message>
    <message>
        <source>Изменить...</source>
        <translation>Edit...</translation>
    </message>
</context>
<context>
    <name>norvia::gui::StyleEditorDialog</name>
    <message>
        <source>Стиль</source>
        <translation>Style</translation>
    </message>
</context>
<context>
    <name>norvia::gui::StylePickerDialog</name>
    <message>
        <source>Выбор стиля</source>
        <translation>Choose a style</translation>
    </message>
</context>
<context>
    <name>norvia::gui::TableModel</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Изменение значения</source>
        <translation>Changing a value</translation>
    </message>
    <message>
        <source>Значение «%1» не подходит для поля %2</source>
        <translation>The value &quot;%1&quot; does not fit the field %2</translation>
    </message>
</context>
<context>
    <name>norvia::gui::TableSchemaDialogImpl</name>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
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
        <source>Точность</source>
        <translation>Precision</translation>
    </message>
    <message>
        <source>Символьное</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>Целое</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Короткое целое</source>
        <translation>Small integer</translation>
    </message>
    <message>
        <source>Большое целое</source>
        <translation>Large integer</translation>
    </message>
    <message>
        <source>Вещественное</source>
        <translation>Float</translation>
    </message>
    <message>
        <source>Логическое</source>
        <translation>Logical</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Дата и время</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Двоичное</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>Десятичное</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>Поле</source>
        <translation>Field</translation>
    </message>
</context>
<context>
    <name>norvia::gui::TableSchemaDialogInvoker</name>
    <message>
        <source>Изменение структуры таблицы</source>
        <translation>Change of the table structure</translation>
    </message>
    <message>
        <source>Структуру таблицы «%1» изменить нельзя.</source>
        <translation>The structure of the table “%1” cannot be changed.</translation>
    </message>
    <message>
        <source>В таблице «%1» есть несохранённые изменения. Сохраните или отмените их, прежде чем менять структуру таблицы.</source>
        <translation>The table “%1” has unsaved changes. Save or discard them before changing the table&apos;s structure.</translation>
    </message>
    <message>
        <source>Изменение структуры таблицы «%1»</source>
        <translation>Changing the structure of the table “%1”</translation>
    </message>
    <message>
        <source>Структура таблицы «%1» изменена, но не всё перенесено:</source>
        <translation>The structure of the table “%1” was changed, but not everything was carried over:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::TableWindow</name>
    <message>
        <source>Список</source>
        <translation>Browser</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ThematicDialog</name>
    <message>
        <source>Тематическая карта</source>
        <translation>Thematic Map</translation>
    </message>
    <message>
        <source>Диапазоны</source>
        <translation>Ranges</translation>
    </message>
    <message>
        <source>Отдельные значения</source>
        <translation>Individual values</translation>
    </message>
    <message>
        <source>Круговые диаграммы</source>
        <translation>Pie charts</translation>
    </message>
    <message>
        <source>Столбчатые диаграммы</source>
        <translation>Bar charts</translation>
    </message>
    <message>
        <source>Размерные символы</source>
        <translation>Graduated symbols</translation>
    </message>
    <message>
        <source>Плотность точек</source>
        <translation>Dot density</translation>
    </message>
    <message>
        <source>Вид:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>Поле:</source>
        <translation>Field:</translation>
    </message>
    <message>
        <source>Число диапазонов:</source>
        <translation>Number of ranges:</translation>
    </message>
    <message>
        <source>Равные интервалы</source>
        <translation>Equal intervals</translation>
    </message>
    <message>
        <source>Равное число объектов</source>
        <translation>Equal count</translation>
    </message>
    <message>
        <source>Стандартное отклонение</source>
        <translation>Standard deviation</translation>
    </message>
    <message>
        <source>Вручную</source>
        <translation>By hand</translation>
    </message>
    <message>
        <source>Разбиение:</source>
        <translation>Split:</translation>
    </message>
    <message>
        <source>Два цвета</source>
        <translation>Two colours</translation>
    </message>
    <message>
        <source>Три цвета</source>
        <translation>Three colours</translation>
    </message>
    <message>
        <source>Радуга</source>
        <translation>Rainbow</translation>
    </message>
    <message>
        <source>Оттенки серого</source>
        <translation>Grey shades</translation>
    </message>
    <message>
        <source>Один тон</source>
        <translation>One hue</translation>
    </message>
    <message>
        <source>Цвета:</source>
        <translation>Colours:</translation>
    </message>
    <message>
        <source>Первый цвет:</source>
        <translation>First colour:</translation>
    </message>
    <message>
        <source>Последний цвет:</source>
        <translation>Last colour:</translation>
    </message>
    <message>
        <source>Средний цвет:</source>
        <translation>Middle colour:</translation>
    </message>
    <message>
        <source>Поля:</source>
        <translation>Fields:</translation>
    </message>
    <message>
        <source> пт</source>
        <translation> pt</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Столбцы друг на друге</source>
        <translation>Stacked bars</translation>
    </message>
    <message>
        <source>Наименьшая высота:</source>
        <translation>Smallest height:</translation>
    </message>
    <message>
        <source>Наибольшая высота:</source>
        <translation>Largest height:</translation>
    </message>
    <message>
        <source>Цвет символа:</source>
        <translation>Symbol colour:</translation>
    </message>
    <message>
        <source>Цвет точек:</source>
        <translation>Dot colour:</translation>
    </message>
    <message>
        <source>Размер точки:</source>
        <translation>Dot size:</translation>
    </message>
    <message>
        <source>Точек для наибольшего значения:</source>
        <translation>Dots for the largest value:</translation>
    </message>
    <message>
        <source>Выражение...</source>
        <translation>Expression...</translation>
    </message>
    <message>
        <source>От</source>
        <translation>From</translation>
    </message>
    <message>
        <source>До</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Стиль</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>(пусто)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>Показаны первые %1 из %2 классов; карта покажет все</source>
        <translation>The first %1 of %2 classes are shown; the map shows them all</translation>
    </message>
    <message>
        <source>Стиль класса</source>
        <translation>Class Style</translation>
    </message>
    <message>
        <source>Чтение значений полей %1</source>
        <translation>Reading the values of fields %1</translation>
    </message>
</context>
<context>
    <name>norvia::gui::WorkspaceLoader</name>
    <message>
        <source>описание источника содержит объявление типа документа</source>
        <translation>the source description holds a document type declaration</translation>
    </message>
    <message>
        <source>описание источника повреждено: %1</source>
        <translation>the source description is damaged: %1</translation>
    </message>
    <message>
        <source>Источник &apos;%1&apos; не открыт: нет загруженного расширения для поставщика &apos;%2&apos;</source>
        <translation>The source &apos;%1&apos; was not opened: no loaded extension for the provider &apos;%2&apos;</translation>
    </message>
    <message>
        <source>В файле рабочего набора недостаточно информации для открытия источника данных</source>
        <translation>The workspace file does not hold enough information to open the data source</translation>
    </message>
    <message>
        <source>Источник &apos;%1&apos; вида &apos;%2&apos; не открыт: нет загруженного расширения для него</source>
        <translation>The source &apos;%1&apos; of kind &apos;%2&apos; was not opened: no loaded extension handles it</translation>
    </message>
    <message>
        <source>Не удалось открыть &apos;%1&apos;</source>
        <translation>Cannot open &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Объект данных &apos;%1&apos; уже открыт.</source>
        <translation>The data object &apos;%1&apos; is already open.</translation>
    </message>
    <message>
        <source>Не удалось открыть &apos;%1&apos;: %2</source>
        <translation>Cannot open &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Стиль слоя &apos;%1&apos; не восстановлен: %2</source>
        <translation>The style of the layer &apos;%1&apos; was not restored: %2</translation>
    </message>
    <message>
        <source>Объект слоя &apos;%1&apos; не восстановлен: %2</source>
        <translation>The object of the layer &apos;%1&apos; was not restored: %2</translation>
    </message>
    <message>
        <source>Окно &apos;%1&apos; вида &apos;%2&apos; не восстановлено</source>
        <translation>The window &apos;%1&apos; of kind &apos;%2&apos; was not restored</translation>
    </message>
    <message>
        <source>Элемент отчёта &apos;%1&apos; не восстановлен: %2</source>
        <translation>The report item &apos;%1&apos; was not restored: %2</translation>
    </message>
    <message>
        <source>Элемент отчёта &apos;%1&apos; вида &apos;%2&apos; не восстановлен</source>
        <translation>The report item &apos;%1&apos; of kind &apos;%2&apos; was not restored</translation>
    </message>
    <message>
        <source>Тематический слой &apos;%1&apos; не восстановлен: %2</source>
        <translation>Thematic layer &apos;%1&apos; is not restored: %2</translation>
    </message>
    <message>
        <source>Подписи слоя &apos;%1&apos; не восстановлены: %2</source>
        <translation>Labels of layer &apos;%1&apos; were not restored: %2</translation>
    </message>
    <message>
        <source>Таблица отчёта &apos;%1&apos; не восстановлена: её источник не открылся</source>
        <translation>A table of the report &apos;%1&apos; was not restored: its source did not open</translation>
    </message>
</context>
<context>
    <name>norvia::gui::WorkspaceSaver</name>
    <message>
        <source>Объект данных &apos;%1&apos; сохраняется по пути к файлу: %2</source>
        <translation>The data object &apos;%1&apos; is saved by its file path: %2</translation>
    </message>
    <message>
        <source>Объект данных &apos;%1&apos; не сохраняется в рабочем наборе: неизвестен его источник</source>
        <translation>The data object &apos;%1&apos; is not saved in the workspace: its source is unknown</translation>
    </message>
    <message>
        <source>Слой &apos;%1&apos; не сохраняется в рабочем наборе</source>
        <translation>The layer &apos;%1&apos; is not saved in the workspace</translation>
    </message>
    <message>
        <source>Окно &apos;%1&apos; не сохраняется в рабочем наборе: его карта не сохраняется</source>
        <translation>The window &apos;%1&apos; is not saved in the workspace: its map is not saved</translation>
    </message>
    <message>
        <source>Карта отчёта &apos;%1&apos; не сохраняется в рабочем наборе: её окно не сохраняется</source>
        <translation>The report map &apos;%1&apos; is not saved in the workspace: its window is not saved</translation>
    </message>
    <message>
        <source>Окно &apos;%1&apos; не сохраняется в рабочем наборе</source>
        <translation>The window &apos;%1&apos; is not saved in the workspace</translation>
    </message>
    <message>
        <source>Таблица &apos;%1&apos; отчёта не сохраняется в рабочем наборе: её источник не сохраняется</source>
        <translation>The report table &apos;%1&apos; is not saved in the workspace: its source is not saved</translation>
    </message>
</context>
<context>
    <name>norvia::gui::zCoordDialog</name>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Высота:</source>
        <translation>Height:</translation>
    </message>
</context>
<context>
    <name>norvia::raster::GCPListModel</name>
    <message>
        <source>Пиксел X</source>
        <translation>Pixel X</translation>
    </message>
    <message>
        <source>Пиксел Y</source>
        <translation>Pixel Y</translation>
    </message>
    <message>
        <source>Карта X</source>
        <translation>Map X</translation>
    </message>
    <message>
        <source>Карта Y</source>
        <translation>Map Y</translation>
    </message>
</context>
</TS>
