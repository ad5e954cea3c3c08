<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AxisRotationCode</name>
    <message>
        <source>Некорректное обозначение координатной оси %1</source>
        <translation>Invalid coordinate axis name %1</translation>
    </message>
    <message>
        <source>Недостаточная длина строки &apos;%1&apos;</source>
        <translation>The text &apos;%1&apos; is too short</translation>
    </message>
    <message>
        <source>Слишком длинная строка &apos;%1...&apos;</source>
        <translation>The text &apos;%1...&apos; is too long</translation>
    </message>
    <message>
        <source>Должно быть 4 символа</source>
        <translation>It must have 4 characters</translation>
    </message>
</context>
<context>
    <name>DgnFileDefinition</name>
    <message>
        <source>Не удалось открыть файл %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
</context>
<context>
    <name>DwgDgnErrors</name>
    <message>
        <source>Ошибка чтения атрибута {0} типа {1}</source>
        <translation>Error reading the attribute {0} of type {1}</translation>
    </message>
    <message>
        <source>Ошибка DWG-DGN</source>
        <translation>DWG-DGN error</translation>
    </message>
</context>
<context>
    <name>DwgDgnGeoServices</name>
    <message>
        <source>микродюймы</source>
        <translation>microinches</translation>
    </message>
    <message>
        <source>дюймы</source>
        <translation>inches</translation>
    </message>
    <message>
        <source>тысячные</source>
        <translation>mils</translation>
    </message>
    <message>
        <source>ангстремы</source>
        <translation>angstroms</translation>
    </message>
    <message>
        <source>миллиметры</source>
        <translation>millimetres</translation>
    </message>
    <message>
        <source>нанометры</source>
        <translation>nanometres</translation>
    </message>
    <message>
        <source>микроны</source>
        <translation>microns</translation>
    </message>
    <message>
        <source>дециметры</source>
        <translation>decimetres</translation>
    </message>
    <message>
        <source>метры</source>
        <translation>metres</translation>
    </message>
    <message>
        <source>декаметры</source>
        <translation>decametres</translation>
    </message>
    <message>
        <source>гектометры</source>
        <translation>hectometres</translation>
    </message>
    <message>
        <source>гигаметры</source>
        <translation>gigametres</translation>
    </message>
    <message>
        <source>километры</source>
        <translation>kilometres</translation>
    </message>
    <message>
        <source>астрономические единицы</source>
        <translation>astronomical units</translation>
    </message>
    <message>
        <source>световые годы</source>
        <translation>light years</translation>
    </message>
    <message>
        <source>парсеки</source>
        <translation>parsecs</translation>
    </message>
    <message>
        <source>Чтение геоданных</source>
        <translation>Reading the geodata</translation>
    </message>
    <message>
        <source>Ошибка при получении единиц измерения DWG-DGN</source>
        <translation>Error reading the DWG-DGN units</translation>
    </message>
    <message>
        <source>DWG-DGN: единицы измерения &apos;%1&apos; не поддерживаются. Заменено на &apos;%2&apos;</source>
        <translation>DWG-DGN: the units &apos;%1&apos; are not supported. Replaced by &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Неизвестные единицы измерения DWG-DGN</source>
        <translation>Unknown DWG-DGN units</translation>
    </message>
</context>
<context>
    <name>DwgDgnRasterizer</name>
    <message>
        <source>Не инициализировались координаты по осям %0</source>
        <translation>The coordinates along the axes %0 were not set</translation>
    </message>
    <message>
        <source>Сбой при изменении области просмотра чертежа</source>
        <translation>Changing the drawing&apos;s view area failed</translation>
    </message>
    <message>
        <source>Установка размеров отрисовки %0x%1</source>
        <translation>Setting the drawing size %0x%1</translation>
    </message>
    <message>
        <source>Нет адреса пиксельного буфера</source>
        <translation>No pixel buffer address</translation>
    </message>
</context>
<context>
    <name>DwgDgnTabFileExtension</name>
    <message>
        <source>Расширение %0 не поддерживается</source>
        <translation>The suffix %0 is not supported</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnDataSource</name>
    <message>
        <source>Не создано растровое изображение</source>
        <translation>The raster image was not created</translation>
    </message>
    <message>
        <source>Получение границ чертежа</source>
        <translation>Reading the drawing&apos;s extents</translation>
    </message>
    <message>
        <source>Проблемы с выделением объекта</source>
        <translation>Problems selecting objects</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnDataSourceWidget</name>
    <message>
        <source>Спереди</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Сверху</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Слева</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Справа</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Сзади</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Снизу</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Подсистема DWG-DGN не инициализирована</source>
        <translation>The DWG-DGN subsystem is not initialised</translation>
    </message>
    <message>
        <source>Некорректный формат файла</source>
        <translation>Invalid file format</translation>
    </message>
    <message>
        <source>Поворот чертежа: </source>
        <translation>Drawing rotation: </translation>
    </message>
    <message>
        <source>Координатная система:</source>
        <translation>Coordinate system:</translation>
    </message>
    <message>
        <source>Выбор...</source>
        <translation>Choose...</translation>
    </message>
    <message>
        <source>Координатная система: %0</source>
        <translation>Coordinate system: %0</translation>
    </message>
    <message>
        <source>(нет)</source>
        <translation>(none)</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnFileProvider</name>
    <message>
        <source>Провайдер DWG и DGN (Версия %0)</source>
        <translation>DWG and DGN provider (version %0)</translation>
    </message>
    <message>
        <source>AutoDesk AutoCad</source>
        <translation>AutoDesk AutoCad</translation>
    </message>
    <message>
        <source>Bentley MicroStation</source>
        <translation>Bentley MicroStation</translation>
    </message>
    <message>
        <source>Подсистема DWG-DGN не инициализирована</source>
        <translation>The DWG-DGN subsystem is not initialised</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnSelection</name>
    <message>
        <source>Геометрия</source>
        <translation>Geometry</translation>
    </message>
    <message>
        <source>Ошибка сохранения объекта %0</source>
        <translation>Error storing object %0</translation>
    </message>
    <message>
        <source>Точки</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Полилиния</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>Полигон</source>
        <translation>Polygon</translation>
    </message>
</context>
</TS>
