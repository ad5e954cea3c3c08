/*
 * Turns a numeric error code of the map kit into a translated message for the user. A table pairs
 * codes with message templates, and kitErrorText() scans it for the code, translates the template
 * and puts the number in it. A code of 0 means "ask the kit for its last error", so that form has
 * to be called before another kit call can change that error.
 */
#include <norvia/panorama/KitErrorText.h>

#include <kitlite/mapapi.h>

#include <QCoreApplication>
#include <QObject>

#include <iterator>

namespace norvia {

namespace {

// One row of the table: plain data, so the table needs no construction at run time.
struct KitErrorEntry
{
    // Compared for exact equality; a code between two rows does not fall back to a neighbour.
    int code;
    // Untranslated template with one %1, which takes the code itself. The literal lives as long as
    // the program, so nobody frees it.
    const char *text;
};

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it unchanged; the
// lookup happens in kitErrorText(), whose context must therefore stay "QObject" too. Some texts
// occur under two codes, such as 60103 and 60201, and only the number in the message tells them
// apart. Row order matters only if a code were entered twice: the first row would win.
const KitErrorEntry KitErrors[] = {
    {60001, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ВЫДЕЛЕНИЯ ПАМЯТИ")},
    {60002, QT_TRANSLATE_NOOP("QObject", "%1: НЕТ МЕСТА НА ДИСКЕ")},
    {60003, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ЧТЕНИЯ ФАЙЛА")},
    {60004, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ПРИ ЗАПИСИ НА ДИСК")},
    {60005, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА СТРУКТУРЫ ДАННЫХ")},
    {60006, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ОТКРЫТИЯ ФАЙЛА")},
    {60007, QT_TRANSLATE_NOOP("QObject", "%1: ФАЙЛ НЕ НАЙДЕН")},
    {60008, QT_TRANSLATE_NOOP("QObject", "%1: ПУТЬ НЕ НАЙДЕН")},
    {60009, QT_TRANSLATE_NOOP("QObject", "%1: ФАЙЛ УЖЕ СУЩЕСТВУЕТ")},
    {60010, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ЗАКРЫТИЯ ФАЙЛА")},
    {60011, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА СОЗДАНИЯ ФАЙЛА")},
    {60020, QT_TRANSLATE_NOOP("QObject", "%1: СЛИШКОМ МНОГО ОТКРЫТЫХ ФАЙЛОВ")},
    {60030, QT_TRANSLATE_NOOP("QObject", "%1: УСТАРЕВШАЯ ВЕРСИЯ ДАННЫХ")},
    {60031, QT_TRANSLATE_NOOP("QObject", "%1: НЕСОВПАДЕНИЕ ВЕРСИИ MAPACCES.DLL")},
    {60040, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ВХОДНЫХ ПАРАМЕТРОВ")},
    {60050, QT_TRANSLATE_NOOP("QObject", "%1: НЕТ ПРАВ ДОСТУПА")},
    {60100, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБОЧНЫЙ ТИП ПРОЕКЦИИ")},
    {60101, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБОЧНЫЕ ДАННЫЕ О ПРОЕКЦИИ")},
    {60102, QT_TRANSLATE_NOOP("QObject", "%1: ОБЪЕКТ ЗА ПРЕДЕЛАМИ РАЙОНА")},
    {60103, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ПРИ ДОБАВЛЕНИИ ОБЪЕКТА")},
    {60104, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА СОСТОЯНИЯ КЛАССИФИКАТОРА")},
    {60105, QT_TRANSLATE_NOOP("QObject", "%1: КОД/ЗНАЧЕНИЕ НЕ НАЙДЕНО")},
    {60106, QT_TRANSLATE_NOOP("QObject", "%1: ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ РАБОТЫ")},
    {60107, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ЗАГРУЗКИ БИБЛИОТЕКИ")},
    {60108, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ПОИСКА ТОЧКИ ВХОДА")},
    {60109, QT_TRANSLATE_NOOP("QObject", "%1: ЧИСЛО ТОЧЕК БОЛЬШЕ ДОПУСТИМОГО")},
    {60110, QT_TRANSLATE_NOOP("QObject", "%1: МЕТРИКА ОБЪЕКТОВ НЕ ПЕРЕСЕКАЕТСЯ  10/10/01")},
    {60111, QT_TRANSLATE_NOOP("QObject", "%1: МЕТРИКА ИСХОДНОГО ОБЪЕКТА НЕЗАМКНУТА")},
    {60112, QT_TRANSLATE_NOOP("QObject", "%1: ЧИСЛО ТОЧЕК ОБЪЕКТА-РЕЗУЛЬТАТА БОЛЬШЕ ДОПУСТИМОГО")},
    {60113, QT_TRANSLATE_NOOP("QObject", "%1: ПОПЫТКА ДОБАВИТЬ ИМЕЮЩИЙСЯ ОБЪЕКТ")},
    {60200, QT_TRANSLATE_NOOP("QObject", "%1: ПОПЫТКА ДОБАВИТЬ ИМЕЮЩИЙСЯ ОБЪЕКТ")},
    {60201, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ПРИ ДОБАВЛЕНИИ ОБЪЕКТА")},
    {60202, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА СТРУКТУРЫ ОБЪЕКТА")},
    {60203, QT_TRANSLATE_NOOP("QObject", "%1: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЛОЯ")},
    {60204, QT_TRANSLATE_NOOP("QObject", "%1: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЕМАНТИКИ")},
    {60205, QT_TRANSLATE_NOOP("QObject", "%1: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЛОЯ")},
    {60206, QT_TRANSLATE_NOOP("QObject",
                              "%1: НЕЛЬЗЯ ИЗМЕНЯТЬ КОД СЕМАНТИКИ,ОНА ОБЯЗАТЕЛЬНА ДЛЯ ОБЪЕКТОВ ЛИБО ВЛИЯЕТ НА ВИД")},
    {60207, QT_TRANSLATE_NOOP("QObject", "%1: ПОВТОРНЫЙ КОД СЕМАНТИКИ")},
    {60208, QT_TRANSLATE_NOOP("QObject", "%1: НЕЛЬЗЯ ИЗМЕНЯТЬ ТИП - СЕМАНТИКА ВЛИЯЕТ НА ВИД ОБЪЕКТОВ")},
    {60209, QT_TRANSLATE_NOOP("QObject", "%1: НЕЛЬЗЯ ИЗМЕНЯТЬ ПОВТОРЯЕМОСТЬ - СЕМАНТИКА ВЛИЯЕТ НА ВИД ОБЪЕКТОВ")},
    {60210, QT_TRANSLATE_NOOP("QObject", "%1: НЕ СОГЛАСОВАННЫЕ УМОЛЧАНИЯ")},
    {60220, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБОЧНЫЙ СИНТАКСИС")},
    {60221, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ЗАПИСИ СЕМАНТИКИ")},
    {60222, QT_TRANSLATE_NOOP("QObject", "%1: НЕСООТВЕТСТВИЕ СКОБОК")},
    {60223, QT_TRANSLATE_NOOP("QObject", "%1: СЛИШКОМ БОЛЬШАЯ ФОРМУЛА")},
    {60224, QT_TRANSLATE_NOOP("QObject", "%1: ОШИБКА ПРИ ВЫЧИСЛЕНИЯХ")},
};

} // namespace

QString kitErrorText(int code)
{
    // If the kit has no error either, code stays 0, matches no row and gives the unknown-code
    // message with 0.
    if (code == 0)
        code = mapGetAccessError();
    // Default for codes without a row: 60012, for example, ends as "Неизвестный код ошибки:
    // 60012".
    const char *text = QT_TRANSLATE_NOOP("QObject", "Неизвестный код ошибки: %1");
    for (const KitErrorEntry &entry : KitErrors)
        if (entry.code == code) {
            text = entry.text;
            break;
        }
    // The template is translated before the number goes in, since the catalogue is keyed by the
    // text with %1. For 60007 the untranslated result is "60007: ФАЙЛ НЕ НАЙДЕН".
    return QCoreApplication::translate("QObject", text).arg(code);
}

} // namespace norvia
