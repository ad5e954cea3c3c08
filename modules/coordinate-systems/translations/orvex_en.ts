<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>norvia::cs</name>
    <message>
        <source>Добавлен каталог с ресурсами %1</source>
        <translation>Added the resource folder %1</translation>
    </message>
    <message>
        <source>Каталог с ресурсами %1 не существует</source>
        <translation>The resource folder %1 does not exist</translation>
    </message>
    <message>
        <source>Не найден файл &quot;%1&quot;. Необходимо указать путь к нему в переменной окружения %2.</source>
        <translation>File &quot;%1&quot; not found. Set its path in the environment variable %2.</translation>
    </message>
    <message>
        <source>Строка PRJ сформирована некорректно (%1)</source>
        <translation>The PRJ string is malformed (%1)</translation>
    </message>
    <message>
        <source>Неизвестный тип проекции %1</source>
        <translation>Unknown projection type %1</translation>
    </message>
    <message>
        <source>Ошибка инициализации проекции: %1</source>
        <translation>Projection initialization failed: %1</translation>
    </message>
    <message>
        <source>Исправленная КС: %1</source>
        <translation>Corrected coordinate system: %1</translation>
    </message>
    <message>
        <source>Не могу создать объект трансформации. %1</source>
        <translation>Cannot create the transformation. %1</translation>
    </message>
    <message>
        <source>Не проинициализированы КС</source>
        <translation>Coordinate systems are not initialized</translation>
    </message>
    <message>
        <source>Неверное значение проекции:%1</source>
        <translation>Invalid projection value:%1</translation>
    </message>
    <message>
        <source>Не могу определить дополнительные параметры датума</source>
        <translation>Cannot determine the datum&apos;s additional parameters</translation>
    </message>
    <message>
        <source>Не могу определить единицы измерения.</source>
        <translation>Cannot determine the units.</translation>
    </message>
    <message>
        <source>Неподдерживаемый тип %1</source>
        <translation>Unsupported type %1</translation>
    </message>
    <message>
        <source>Без имени</source>
        <translation>Untitled</translation>
    </message>
</context>
<context>
    <name>norvia::cs::CoordSystem</name>
    <message>
        <source>Не могу задать пустые границы</source>
        <translation>Cannot set empty bounds</translation>
    </message>
    <message>
        <source>Не проинициализированы КС</source>
        <translation>Coordinate systems are not initialized</translation>
    </message>
    <message>
        <source>Не могу определить единицы измерения (%1) КС (%2).</source>
        <translation>Cannot determine the units (%1) of the coordinate system (%2).</translation>
    </message>
    <message>
        <source>Не могу получить параметр</source>
        <translation>Cannot get the parameter</translation>
    </message>
    <message>
        <source>Не могу получить параметры</source>
        <translation>Cannot get the parameters</translation>
    </message>
    <message>
        <source>Ошибка экспорта КС в формат proj
%1
%2</source>
        <translation>Failed to export the coordinate system to proj format
%1
%2</translation>
    </message>
    <message>
        <source>Ошибка экспорта координатной системы в формат %0. %1</source>
        <translation>Failed to export the coordinate system to %0 format. %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::CoordTransform</name>
    <message>
        <source>Ошибка преобразования координат</source>
        <translation>Coordinate transformation failed</translation>
    </message>
</context>
<context>
    <name>norvia::cs::ExportToPrjException</name>
    <message>
        <source>Ошибка экспорта КС в формат MI Prj: %1</source>
        <translation>Failed to export the coordinate system to MI Prj format: %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::LinearUnit</name>
    <message>
        <source>Неизвестная единица измерения: %1</source>
        <translation>Unknown unit: %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::MapHeaderOrvexConverter</name>
    <message>
        <source>Пустая входная строка</source>
        <translation>Empty input string</translation>
    </message>
    <message>
        <source>Не могу определить тип КС (%1)</source>
        <translation>Cannot determine the coordinate system type (%1)</translation>
    </message>
</context>
<context>
    <name>norvia::cs::Mgrs</name>
    <message>
        <source>Широта не попадает в допустимые пределы (от -90 до 90 градусов)</source>
        <translation>Latitude out of range (-90 to 90 degrees)</translation>
    </message>
    <message>
        <source>Долгота не попадает в допустимые пределы (от -180 до 360 градусов)</source>
        <translation>Longitude out of range (-180 to 360 degrees)</translation>
    </message>
    <message>
        <source>Ошибка строки MGRS: строка слишком длинная, слишком короткая или содержит ошибки</source>
        <translation>Invalid MGRS string: too long, too short or malformed</translation>
    </message>
    <message>
        <source>Точность должна быть между 0 и 5 включительно</source>
        <translation>Precision must be between 0 and 5 inclusive</translation>
    </message>
    <message>
        <source>Величина большой полуоси отрицательная или равна нулю</source>
        <translation>The semi-major axis is negative or zero</translation>
    </message>
    <message>
        <source>Обратный коэффициент сжатия не попадает в допустимые пределы (от 250 до 350)</source>
        <translation>The inverse flattening is out of range (250 to 350)</translation>
    </message>
    <message>
        <source>Координата восточного положения не попадает в допустимые пределы (от 100,000 до 900,000 метров для UTM) (от 0 до 4,000,000 метров для UPS)</source>
        <translation>Easting out of range (100,000 to 900,000 meters for UTM) (0 to 4,000,000 meters for UPS)</translation>
    </message>
    <message>
        <source>Координата северного положения не попадает в допустимые пределы (от 0 до 10,000,000 метров для UTM) (от 0 до 4,000,000 метров для UPS)</source>
        <translation>Northing out of range (0 to 10,000,000 meters for UTM) (0 to 4,000,000 meters for UPS)</translation>
    </message>
    <message>
        <source>Номер зоны не попадает в допустимые пределы (от 1 до 60)</source>
        <translation>Zone number out of range (1 to 60)</translation>
    </message>
    <message>
        <source>Не задано полушарие (должно быть &apos;N&apos; или &apos;S&apos;)</source>
        <translation>No hemisphere given (must be &apos;N&apos; or &apos;S&apos;)</translation>
    </message>
    <message>
        <source>Неизвестный код ошибки %1</source>
        <translation>Unknown error code %1</translation>
    </message>
    <message>
        <source>mgrs: %1</source>
        <translation>mgrs: %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::NotEnoughtParamsException</name>
    <message>
        <source>Недостаточно параметров в строке prj</source>
        <translation>Not enough parameters in the prj string</translation>
    </message>
</context>
<context>
    <name>norvia::cs::OrvexFactory</name>
    <message>
        <source>Инициализация координатных систем</source>
        <translation>Initializing coordinate systems</translation>
    </message>
    <message>
        <source>Очистка ресурсов координатных систем</source>
        <translation>Releasing coordinate system resources</translation>
    </message>
    <message>
        <source>Строка КС пустая</source>
        <translation>The coordinate system string is empty</translation>
    </message>
    <message>
        <source>Неподдерживаемая проекция</source>
        <translation>Unsupported projection</translation>
    </message>
    <message>
        <source>Неверный формат строки proj</source>
        <translation>Invalid proj string format</translation>
    </message>
    <message>
        <source>Неверная строка КС
%1</source>
        <translation>Invalid coordinate system string
%1</translation>
    </message>
    <message>
        <source>Неверное значение %0=%1</source>
        <translation>Invalid value %0=%1</translation>
    </message>
    <message>
        <source>Ошибка импорта СК из строки WKT:
%1
(%2)</source>
        <translation>Failed to import the coordinate system from WKT:
%1
(%2)</translation>
    </message>
    <message>
        <source>Ошибка экспорта КС в формат proj</source>
        <translation>Failed to export the coordinate system to proj format</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%0&apos;</source>
        <translation>Cannot open file &apos;%0&apos;</translation>
    </message>
    <message>
        <source>Данные для SRID=%1 в файле %0 отсутствуют</source>
        <translation>No data for SRID=%1 in file %0</translation>
    </message>
</context>
<context>
    <name>norvia::cs::OrvexRect</name>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;</source>
        <translation>Cannot open file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ограничения для КС: %1</source>
        <translation>Bounds of the coordinate system: %1</translation>
    </message>
    <message>
        <source>Строка с координатной системой пустая</source>
        <translation>The coordinate system string is empty</translation>
    </message>
    <message>
        <source>Не могу рассчитать ограничивающий прямоугольник для КС (%1)</source>
        <translation>Cannot compute the bounding rectangle of the coordinate system (%1)</translation>
    </message>
</context>
<context>
    <name>norvia::cs::ProjLibMetadata</name>
    <message>
        <source>Запрос proj строки для %2=%1</source>
        <translation>Proj string requested for %2=%1</translation>
    </message>
    <message>
        <source>Запрос имени для %2=%1</source>
        <translation>Name requested for %2=%1</translation>
    </message>
    <message>
        <source>Запрос %1 строки для %2=%0</source>
        <translation>%1 string requested for %2=%0</translation>
    </message>
    <message>
        <source>Запрос ограничивающего прямоугольника для %2=%1</source>
        <translation>Bounding rectangle requested for %2=%1</translation>
    </message>
    <message>
        <source>Ошибка при инициализации проекции %1</source>
        <translation>Failed to initialize projection %1</translation>
    </message>
    <message>
        <source>Не могу создать объект трансформации. %1</source>
        <translation>Cannot create the transformation. %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::ProjectionParamsManager</name>
    <message>
        <source>Строка %1: Не удалось добавить проекцию</source>
        <translation>Line %1: could not add the projection</translation>
    </message>
    <message>
        <source>Строка %1: Не удалось добавить эллипсоид</source>
        <translation>Line %1: could not add the ellipsoid</translation>
    </message>
    <message>
        <source>Строка %1: Не удалось добавить датум</source>
        <translation>Line %1: could not add the datum</translation>
    </message>
    <message>
        <source>Строка %1: Не удалось добавить линейную единицу измерения</source>
        <translation>Line %1: could not add the linear unit</translation>
    </message>
    <message>
        <source>Строка %1: Не удалось добавить площадную единицу измерения</source>
        <translation>Line %1: could not add the area unit</translation>
    </message>
    <message>
        <source>Строка %1: Не удалось добавить метод измерения</source>
        <translation>Line %1: could not add the measurement method</translation>
    </message>
    <message>
        <source>Ошибка загрузки файла проекций %1</source>
        <translation>Failed to load the projection file %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::TorvelCoordSystem</name>
    <message>
        <source>Ошибка при освобождении ресурсов %0</source>
        <translation>Failed to release resources %0</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;</source>
        <translation>Cannot open file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Файл с проекциями: %1</source>
        <translation>Projection file: %1</translation>
    </message>
    <message>
        <source>Категорий: %1, Проекций: %2</source>
        <translation>Categories: %1, projections: %2</translation>
    </message>
    <message>
        <source>Каталог координатных систем Torvel не содержит категории с номером %1</source>
        <translation>The Torvel coordinate system catalog has no category number %1</translation>
    </message>
    <message>
        <source>Каталог координатных систем Torvel не содержит координатной системы с индексом %1,%2</source>
        <translation>The Torvel coordinate system catalog has no coordinate system with index %1,%2</translation>
    </message>
    <message>
        <source>Инициализация СК: &apos;%1&apos;</source>
        <translation>Initializing coordinate system: &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>norvia::cs::TransformInternalMesh</name>
    <message>
        <source>Неверное количество точек: %1</source>
        <translation>Invalid number of points: %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::TransformInternalVector</name>
    <message>
        <source>Пустой прямоугольник на входе %1</source>
        <translation>Empty input rectangle %1</translation>
    </message>
</context>
<context>
    <name>norvia::cs::UserCoordSystem</name>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;</source>
        <translation>Cannot open file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка чтения файла &apos;%1&apos; (строка %2): %3</source>
        <translation>Error reading file &apos;%1&apos; (line %2): %3</translation>
    </message>
    <message>
        <source>Каталог</source>
        <translation>Catalog</translation>
    </message>
    <message>
        <source>Пользовательские КС: %2 (%1)</source>
        <translation>User coordinate systems: %2 (%1)</translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; существует</source>
        <translation>File &apos;%1&apos; exists</translation>
    </message>
    <message>
        <source>Не могу создать файл &quot;%1&quot;%2</source>
        <translation>Cannot create file &quot;%1&quot;%2</translation>
    </message>
    <message>
        <source>Пользовательские КС сохранены в файле &quot;%1&quot;</source>
        <translation>User coordinate systems saved to file &quot;%1&quot;</translation>
    </message>
</context>
</TS>
