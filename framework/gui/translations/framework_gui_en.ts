<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
    <name>norvia::gui::PanelsMenu</name>
    <message>
        <source>Панели</source>
        <translation>Panels</translation>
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
    <name>norvia::gui::TableWindow</name>
    <message>
        <source>Список</source>
        <translation>Browser</translation>
    </message>
</context>
</TS>
