<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Dunmore</name>
    <message>
        <source>Usage: Dunmore &lt;.map file name&gt;... 
Options: html[:&lt;output file name&gt;] - output results in html format 
	 text[:&lt;output file name&gt;] - output results in text format (default) 
	 svg - output visualization in svg format (default) 
	 map - output visualization also in map format 
	 speed - estimate search speed 
	 help - this description 
</source>
        <translation>Использование: Dunmore &lt;имя файла .map&gt;... 
Параметры: html[:&lt;имя файла отчёта&gt;] - отчёт в формате html 
	 text[:&lt;имя файла отчёта&gt;] - отчёт в текстовом формате (по умолчанию) 
	 svg - изображение в формате svg (по умолчанию) 
	 map - изображение также в формате map 
	 speed - оценка скорости поиска 
	 help - это описание 
</translation>
    </message>
    <message>
        <source>Dunmore: no such file or directory: %1
</source>
        <translation>Dunmore: нет такого файла или папки: %1
</translation>
    </message>
    <message>
        <source>Dunmore: no MAP file in %1
</source>
        <translation>Dunmore: в папке %1 нет файлов MAP
</translation>
    </message>
    <message>
        <source>Dunmore: not a MAP file: %1
</source>
        <translation>Dunmore: не файл MAP: %1
</translation>
    </message>
</context>
</TS>
