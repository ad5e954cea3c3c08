<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ArcGeometryInformationWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Границы геометрии</source>
        <translation>Geometry bounds</translation>
    </message>
    <message>
        <source>Центр геометрии</source>
        <translation>Geometry center</translation>
    </message>
    <message>
        <source>Характеристики геометрии</source>
        <translation>Geometry properties</translation>
    </message>
    <message>
        <source>Начальный угол:</source>
        <translation>Start angle:</translation>
    </message>
    <message>
        <source>Конечный угол:</source>
        <translation>End angle:</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; vertical-align:super;&quot;&gt;0&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; vertical-align:super;&quot;&gt;0&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>CharacterPickerDialog</name>
    <message>
        <source>Выбор символа</source>
        <translation>Choose a symbol</translation>
    </message>
</context>
<context>
    <name>EllipseGeometryInformationWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Границы геометрии</source>
        <translation>Geometry bounds</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Center</translation>
    </message>
</context>
<context>
    <name>FillStyleWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Стиль:</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Цвет фона:</source>
        <translation>Background color:</translation>
    </message>
    <message>
        <source>Прозрачный фон</source>
        <translation>Transparent background</translation>
    </message>
    <message>
        <source>Настройка стиля заливки</source>
        <translation>Fill style</translation>
    </message>
</context>
<context>
    <name>FontSymbolStyleWidget</name>
    <message>
        <source>Шрифт:</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Угол вращения:</source>
        <translation>Rotation angle:</translation>
    </message>
    <message>
        <source>Символ:</source>
        <translation>Symbol:</translation>
    </message>
    <message>
        <source>Тип обводки</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>Без обводки</source>
        <translation>No outline</translation>
    </message>
    <message>
        <source>Черная обводка</source>
        <translation>Black outline</translation>
    </message>
    <message>
        <source>Белая обводка</source>
        <translation>White outline</translation>
    </message>
    <message>
        <source>Тень</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Пример:</source>
        <translation>Sample:</translation>
    </message>
    <message>
        <source>Настройка стиля точечного объекта</source>
        <translation>Point style</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>LineStyleWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Стиль:</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Толщина:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Пересечения</source>
        <translation>Intersections</translation>
    </message>
    <message>
        <source>Пример:</source>
        <translation>Sample:</translation>
    </message>
    <message>
        <source>Настройка стиля линии</source>
        <translation>Line style</translation>
    </message>
</context>
<context>
    <name>PictureSymbolStyleWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Коллекция символов:</source>
        <translation>Symbol collection:</translation>
    </message>
    <message>
        <source>Символ:</source>
        <translation>Symbol:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>(в пунктах)</source>
        <translation>(in points)</translation>
    </message>
    <message>
        <source>Непрозрачный фон</source>
        <translation>Opaque background</translation>
    </message>
    <message>
        <source>Применить цвет</source>
        <translation>Apply color</translation>
    </message>
    <message>
        <source>Реальный размер</source>
        <translation>Actual size</translation>
    </message>
    <message>
        <source>Пример:</source>
        <translation>Sample:</translation>
    </message>
    <message>
        <source>Настройка стиля точечного объекта</source>
        <translation>Point style</translation>
    </message>
    <message>
        <source>Растровые символы%1</source>
        <translation>Bitmap symbols%1</translation>
    </message>
</context>
<context>
    <name>PolygonStyleWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Контур:</source>
        <translation>Border:</translation>
    </message>
    <message>
        <source>Заливка:</source>
        <translation>Fill:</translation>
    </message>
    <message>
        <source>Пример:</source>
        <translation>Sample:</translation>
    </message>
    <message>
        <source>Настройка стиля полигона</source>
        <translation>Region style</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Эллипс</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Начальный угол</source>
        <translation>Start angle</translation>
    </message>
    <message>
        <source>Конечный угол</source>
        <translation>End angle</translation>
    </message>
    <message>
        <source>Дуга</source>
        <translation>Arc</translation>
    </message>
    <message>
        <source>Центроид</source>
        <translation>Centroid</translation>
    </message>
    <message>
        <source>Установка центроида по умолчанию</source>
        <translation>Set the default centroid</translation>
    </message>
    <message>
        <source>Установка центроида в полюсе недоступности</source>
        <translation>Set the centroid at the pole of inaccessibility</translation>
    </message>
    <message>
        <source>Прямоугольник</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Скругление по горизонтали</source>
        <translation>Horizontal rounding</translation>
    </message>
    <message>
        <source>Скругление по вертикали</source>
        <translation>Vertical rounding</translation>
    </message>
    <message>
        <source>Скругленный прямоугольник</source>
        <translation>Rounded rectangle</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Начальная точка</source>
        <translation>Start point</translation>
    </message>
    <message>
        <source>Угол поворота</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>Высота</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>Ширина</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Выноска</source>
        <translation>Callout</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Радиусы</source>
        <translation>Radii</translation>
    </message>
</context>
<context>
    <name>RectangleGeometryInformationWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Границы геометрии</source>
        <translation>Geometry bounds</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Center</translation>
    </message>
</context>
<context>
    <name>RoundRectangleGeometryInformationWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Границы геометрии</source>
        <translation>Geometry bounds</translation>
    </message>
    <message>
        <source>Центр</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Радиус закруглений</source>
        <translation>Corner radius</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Большая полуось&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Semi-major axis&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Радиус по X:</source>
        <translation>X radius:</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Малая полуось&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Semi-minor axis&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Радиус по Y:</source>
        <translation>Y radius:</translation>
    </message>
</context>
<context>
    <name>TextGeometryInformationWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Стиль текста</source>
        <translation>Text style</translation>
    </message>
    <message>
        <source>Координаты начала</source>
        <translation>Start coordinates</translation>
    </message>
    <message>
        <source>Угол поворота</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; vertical-align:super;&quot;&gt;0&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; vertical-align:super;&quot;&gt;0&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>TextStylePreview</name>
    <message>
        <source>АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ 
абвгдеёжзийклмнопрстуфхцчшщъыьэюя 
0123456789 
!@#$%^&amp;*()_+~`</source>
        <comment>Образец в окне настроек стиля текста</comment>
        <translation>ABCDEFGHIJKLMNOPQRSTUVWXYZ 
abcdefghijklmnopqrstuvwxyz 
0123456789 
!@#$%^&amp;*()_+~`</translation>
    </message>
</context>
<context>
    <name>TextStyleWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Настройка стиля текста</source>
        <translation>Text style</translation>
    </message>
</context>
<context>
    <name>Torvel3SymbolStyleWidget</name>
    <message>
        <source>Стиль символов Torvel 3.0</source>
        <translation>Torvel 3.0 symbol style</translation>
    </message>
    <message>
        <source>Символ:</source>
        <translation>Symbol:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Настройка стиля символа Torvel 3.0</source>
        <translation>Torvel 3.0 symbol style settings</translation>
    </message>
</context>
<context>
    <name>TorvelTableSchemaDialog</name>
    <message>
        <source>Редактирование структуры таблицы</source>
        <translation>Edit table structure</translation>
    </message>
    <message>
        <source>Добавить поле</source>
        <translation>Add field</translation>
    </message>
    <message>
        <source>Удалить поле</source>
        <translation>Delete field</translation>
    </message>
    <message>
        <source>Переместить выше</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Переместить ниже</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Описание поля</source>
        <translation>Field description</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Точность после запятой</source>
        <translation>Decimal places</translation>
    </message>
    <message>
        <source>Строки содержат</source>
        <translation>Rows hold</translation>
    </message>
    <message>
        <source>Данные и геометрию</source>
        <translation>Data and geometry</translation>
    </message>
    <message>
        <source>Проекция...</source>
        <translation>Projection...</translation>
    </message>
    <message>
        <source>Только данные</source>
        <translation>Data only</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>TorvelTextStyleDataDialog</name>
    <message>
        <source>Настройка стиля текста</source>
        <translation>Text style</translation>
    </message>
</context>
<context>
    <name>TorvelTextStyleDataWidget</name>
    <message>
        <source>Настройка стиля текстового объекта</source>
        <translation>Text object style</translation>
    </message>
    <message>
        <source>Эффекты</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Подчеркивание</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>Курсив</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Тень</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Разрядка</source>
        <translation>Expanded</translation>
    </message>
    <message>
        <source>Все заглавные</source>
        <translation>All caps</translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Шрифт:</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Цвет:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>Межстрочный интервал</source>
        <translation>Line spacing</translation>
    </message>
    <message>
        <source>Одиночный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Полуторный</source>
        <translation>One and a half</translation>
    </message>
    <message>
        <source>Двойной</source>
        <translation>Double</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Отсутствует</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Обводка</source>
        <translation>Halo</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>Выравнивание</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>По центру</source>
        <translation>Center</translation>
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
        <source>Пример</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>Указка</source>
        <translation>Callout</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Стрелка</source>
        <translation>Arrow</translation>
    </message>
    <message>
        <source>Стиль указки</source>
        <translation>Callout style</translation>
    </message>
    <message>
        <source>Не установлен шрифт %0</source>
        <translation>Font %0 is not installed</translation>
    </message>
</context>
<context>
    <name>norvia::gui::ArcDrawTool</name>
    <message>
        <source>Начальный угол:</source>
        <translation>Start angle:</translation>
    </message>
    <message>
        <source>Конечный угол:</source>
        <translation>End angle:</translation>
    </message>
    <message>
        <source>Длина:</source>
        <translation>Length:</translation>
    </message>
</context>
<context>
    <name>norvia::gui::EllipseDrawTool</name>
    <message>
        <source>Полуось X:</source>
        <translation>X semi-axis:</translation>
    </message>
    <message>
        <source>Полуось Y:</source>
        <translation>Y semi-axis:</translation>
    </message>
</context>
</TS>
