<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>%1: ОШИБКА ВЫДЕЛЕНИЯ ПАМЯТИ</source>
        <translation>%1: MEMORY ALLOCATION ERROR</translation>
    </message>
    <message>
        <source>%1: НЕТ МЕСТА НА ДИСКЕ</source>
        <translation>%1: NO SPACE LEFT ON DISK</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ЧТЕНИЯ ФАЙЛА</source>
        <translation>%1: FILE READ ERROR</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ПРИ ЗАПИСИ НА ДИСК</source>
        <translation>%1: DISK WRITE ERROR</translation>
    </message>
    <message>
        <source>%1: ОШИБКА СТРУКТУРЫ ДАННЫХ</source>
        <translation>%1: DATA STRUCTURE ERROR</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ОТКРЫТИЯ ФАЙЛА</source>
        <translation>%1: FILE OPEN ERROR</translation>
    </message>
    <message>
        <source>%1: ФАЙЛ НЕ НАЙДЕН</source>
        <translation>%1: FILE NOT FOUND</translation>
    </message>
    <message>
        <source>%1: ПУТЬ НЕ НАЙДЕН</source>
        <translation>%1: PATH NOT FOUND</translation>
    </message>
    <message>
        <source>%1: ФАЙЛ УЖЕ СУЩЕСТВУЕТ</source>
        <translation>%1: FILE ALREADY EXISTS</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ЗАКРЫТИЯ ФАЙЛА</source>
        <translation>%1: FILE CLOSE ERROR</translation>
    </message>
    <message>
        <source>%1: ОШИБКА СОЗДАНИЯ ФАЙЛА</source>
        <translation>%1: FILE CREATION ERROR</translation>
    </message>
    <message>
        <source>%1: СЛИШКОМ МНОГО ОТКРЫТЫХ ФАЙЛОВ</source>
        <translation>%1: TOO MANY OPEN FILES</translation>
    </message>
    <message>
        <source>%1: УСТАРЕВШАЯ ВЕРСИЯ ДАННЫХ</source>
        <translation>%1: OUTDATED DATA VERSION</translation>
    </message>
    <message>
        <source>%1: НЕСОВПАДЕНИЕ ВЕРСИИ MAPACCES.DLL</source>
        <translation>%1: MAPACCES.DLL VERSION MISMATCH</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ВХОДНЫХ ПАРАМЕТРОВ</source>
        <translation>%1: INVALID INPUT PARAMETERS</translation>
    </message>
    <message>
        <source>%1: НЕТ ПРАВ ДОСТУПА</source>
        <translation>%1: ACCESS DENIED</translation>
    </message>
    <message>
        <source>%1: ОШИБОЧНЫЙ ТИП ПРОЕКЦИИ</source>
        <translation>%1: WRONG PROJECTION TYPE</translation>
    </message>
    <message>
        <source>%1: ОШИБОЧНЫЕ ДАННЫЕ О ПРОЕКЦИИ</source>
        <translation>%1: WRONG PROJECTION DATA</translation>
    </message>
    <message>
        <source>%1: ОБЪЕКТ ЗА ПРЕДЕЛАМИ РАЙОНА</source>
        <translation>%1: OBJECT OUTSIDE THE AREA</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ПРИ ДОБАВЛЕНИИ ОБЪЕКТА</source>
        <translation>%1: ERROR ADDING THE OBJECT</translation>
    </message>
    <message>
        <source>%1: ОШИБКА СОСТОЯНИЯ КЛАССИФИКАТОРА</source>
        <translation>%1: CLASSIFIER STATE ERROR</translation>
    </message>
    <message>
        <source>%1: КОД/ЗНАЧЕНИЕ НЕ НАЙДЕНО</source>
        <translation>%1: CODE/VALUE NOT FOUND</translation>
    </message>
    <message>
        <source>%1: ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ РАБОТЫ</source>
        <translation>%1: FORCED TERMINATION</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ЗАГРУЗКИ БИБЛИОТЕКИ</source>
        <translation>%1: LIBRARY LOAD ERROR</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ПОИСКА ТОЧКИ ВХОДА</source>
        <translation>%1: ENTRY POINT NOT FOUND</translation>
    </message>
    <message>
        <source>%1: ЧИСЛО ТОЧЕК БОЛЬШЕ ДОПУСТИМОГО</source>
        <translation>%1: TOO MANY POINTS</translation>
    </message>
    <message>
        <source>%1: МЕТРИКА ОБЪЕКТОВ НЕ ПЕРЕСЕКАЕТСЯ  10/10/01</source>
        <translation>%1: OBJECT METRICS DO NOT INTERSECT  10/10/01</translation>
    </message>
    <message>
        <source>%1: МЕТРИКА ИСХОДНОГО ОБЪЕКТА НЕЗАМКНУТА</source>
        <translation>%1: SOURCE OBJECT METRICS NOT CLOSED</translation>
    </message>
    <message>
        <source>%1: ЧИСЛО ТОЧЕК ОБЪЕКТА-РЕЗУЛЬТАТА БОЛЬШЕ ДОПУСТИМОГО</source>
        <translation>%1: TOO MANY POINTS IN THE RESULTING OBJECT</translation>
    </message>
    <message>
        <source>%1: ПОПЫТКА ДОБАВИТЬ ИМЕЮЩИЙСЯ ОБЪЕКТ</source>
        <translation>%1: ATTEMPT TO ADD AN EXISTING OBJECT</translation>
    </message>
    <message>
        <source>%1: ОШИБКА СТРУКТУРЫ ОБЪЕКТА</source>
        <translation>%1: OBJECT STRUCTURE ERROR</translation>
    </message>
    <message>
        <source>%1: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЛОЯ</source>
        <translation>%1: ATTEMPT TO WRITE A DUPLICATE LAYER NAME</translation>
    </message>
    <message>
        <source>%1: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЕМАНТИКИ</source>
        <translation>%1: ATTEMPT TO WRITE A DUPLICATE SEMANTIC NAME</translation>
    </message>
    <message>
        <source>%1: НЕЛЬЗЯ ИЗМЕНЯТЬ КОД СЕМАНТИКИ,ОНА ОБЯЗАТЕЛЬНА ДЛЯ ОБЪЕКТОВ ЛИБО ВЛИЯЕТ НА ВИД</source>
        <translation>%1: THE SEMANTIC CODE CANNOT BE CHANGED, IT IS REQUIRED FOR OBJECTS OR AFFECTS THEIR LOOK</translation>
    </message>
    <message>
        <source>%1: ПОВТОРНЫЙ КОД СЕМАНТИКИ</source>
        <translation>%1: DUPLICATE SEMANTIC CODE</translation>
    </message>
    <message>
        <source>%1: НЕЛЬЗЯ ИЗМЕНЯТЬ ТИП - СЕМАНТИКА ВЛИЯЕТ НА ВИД ОБЪЕКТОВ</source>
        <translation>%1: THE TYPE CANNOT BE CHANGED - THE SEMANTIC AFFECTS THE LOOK OF OBJECTS</translation>
    </message>
    <message>
        <source>%1: НЕЛЬЗЯ ИЗМЕНЯТЬ ПОВТОРЯЕМОСТЬ - СЕМАНТИКА ВЛИЯЕТ НА ВИД ОБЪЕКТОВ</source>
        <translation>%1: THE REPEATABILITY CANNOT BE CHANGED - THE SEMANTIC AFFECTS THE LOOK OF OBJECTS</translation>
    </message>
    <message>
        <source>%1: НЕ СОГЛАСОВАННЫЕ УМОЛЧАНИЯ</source>
        <translation>%1: INCONSISTENT DEFAULTS</translation>
    </message>
    <message>
        <source>%1: ОШИБОЧНЫЙ СИНТАКСИС</source>
        <translation>%1: WRONG SYNTAX</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ЗАПИСИ СЕМАНТИКИ</source>
        <translation>%1: SEMANTIC WRITE ERROR</translation>
    </message>
    <message>
        <source>%1: НЕСООТВЕТСТВИЕ СКОБОК</source>
        <translation>%1: UNBALANCED BRACKETS</translation>
    </message>
    <message>
        <source>%1: СЛИШКОМ БОЛЬШАЯ ФОРМУЛА</source>
        <translation>%1: FORMULA TOO LONG</translation>
    </message>
    <message>
        <source>%1: ОШИБКА ПРИ ВЫЧИСЛЕНИЯХ</source>
        <translation>%1: CALCULATION ERROR</translation>
    </message>
    <message>
        <source>Неизвестный код ошибки: %1</source>
        <translation>Unknown error code: %1</translation>
    </message>
    <message>
        <source>Ошибка создания файла &apos;%0&apos;%1</source>
        <translation>Error creating the file &apos;%0&apos;%1</translation>
    </message>
</context>
<context>
    <name>norvia::PanoramaDataProvider</name>
    <message>
        <source>Провайдер файлов ГИС &apos;Панорама&apos;</source>
        <translation>Provider of &apos;Panorama&apos; GIS files</translation>
    </message>
    <message>
        <source>ГИС Панорама</source>
        <translation>Panorama GIS</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; не существует</source>
        <translation>File &apos;%1&apos; does not exist</translation>
    </message>
</context>
<context>
    <name>norvia::PanoramaInterface</name>
    <message>
        <source>Координатная система не определена для %1</source>
        <translation>No coordinate system is defined for %1</translation>
    </message>
    <message>
        <source>Ошибка отрисовки слоя панорама</source>
        <translation>Error drawing the panorama layer</translation>
    </message>
    <message>
        <source>Недостаточно точек (%1) для %2</source>
        <translation>Not enough points (%1) for %2</translation>
    </message>
    <message>
        <source>Ошибка при создании объекта</source>
        <translation>Error creating an object</translation>
    </message>
    <message>
        <source>Панорама</source>
        <translation>Panorama</translation>
    </message>
</context>
</TS>
