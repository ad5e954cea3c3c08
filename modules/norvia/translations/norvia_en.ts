<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ActionText</name>
    <message>
        <source>Мозаикой</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Каскадом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть текущее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрытие текущего окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть все окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрытие всех окон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Информация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Получение информации по точке на карте</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Legal</name>
    <message>
        <source>ГИС Норвия</source>
        <comment>display</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Действие %0 не найдено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новый отчет...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание нового отчета</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть таблицы...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрытие одной или нескольких таблиц</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрытие всех таблиц</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новая карта...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание нового окна Карты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание таблицы в формате Torvel TAB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытие файлов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключиться к БД...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание нового подключения к базе данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть из БД...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытие таблицы из базы данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключиться от БД...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключение от базы данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть рабочий набор...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытие рабочего набора. 
Рабочий набор - совокупность источников данных и окон Карт, Списков, Отчётов.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить рабочий набор...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранение рабочего набора. 
Рабочий набор - совокупность источников данных и окон Карт, Списков, Отчётов.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новая легенда...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание легенды для карты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить тематику</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавление тематического слоя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новый список...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытие таблицы в виде списка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Управление слоями</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть шаблон отчета</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать отчет, используя шаблон отчета</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Найти</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Простой выбор записей из одной таблицы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Регистрация растра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Посмотреть/изменить информацию о контрольных точках растра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход из программы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>СУБД</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл &apos;%1&apos; недоступен или не существует</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список панелей</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список окон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не найден %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл %0 не существует</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть рабочее пространство последнего сеанса?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
