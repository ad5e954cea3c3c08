<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Неверный символ %1</source>
        <translation>Invalid character %1</translation>
    </message>
    <message>
        <source>Ошибка обратного преобразования прямоугольника %1</source>
        <translation>Inverse transformation of the rectangle %1 failed</translation>
    </message>
    <message>
        <source>Не могу записать тайл в файл &apos;%1&apos;: %2</source>
        <translation>Cannot write the tile to the file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Каталог кэша: %1</source>
        <translation>Cache folder: %1</translation>
    </message>
    <message>
        <source>Инициализировано тайлов из кэша %1 шт.</source>
        <translation>Tiles found in the cache: %1</translation>
    </message>
    <message>
        <source>не могу создать каталог</source>
        <translation>cannot create the folder</translation>
    </message>
    <message>
        <source>Охват тайлов источника &apos;%0&apos; должен быть квадратом %1.</source>
        <translation>The tile extent of the source &apos;%0&apos; must be a square %1.</translation>
    </message>
    <message>
        <source>Не могу записать файл &apos;%1&apos;: %2</source>
        <translation>Cannot write the file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не могу открыть файл &apos;%1&apos;</source>
        <translation>Cannot open the file &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Ошибка разбора xml</source>
        <translation>XML parse error</translation>
    </message>
    <message>
        <source>На задана система координат</source>
        <translation>No coordinate system given</translation>
    </message>
</context>
<context>
    <name>TmsDataSource</name>
    <message>
        <source>Не могу сгенерировать имя каталога для %1</source>
        <translation>Cannot make a folder name for %1</translation>
    </message>
    <message>
        <source>Не могу создать каталог для кэша %1</source>
        <translation>Cannot create the cache folder %1</translation>
    </message>
    <message>
        <source>Ошибочная инициализация КС</source>
        <translation>Coordinate systems are not initialised</translation>
    </message>
    <message>
        <source>Перенаправление на неподдерживаемый адрес %1</source>
        <translation>Redirected to an unsupported address %1</translation>
    </message>
    <message>
        <source>Слишком много перенаправлений (более %1)</source>
        <translation>Too many redirects (more than %1)</translation>
    </message>
    <message>
        <source>Ошибка чтения данных</source>
        <translation>Data read error</translation>
    </message>
</context>
<context>
    <name>norvia::TmsDataProvider</name>
    <message>
        <source>Тайловые сервисы</source>
        <translation>Tile services</translation>
    </message>
</context>
<context>
    <name>norvia::TmsLayer</name>
    <message>
        <source>Устанавливаем уровень %1</source>
        <translation>Setting level %1</translation>
    </message>
    <message>
        <source>Слишком большой размер выходного растра %1</source>
        <translation>The output raster %1 is too large</translation>
    </message>
</context>
</TS>
