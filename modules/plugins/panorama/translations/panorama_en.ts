<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>PanoramaInterface</name>
    <message>
        <source>Объектов %1. Слой %2. Код Rsc %3</source>
        <translation>Objects %1. Layer %2. Rsc code %3</translation>
    </message>
    <message>
        <source>Вставлены:</source>
        <translation>Inserted:</translation>
    </message>
    <message>
        <source>Ошибка при создании объекта</source>
        <translation>Error creating an object</translation>
    </message>
    <message>
        <source>Ошибка при рисовании объекта.</source>
        <translation>Error drawing an object.</translation>
    </message>
    <message>
        <source>Ошибка вставки точки</source>
        <translation>Error inserting a point</translation>
    </message>
    <message>
        <source>Ошибка создания дочернего объекта</source>
        <translation>Error creating a subject</translation>
    </message>
    <message>
        <source>Ошибка при сохранении объекта</source>
        <translation>Error saving an object</translation>
    </message>
    <message>
        <source>Ошибка при удалении объекта</source>
        <translation>Error deleting an object</translation>
    </message>
    <message>
        <source>Удалены:</source>
        <translation>Deleted:</translation>
    </message>
    <message>
        <source>Проблемы в процессе отмены операции</source>
        <translation>Problems while undoing the operation</translation>
    </message>
    <message>
        <source>Проблемы в процессе повтора операции</source>
        <translation>Problems while redoing the operation</translation>
    </message>
    <message>
        <source>Неверный номер слоя %1</source>
        <translation>Wrong layer number %1</translation>
    </message>
    <message>
        <source>Ошибка записи семантики</source>
        <translation>Semantic write error</translation>
    </message>
</context>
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
    <message>
        <source>Центр</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>Длина:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>Периметр:</source>
        <translation>Perimeter:</translation>
    </message>
    <message>
        <source>Количество линий:</source>
        <translation>Number of lines:</translation>
    </message>
    <message>
        <source>Количество полигонов:</source>
        <translation>Number of polygons:</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Код Rsc</source>
        <translation>Rsc code</translation>
    </message>
    <message>
        <source>Выбор слоя и оформления</source>
        <translation>Choice of layer and kind</translation>
    </message>
</context>
<context>
    <name>SxfImportDialog</name>
    <message>
        <source>Открытие SXF</source>
        <translation>Open SXF</translation>
    </message>
    <message>
        <source>Входной файл:</source>
        <translation>Input file:</translation>
    </message>
    <message>
        <source>Классификатор:</source>
        <translation>Classifier:</translation>
    </message>
    <message>
        <source>Выходной файл:</source>
        <translation>Output file:</translation>
    </message>
    <message>
        <source>TAB файл:</source>
        <translation>TAB file:</translation>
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
    <message>
        <source>Неподдерживаемый тип объекта %1</source>
        <translation>Unsupported object type %1</translation>
    </message>
</context>
<context>
    <name>norvia::PanoramaRasterAsVectorExtension</name>
    <message>
        <source>Неподдерживаемый тип объекта (%1)</source>
        <translation>Unsupported object type (%1)</translation>
    </message>
    <message>
        <source>Сервис стилей не инициализирован</source>
        <translation>The style service is not initialized</translation>
    </message>
</context>
<context>
    <name>norvia::PanoramaSocketClient</name>
    <message>
        <source>Ошибка сокета: %1</source>
        <translation>Socket error: %1</translation>
    </message>
    <message>
        <source>Подсоединяемся к порту %1</source>
        <translation>Connecting to port %1</translation>
    </message>
    <message>
        <source>Код ошибки %1. %2</source>
        <translation>Error code %1. %2</translation>
    </message>
</context>
<context>
    <name>norvia::PanoramaSocketProcess</name>
    <message>
        <source>Отсутствует файл &apos;%1&apos;</source>
        <translation>File &apos;%1&apos; is missing</translation>
    </message>
    <message>
        <source>Нет свободного порта для службы панорамы</source>
        <translation>No free port for the Panorama service</translation>
    </message>
    <message>
        <source>Ошибка запуска сервера Панорамы: код %1</source>
        <translation>Panorama server start error: code %1</translation>
    </message>
    <message>
        <source>Выгрузка процесса сервера Панорама: код %1</source>
        <translation>Panorama server process unloaded: code %1</translation>
    </message>
    <message>
        <source>Запуск службы панорамы по порту %1</source>
        <translation>Starting the Panorama service on port %1</translation>
    </message>
    <message>
        <source>остановлен</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>Ошибка при запуске процесса работы с файлами ГИС &quot;Панорама&quot;</source>
        <translation>Error starting the process for GIS &quot;Panorama&quot; files</translation>
    </message>
    <message>
        <source>Панорама</source>
        <translation>Panorama</translation>
    </message>
    <message>
        <source>не запущен</source>
        <translation>not running</translation>
    </message>
    <message>
        <source>запускается</source>
        <translation>starting</translation>
    </message>
    <message>
        <source>выполняется</source>
        <translation>running</translation>
    </message>
    <message>
        <source>Статус процесса сервера Панорама: %1</source>
        <translation>Panorama server process state: %1</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaGeometryInformationWidget</name>
    <message>
        <source>Границы геометрии</source>
        <translation>Geometry bounds</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>Количество полигонов:</source>
        <translation>Number of polygons:</translation>
    </message>
    <message>
        <source>Количество сегментов:</source>
        <translation>Number of segments:</translation>
    </message>
    <message>
        <source>Периметр:</source>
        <translation>Perimeter:</translation>
    </message>
    <message>
        <source>Площадь:</source>
        <translation>Area:</translation>
    </message>
    <message>
        <source>Диапазон видимости</source>
        <translation>Visibility range</translation>
    </message>
    <message>
        <source>От:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>До:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Appearance</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaInformationModel</name>
    <message>
        <source>%1 (таблица %2)</source>
        <translation>%1 (table %2)</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaLayerDecorationPropertiesWidget</name>
    <message>
        <source>Вид карты</source>
        <translation>Map view</translation>
    </message>
    <message>
        <source>Нормальный</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Принтерный</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>Схематичный</source>
        <translation>Schematic</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Все цвета</source>
        <translation>All colours</translation>
    </message>
    <message>
        <source>Оттенки серого</source>
        <translation>Greyscale</translation>
    </message>
    <message>
        <source>Подложка</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Прозрачная</source>
        <translation>Transparent</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaLayerPropertiesWidget</name>
    <message>
        <source>Отображение слоя</source>
        <translation>Layer display</translation>
    </message>
    <message>
        <source>Листы</source>
        <translation>Sheets</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaLayerSheetListModel</name>
    <message>
        <source>Номенклатура</source>
        <translation>Nomenclature</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Видимость</source>
        <translation>Visibility</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaLayerStyleWidget</name>
    <message>
        <source>Показывать узлы</source>
        <translation>Show nodes</translation>
    </message>
</context>
<context>
    <name>norvia::gui::PanoramaObjectInformationModel</name>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Ключ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Слой</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SxfImportDialog</name>
    <message>
        <source>Не задано имя входного файла</source>
        <translation>No input file name given</translation>
    </message>
    <message>
        <source>Входной файл &apos;%1&apos; не существует</source>
        <translation>Input file &apos;%1&apos; does not exist</translation>
    </message>
    <message>
        <source>Не задано имя файла для классификатора</source>
        <translation>No classifier file name given</translation>
    </message>
    <message>
        <source>Файл классификатора %1 не существует</source>
        <translation>Classifier file %1 does not exist</translation>
    </message>
    <message>
        <source>Не задано имя выходного файла</source>
        <translation>No output file name given</translation>
    </message>
    <message>
        <source>Тип выходного файла (%1) не совпадает с форматом входных данных (%2)</source>
        <translation>Output file type (%1) does not match the input data format (%2)</translation>
    </message>
    <message>
        <source>Не задано имя TAB файла</source>
        <translation>No TAB file name given</translation>
    </message>
    <message>
        <source>Задано неверное расширение для TAB файла (%1)</source>
        <translation>Wrong extension of the TAB file (%1)</translation>
    </message>
    <message>
        <source>Файлы ГИС &quot;Панорама&quot; (*.sxf)</source>
        <translation>&quot;Panorama&quot; GIS files (*.sxf)</translation>
    </message>
    <message>
        <source>Входной файл</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>Файлы классификатора ГИС &quot;Панорама&quot; (*.rsc)</source>
        <translation>&quot;Panorama&quot; GIS classifier files (*.rsc)</translation>
    </message>
    <message>
        <source>Файл классификатора</source>
        <translation>Classifier file</translation>
    </message>
    <message>
        <source>Сохранение файла</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>Файлы ГИС &quot;Панорама&quot; (*.%1)</source>
        <translation>&quot;Panorama&quot; GIS files (*.%1)</translation>
    </message>
    <message>
        <source>Импорт SXF</source>
        <translation>SXF import</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; уже существует.</source>
        <translation>File &apos;%1&apos; already exists.</translation>
    </message>
    <message>
        <source>Удалить его?</source>
        <translation>Delete it?</translation>
    </message>
    <message>
        <source>Начинаем импорт</source>
        <translation>Starting the import</translation>
    </message>
    <message>
        <source>Входной файл &apos;%1&apos;</source>
        <translation>Input file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Классификатор %1</source>
        <translation>Classifier %1</translation>
    </message>
    <message>
        <source>Выходной файл &apos;%1&apos;</source>
        <translation>Output file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Начинаем процесс</source>
        <translation>Starting the process</translation>
    </message>
    <message>
        <source>Прервано пользователем</source>
        <translation>Cancelled by the user</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Прогресс %1</source>
        <translation>Progress %1</translation>
    </message>
    <message>
        <source>~Прогресс %1</source>
        <translation>~Progress %1</translation>
    </message>
</context>
</TS>
