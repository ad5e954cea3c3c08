<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ToolText</name>
    <message>
        <source>Переключиться на ленточный интерфейс</source>
        <translation>Switch to the ribbon interface</translation>
    </message>
</context>
<context>
    <name>norvia::MainWindowConfiguratorQtitan</name>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Не удалось найти действие %1</source>
        <translation>The action %1 was not found</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Скрыть</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Стили</source>
        <translation>Styles</translation>
    </message>
    <message>
        <source>Серая</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>Белая</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Черная</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Классический интерфейс</source>
        <translation>Classic interface</translation>
    </message>
    <message>
        <source>По умолчанию</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Смена интерфейса</source>
        <translation>Change of interface</translation>
    </message>
    <message>
        <source>Чтобы изменения вступили в силу, перезапустите приложение</source>
        <translation>Restart the application for the changes to take effect</translation>
    </message>
</context>
<context>
    <name>norvia::TitanConfiguratorExtension</name>
    <message>
        <source>Ленточный</source>
        <translation>Ribbon</translation>
    </message>
</context>
<context>
    <name>norvia::gui::SwitchToRibbonInterface</name>
    <message>
        <source>Смена интерфейса</source>
        <translation>Change of interface</translation>
    </message>
    <message>
        <source>После ручной перезагрузки приложения будет использоваться ленточный интерфейс. Продолжить?</source>
        <translation>After you restart the application it will use the ribbon interface. Go on?</translation>
    </message>
</context>
</TS>
