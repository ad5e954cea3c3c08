/*
 * Serves SQL functions that give the current date and time, read dates from text or numbers, take
 * them apart, and write times and numbers by locale or pattern. Functions that take a date or time
 * go through withValue, which gives NULL for an invalid value, so their own code sees valid ones
 * only. Free text is left to detail::stringToDateText and number patterns to the NumberPattern
 * helpers. Text meant for people uses a QLocale; other date and time results go through the
 * toString conversions.
 */
#include <norvia/engine/EngineFunctions.h>

#include "DateText.h"
#include "FunctionGuard.h"
#include "NumberPattern.h"

#include <norvia/engine/EngineConversions.h>
#include <norvia/utils/NumberText.h>

#include <QLocale>

namespace norvia::engine {

using detail::guarded;
using detail::isNull;
using detail::resultText;

namespace {

// Pads with the locale's own zero, so the padding is in the same script as the digits: 7 becomes
// "07" where Latin digits are used.
QString twoDigits(int n, const QLocale &locale)
{
    QString text = locale.toString(n);
    while (text.size() < 2)
        text.prepend(locale.zeroDigit());
    return text;
}

// The time by the pattern letters H, h, m, s, f, t; other characters stay.
QString timeByPattern(const QTime &time, const QString &pattern, const QLocale &locale)
{
    // There is no quoting: a pattern letter is replaced wherever it stands, even inside a word.
    QString result;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('H') || c == QLatin1Char('h') || c == QLatin1Char('m') || c == QLatin1Char('s')) {
            int value = time.second();
            if (c == QLatin1Char('H'))
                value = time.hour();
            else if (c == QLatin1Char('h'))
                value = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
            else if (c == QLatin1Char('m'))
                value = time.minute();
            // Letters beyond the second are left for the next round, as i moves on only by the
            // capped run. At 5 o'clock "HHH" gives "05" and then "5".
            run = qMin(run, 2);
            result += run == 2 ? twoDigits(value, locale) : locale.toString(value);
        } else if (c == QLatin1Char('f')) {
            // Fractions are cut, not rounded: 987 ms gives 9, 98 or 987 for one, two or three
            // letters. The padding keeps leading zeros, so 45 ms gives "04" for "ff" and "045" for
            // "fff".
            run = qMin(run, 3);
            const int ms = time.msec();
            QString digits = locale.toString(run == 1 ? ms / 100 : (run == 2 ? ms / 10 : ms));
            while (digits.size() < run)
                digits.prepend(locale.zeroDigit());
            result += digits;
        } else if (c == QLatin1Char('t')) {
            const QString text = time.hour() >= 12 ? locale.pmText() : locale.amText();
            run = qMin(run, 2);
            // A single t gives just the first character of the locale's AM or PM text.
            result += run == 2 ? text : text.left(1);
        } else {
            run = 1;
            result += c;
        }
        i += run;
    }
    return result;
}

// Reads the date, time or date-time argument; NULL result when invalid.
template <class Value, class Read, class Deliver>
void withValue(sqlite3_context *context, sqlite3_value *argument, Read read, Deliver deliver)
{
    // Reading and delivering both happen inside guarded, so callers need no guard of their own.
    // Value must have isValid(), as QDate, QTime and QDateTime do.
    guarded(context, [&] {
        const Value value = read(argument);
        if (!value.isValid())
            sqlite3_result_null(context);
        else
            deliver(value);
    });
}

// part maps a valid date to the integer returned; timeInt below does the same for times.
template <class Part>
void dateInt(sqlite3_context *context, sqlite3_value *argument, Part part)
{
    withValue<QDate>(context, argument, toDate, [&](const QDate &date) { sqlite3_result_int(context, part(date)); });
}

template <class Part>
void timeInt(sqlite3_context *context, sqlite3_value *argument, Part part)
{
    withValue<QTime>(context, argument, toTime, [&](const QTime &time) { sqlite3_result_int(context, part(time)); });
}

// Removes the group separator wherever it stands, so oddly grouped text is read too: with a comma
// as separator, "1,2,3" becomes 123.
QString withoutGroups(QString text, const QLocale &locale) { return text.remove(locale.groupSeparator()); }

} // namespace

void curDate(sqlite3_context *context, int, sqlite3_value **)
{
    // Qt's current date, date-time and time are local, not UTC, here and in the two functions
    // below.
    guarded(context, [&] { resultText(context, toString(QDate::currentDate())); });
}

void curDateTime(sqlite3_context *context, int, sqlite3_value **)
{
    guarded(context, [&] { resultText(context, toString(QDateTime::currentDateTime())); });
}

void curTime(sqlite3_context *context, int, sqlite3_value **)
{
    guarded(context, [&] { resultText(context, toString(QTime::currentTime())); });
}

void stringToDate(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] { resultText(context, detail::stringToDateText(toQString(argv[0]))); });
}

void numberToDate(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
            resultText(context, toString(int2Date(sqlite3_value_int64(argv[0]))));
            return;
        }
        bool ok = false;
        const double x = toDouble(argv[0], &ok);
        if (!ok)
            sqlite3_result_null(context);
        else
            resultText(context, toString(real2Date(x)));
    });
}

void formatDate(sqlite3_context *context, int, sqlite3_value **argv)
{
    withValue<QDate>(context, argv[0], toDate, [&](const QDate &date) {
        // Uses the system's locale, while the other formatters here use the application's default
        // QLocale; the two differ once a program sets a default of its own.
        resultText(context, QLocale::system().toString(date, QLocale::ShortFormat));
    });
}

void formatTime(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    withValue<QTime>(context, argv[0], toTime, [&](const QTime &time) {
        QString pattern = argc > 1 ? toQString(argv[1]) : QString();
        // An empty pattern counts as a missing one. The default writes 9:05:03 and 7 ms as
        // "09:05:03.007" in a locale with Latin digits.
        if (pattern.isEmpty())
            pattern = QStringLiteral("HH:mm:ss.fff");
        resultText(context, timeByPattern(time, pattern, QLocale()));
    });
}

void formatNumber(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const QLocale locale;
        const int type = sqlite3_value_type(argv[0]);
        // Stored numbers must not take the text path below. In a German locale the point separates
        // groups, so 1.5 written as text would lose it and be read as 15.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            resultText(context, utils::separateDouble(sqlite3_value_double(argv[0]), locale));
            return;
        }
        const QString text = toQString(argv[0]);
        bool ok = false;
        const double x = locale.toDouble(withoutGroups(text, locale), &ok);
        // Text that is no number in this locale is returned unchanged rather than as NULL.
        resultText(context, ok ? utils::separateDouble(x, locale) : text);
    });
}

void formatNumberByPattern(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool ok = false;
        double x = toDouble(argv[0], &ok);
        // The pattern is parsed only for a readable number, so the one empty test below covers
        // both a bad number and a pattern without sections. It has to come before a section is
        // chosen.
        const detail::PatternSections sections = ok ? detail::parseNumberPattern(toQString(argv[1]))
                                                    : detail::PatternSections();
        if (sections.isEmpty()) {
            sqlite3_result_null(context);
            return;
        }
        const detail::PatternSection &section = detail::chooseSection(sections, x);
        QLocale locale;
        resultText(context, detail::formatByPattern(section, x, locale));
    });
}

// Turns localized number text back into a locale-neutral one: in a German locale "1.234,5" loses
// its point, is read as 1234.5 and is written under the C locale. Unreadable text is returned as
// it came.
void deformat(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        const QLocale locale;
        const QString text = toQString(argv[0]);
        bool ok = false;
        const double x = locale.toDouble(withoutGroups(text, locale), &ok);
        resultText(context, ok ? utils::toLocalizedString(x, QLocale::c()) : text);
    });
}

void day(sqlite3_context *context, int, sqlite3_value **argv) { dateInt(context, argv[0], [](const QDate &d) { return d.day(); }); }
void month(sqlite3_context *context, int, sqlite3_value **argv) { dateInt(context, argv[0], [](const QDate &d) { return d.month(); }); }
void year(sqlite3_context *context, int, sqlite3_value **argv) { dateInt(context, argv[0], [](const QDate &d) { return d.year(); }); }

void weekday(sqlite3_context *context, int, sqlite3_value **argv)
{
    // Qt counts Monday as 1 to Sunday as 7. The remainder moves Sunday to 0 and leaves Monday to
    // Saturday at 1 to 6.
    withValue<QDate>(context, argv[0], toDate,
                     [&](const QDate &date) { sqlite3_result_int(context, date.dayOfWeek() % 7); });
}

void hour(sqlite3_context *context, int, sqlite3_value **argv) { timeInt(context, argv[0], [](const QTime &t) { return t.hour(); }); }
void minute(sqlite3_context *context, int, sqlite3_value **argv) { timeInt(context, argv[0], [](const QTime &t) { return t.minute(); }); }

// Unlike hour and minute this returns a real number, with the milliseconds as its fraction.
void second(sqlite3_context *context, int, sqlite3_value **argv)
{
    withValue<QTime>(context, argv[0], toTime, [&](const QTime &time) {
        // One division: the nearest double to the written seconds (11.819, not 11.818999999999999).
        sqlite3_result_double(context, (time.second() * 1000 + time.msec()) / 1000.0);
    });
}

void getDate(sqlite3_context *context, int, sqlite3_value **argv)
{
    // The argument is read as a date-time, not by toDate, so what toDateTime cannot read gives
    // NULL; getTime below follows the same rule.
    withValue<QDateTime>(context, argv[0], toDateTime,
                         [&](const QDateTime &dateTime) { resultText(context, toString(dateTime.date())); });
}

void getTime(sqlite3_context *context, int, sqlite3_value **argv)
{
    withValue<QDateTime>(context, argv[0], toDateTime,
                         [&](const QDateTime &dateTime) { resultText(context, toString(dateTime.time())); });
}

} // namespace norvia::engine
