<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Engine</name>
    <message>
        <source>Не инициализировано</source>
        <translation>Not initialised</translation>
    </message>
    <message>
        <source>Загрузка расширения %0: %1</source>
        <translation>Loading the extension %0: %1</translation>
    </message>
</context>
<context>
    <name>norvia::TabPlugin</name>
    <message>
        <source>Векторные символы</source>
        <translation>Vector symbols</translation>
    </message>
    <message>
        <source>Стиль текста Torvel</source>
        <translation>Torvel text style</translation>
    </message>
    <message>
        <source>Стиль коллекций Torvel</source>
        <translation>Torvel collection style</translation>
    </message>
    <message>
        <source>Стиль текста...</source>
        <translation>Text style...</translation>
    </message>
    <message>
        <source>Назначить шрифт, начертание, цвет и выравнивание текстового объекта</source>
        <translation>Set the font, style, colour and alignment of a text object</translation>
    </message>
    <message>
        <source>Эллипс</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Рисование эллипсов.
Используйте SHIFT чтобы нарисовать окружность и CTRL чтобы рисовать от центра.</source>
        <translation>Draws ellipses.
Use SHIFT to draw a circle and CTRL to draw from the centre.</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Рисование прямоугольников.
Используйте SHIFT для рисования квадрата и CTRL для рисования от центра.</source>
        <translation>Draws rectangles.
Use SHIFT to draw a square and CTRL to draw from the centre.</translation>
    </message>
    <message>
        <source>Скругленный прямоугольник</source>
        <translation>Rounded rectangle</translation>
    </message>
    <message>
        <source>Рисование скругленных прямоугольников.
Используйте SHIFT для рисования квадрата и CTRL для рисования от центра.</source>
        <translation>Draws rounded rectangles.
Use SHIFT to draw a square and CTRL to draw from the centre.</translation>
    </message>
    <message>
        <source>Дуга</source>
        <translation>Arc</translation>
    </message>
    <message>
        <source>Рисование дуг</source>
        <translation>Draws arcs</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Добавление текстовых объектов.
ESCAPE - отменить создание текста.
CTRL-V - вставка текста из буфера обмена.
CTRL-ENTER - добавление новой строки.
BACKSPACE - удалить последний символ.
</source>
        <translation>Adds text objects.
ESCAPE cancels the text.
CTRL-V pastes text from the clipboard.
CTRL-ENTER adds a new line.
BACKSPACE deletes the last character.
</translation>
    </message>
</context>
</TS>
