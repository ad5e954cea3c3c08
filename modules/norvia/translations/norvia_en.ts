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
<context>
    <name>MainWindowImpl</name>
    <message>
        <source>Файл &apos;%1&apos;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытие файла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Некоторые из заданных файлов не были открыты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл не открыт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл не найден %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неизвестный тип файла &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена открытия файла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавление объекта %0 (тип %1) прошло неудачно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Изменения в таблице %1 были восстановлены</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Восстановление изменений</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создание файла транзакций</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>При создании файла транзакций возникла следующая ошибка:&lt;br/&gt;&lt;br/&gt;%0&lt;br/&gt;Продолжить открытие этого файла в режиме только для чтения?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не определен провайдер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при открытии базы данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выберите источник данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открытые данные</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>С данной сессией связаны открытые объекты.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть их?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть полученный файл &apos;%1&apos;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть полученные файлы?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Имя источника</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выберите таблицу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выберите таблицы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть в окне с заданным номером %0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Координатная система не определена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор слоя для карты</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NorviaApplication</name>
    <message>
        <source>%0&lt;br&gt;&lt;b&gt;Удалите файл настроек&lt;/b&gt;</source>
        <translation>%0&lt;br&gt;&lt;b&gt;Delete the settings file&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Ошибка сериализации</source>
        <translation>Serialization error</translation>
    </message>
</context>
<context>
    <name>OpenDataSourceDialog</name>
    <message>
        <source>Открытие данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Данные</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть в новом окне</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить в активное окно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Применить для всех</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Использовать настройки предыдущей версии?</source>
        <translation>Use the settings of the previous version?</translation>
    </message>
    <message>
        <source>Копирование настроек</source>
        <translation>Copying the settings</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Размер файла &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Размер изображения %1 x %2 пикселей.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при открытии исходного файла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при повороте исходного растра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при создании тайлов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка при создании пирамиды</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::MainJsonOpener</name>
    <message>
        <source>Выберите способ открытия</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выберите объект</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Повторное открытие данных</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Объекты данных из &apos;%0&apos; уже открыты</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>norvia::RetileGpkg</name>
    <message>
        <source>КС не определена. Пробуем посмотреть файл TAB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу установить точки привязки.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу установить координатную систему.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формирование тайлов с поворотом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формирование тайлов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Построение пирамиды</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
