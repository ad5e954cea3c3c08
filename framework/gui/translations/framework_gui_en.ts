<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ModifiedTablesDialog</name>
    <message>
        <source>Несохраненные изменения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить изменения в таблицах?
%1</source>
        <translation type="unfinished"></translation>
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
        <source>Уведомления</source>
        <translation>Notifications</translation>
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
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Объект не содержит геометрии и не может быть показан на карте</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Объект %1 не содержит геометрии и не может быть показан на карте</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Все поддерживаемые (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation type="unfinished"></translation>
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
    <name>norvia::gui::BoundingRectInformationWidget</name>
    <message>
        <source>Мин. X:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Мин. Y:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Макс. X:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Макс. Y:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::ChooseCoordSystemDialog</name>
    <message>
        <source>Выбор системы координат</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::ColorButton</name>
    <message>
        <source>Выбор цвета</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::CreateFile</name>
    <message>
        <source>Новая таблица</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не может быть создан</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::DataCatalogListView</name>
    <message>
        <source>Показать как список</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Структура таблицы</source>
        <translation type="unfinished">Table Structure</translation>
    </message>
    <message>
        <source>Показать на карте</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::DataCatalogWidget</name>
    <message>
        <source>Открытые данные</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::DrawingTools</name>
    <message>
        <source>Ширина: %1%2<byte value="xd"/>
Высота: %3%4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::ExportFileAction</name>
    <message>
        <source>Экспорт...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранение копии таблицы в файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Объект %1 не может быть экспортирован</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет форматов для экспорта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт таблицы %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неизвестный формат файла &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Значение</source>
        <translation type="unfinished">Value</translation>
    </message>
</context>
<context>
    <name>norvia::gui::LegendView</name>
    <message>
        <source>Легенда</source>
        <translation>Legend</translation>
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
    <name>norvia::gui::OpenDatabaseDialog</name>
    <message>
        <source>Открыть таблицы базы данных</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::gui::OpenDbConnectionDialog</name>
    <message>
        <source>Подключение к базе данных</source>
        <translation type="unfinished"></translation>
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
    <name>norvia::gui::PointInformationWidget</name>
    <message>
        <source>X:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y:</source>
        <translation type="unfinished"></translation>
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
    <name>norvia::gui::RecentFilesMenu</name>
    <message>
        <source>Последние файлы</source>
        <translation>Recent Files</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ReportView</name>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
</context>
<context>
    <name>norvia::gui::StylePickerDialog</name>
    <message>
        <source>Выбор стиля</source>
        <translation type="unfinished"></translation>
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
</context>
<context>
    <name>norvia::gui::TableSchemaDialogImpl</name>
    <message>
        <source>Имя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тип</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Длина</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Точность</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Символьное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Целое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Короткое целое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Большое целое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вещественное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Логическое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дата и время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Двоичное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Десятичное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поле</source>
        <translation type="unfinished">Field</translation>
    </message>
</context>
<context>
    <name>norvia::gui::TableSchemaDialogInvoker</name>
    <message>
        <source>Изменение структуры таблицы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Структуру таблицы «%1» изменить нельзя.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В таблице «%1» есть несохранённые изменения. Сохраните или отмените их, прежде чем менять структуру таблицы.</source>
        <translation type="unfinished"></translation>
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
</TS>
