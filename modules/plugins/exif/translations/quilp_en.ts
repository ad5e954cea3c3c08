<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>norvia::CreatePointsByExifActionController</name>
    <message>
        <source>Точечные объекты из данных EXIF</source>
        <translation>Point objects from EXIF data</translation>
    </message>
    <message>
        <source>Построение точек из данных EXIF</source>
        <translation>Points from EXIF data</translation>
    </message>
    <message>
        <source>Из EXIF</source>
        <translation>From EXIF</translation>
    </message>
    <message>
        <source>Таблица с точечными объектами успешно сохранена по адресу: 
%0</source>
        <translation>The table of point objects was saved at: 
%0</translation>
    </message>
    <message>
        <source>Не обнаружены данные EXIF в указанном каталоге: 
%0</source>
        <translation>No EXIF data found in the folder: 
%0</translation>
    </message>
    <message>
        <source>Не задан провайдер данных</source>
        <translation>No data provider given</translation>
    </message>
</context>
<context>
    <name>norvia::CreatePointsByExifDialog</name>
    <message>
        <source>Выберите папку</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>Сохранить как</source>
        <translation>Save as</translation>
    </message>
</context>
<context>
    <name>norvia::Quilp</name>
    <message>
        <source>Точки по файлам</source>
        <translation>Points from files</translation>
    </message>
    <message>
        <source>Создать таблицу точечных объектов по данным о местоположении (EXIF), содержащихся в медиафайлах. Например, в фотографиях.</source>
        <translation>Create a table of point objects from the location data (EXIF) of media files, such as photos.</translation>
    </message>
</context>
<context>
    <name>norvia::Ui_CreatePointsByExifDialog</name>
    <message>
        <source>Данные EXIF</source>
        <translation>EXIF data</translation>
    </message>
    <message>
        <source>Выберите папку..</source>
        <translation>Choose a folder..</translation>
    </message>
    <message>
        <source>Текущая проекция: </source>
        <translation>Current projection: </translation>
    </message>
    <message>
        <source>Изменить проекцию..</source>
        <translation>Change the projection..</translation>
    </message>
    <message>
        <source>Сохранить как..</source>
        <translation>Save as..</translation>
    </message>
</context>
</TS>
