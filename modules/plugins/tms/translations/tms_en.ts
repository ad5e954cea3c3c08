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
    <name>norvia::TmsDataObjectOpenerExtension</name>
    <message>
        <source>Тайловые сервисы</source>
        <translation>Tile services</translation>
    </message>
    <message>
        <source>Нет доступных тайловых сервисов</source>
        <translation>No tile services available</translation>
    </message>
    <message>
        <source>Не найдено ни одного тайлового сервиса.
Обратитесь к документации пользователя для ознакомления с процедурой их добавления.</source>
        <translation>No tile service was found.
See the user documentation for how to add them.</translation>
    </message>
    <message>
        <source>Настроить...</source>
        <translation>Configure...</translation>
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
    <name>norvia::TmsItemEditDialog</name>
    <message>
        <source>Редактировать подключение</source>
        <translation>Edit connection</translation>
    </message>
    <message>
        <source>New connection 1</source>
        <translation>New connection 1</translation>
    </message>
    <message>
        <source>Название подключения</source>
        <translation>Connection name</translation>
    </message>
    <message>
        <source>Аутентификация</source>
        <translation>Authentication</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Мин. уровень</source>
        <translation>Min. level</translation>
    </message>
    <message>
        <source>Макс. уровень</source>
        <translation>Max. level</translation>
    </message>
    <message>
        <source>Разрешение тайлов</source>
        <translation>Tile resolution</translation>
    </message>
    <message>
        <source>Данные о правообладателе</source>
        <translation>Copyright holder</translation>
    </message>
    <message>
        <source>Система координат</source>
        <translation>Coordinate system</translation>
    </message>
    <message>
        <source>Охват</source>
        <translation>Extent</translation>
    </message>
    <message>
        <source>%1 (256x256) / 96 DPI</source>
        <translation>%1 (256x256) / 96 DPI</translation>
    </message>
    <message>
        <source>Стандартное</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>%1 (512x512) / 192 DPI</source>
        <translation>%1 (512x512) / 192 DPI</translation>
    </message>
    <message>
        <source>Высокое</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Название подключения пустое</source>
        <translation>The connection name is empty</translation>
    </message>
    <message>
        <source>Адрес должен содержать переменные %1 или %2</source>
        <translation>The address must contain the variables %1 or %2</translation>
    </message>
    <message>
        <source>Система координат пустая</source>
        <translation>The coordinate system is empty</translation>
    </message>
    <message>
        <source>Проверка охвата</source>
        <translation>Extent check</translation>
    </message>
    <message>
        <source>Охват должен быть квадратом</source>
        <translation>The extent must be a square</translation>
    </message>
    <message>
        <source>Проверка подключения</source>
        <translation>Connection check</translation>
    </message>
</context>
<context>
    <name>norvia::TmsItemModel</name>
    <message>
        <source>С</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Системный</source>
        <translation>System</translation>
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
<context>
    <name>norvia::TmsSourcesDialog</name>
    <message>
        <source>Список подключений к тайловым сервисам</source>
        <translation>Tile service connections</translation>
    </message>
    <message>
        <source>Открытые тайловые сервисы полностью сохраняются в рабочих наборах, включая возможные ключи.</source>
        <translation>Open tile services are saved in workspaces in full, keys included.</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Подключения к TMS</source>
        <translation>TMS connections</translation>
    </message>
    <message>
        <source>Удалить выбранные строки?</source>
        <translation>Delete the selected rows?</translation>
    </message>
    <message>
        <source>Подключение к тайловому сервису</source>
        <translation>Tile service connection</translation>
    </message>
    <message>
        <source>Подключение с таким названием уже существует.</source>
        <translation>A connection of this name exists already.</translation>
    </message>
    <message>
        <source>Укажите другое название.</source>
        <translation>Give another name.</translation>
    </message>
    <message>
        <source>Добавить подключение</source>
        <translation>Add connection</translation>
    </message>
</context>
</TS>
