<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DgnFileDefinition</name>
    <message>
        <source>Не удалось открыть файл %1: %2</source>
        <translation>Could not open file %1: %2</translation>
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
        <translation>millimeters</translation>
    </message>
    <message>
        <source>нанометры</source>
        <translation>nanometers</translation>
    </message>
    <message>
        <source>микроны</source>
        <translation>microns</translation>
    </message>
    <message>
        <source>дециметры</source>
        <translation>decimeters</translation>
    </message>
    <message>
        <source>метры</source>
        <translation>meters</translation>
    </message>
    <message>
        <source>декаметры</source>
        <translation>decameters</translation>
    </message>
    <message>
        <source>гектометры</source>
        <translation>hectometers</translation>
    </message>
    <message>
        <source>гигаметры</source>
        <translation>gigameters</translation>
    </message>
    <message>
        <source>километры</source>
        <translation>kilometers</translation>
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
</context>
<context>
    <name>norvia::drawings</name>
    <message>
        <source>Некорректное обозначение координатной оси %1</source>
        <translation>Invalid coordinate axis name %1</translation>
    </message>
    <message>
        <source>Ошибка при получении единиц измерения DWG-DGN</source>
        <translation>Error getting the DWG-DGN units</translation>
    </message>
    <message>
        <source>DWG-DGN: единицы измерения &apos;%1&apos; не поддерживаются. Заменено на &apos;%2&apos;</source>
        <translation>DWG-DGN: units &apos;%1&apos; are not supported. Replaced with &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Неизвестные единицы измерения DWG-DGN</source>
        <translation>Unknown DWG-DGN units</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::AxisRotationCode</name>
    <message>
        <source>Недостаточная длина строки &apos;%1&apos;</source>
        <translation>String &apos;%1&apos; is too short</translation>
    </message>
    <message>
        <source>Слишком длинная строка &apos;%1...&apos;</source>
        <translation>String &apos;%1...&apos; is too long</translation>
    </message>
    <message>
        <source>Должно быть 4 символа</source>
        <translation>Must be 4 characters</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnException</name>
    <message>
        <source>Ошибка чтения атрибута {0} типа {1}</source>
        <translation>Error reading attribute {0} of type {1}</translation>
    </message>
    <message>
        <source>Ошибка DWG-DGN</source>
        <translation>DWG-DGN error</translation>
    </message>
</context>
<context>
    <name>norvia::drawings::DwgDgnGeoServices</name>
    <message>
        <source>Чтение геоданных</source>
        <translation>Reading geodata</translation>
    </message>
</context>
</TS>
