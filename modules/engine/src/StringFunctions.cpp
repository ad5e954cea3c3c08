/*
 * Implements SQLite text functions: searching, slicing, trimming, case, conversion, concatenation
 * and pattern matching. Entry points run their bodies in guarded and read their arguments through
 * the conversion helpers. Positions start at 1 and count UTF-16 units, while trimming works on
 * UTF-8 bytes. The forward searches sort out their argument order and meet in forwardSearch, the
 * backward one reverses its strings, and all of them end in findOccurrence. The pattern functions
 * supply a translation to a regular expression and share match, which reuses compiled expressions
 * within a statement and through the EngineCache given as user data.
 */
#include <norvia/engine/EngineFunctions.h>

#include "FunctionGuard.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/core/sql/GeoSqlType.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/utils/NumberText.h>
#include <norvia/utils/WildcardPatterns.h>

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace norvia::engine {

using detail::guarded;
using detail::isNull;
using detail::resultError;
using detail::resultText;

namespace {

const char *const PositionError = "position must be greater than zero";
const char *const OccurrenceError = "occurrence must be greater than zero";

// The 1-based position of the occurrence-th case-insensitive match of sub in
// str from index `from`, overlapping matches counted; 0 when there is none.
int findOccurrence(const QString &str, const QString &sub, int from, int occurrence)
{
    // A start equal to the length is still let through; one beyond it cannot match.
    if (from > str.size())
        return 0;
    int count = 0;
    for (;;) {
        const int at = str.indexOf(sub, from, Qt::CaseInsensitive);
        if (at < 0)
            return 0;
        if (++count == occurrence)
            return at + 1;
        // Moves on by one unit rather than by the length of the match: in "aaa" the second "aa" is
        // found at index 1, giving 2.
        from = at + 1;
    }
}

// IndexOf and InStr after the argument order is known; checks and searches.
void forwardSearch(sqlite3_context *context, int argc, sqlite3_value *str, sqlite3_value *sub, sqlite3_value *start,
                   sqlite3_value *occurrence)
{
    // A NULL string gives 0, not NULL, and does so before the numbers are checked, so a bad
    // position goes unreported here.
    if (isNull(str) || isNull(sub)) {
        sqlite3_result_int(context, 0);
        return;
    }
    const int startAt = start ? sqlite3_value_int(start) : 1;
    const int count = occurrence ? sqlite3_value_int(occurrence) : 1;
    // A NULL start reads as 0 from SQLite and is therefore rejected like any other value below 1.
    if (argc > 2 && startAt < 1) {
        resultError(context, PositionError);
        return;
    }
    if (count < 1) {
        resultError(context, OccurrenceError);
        return;
    }
    // The start only skips text; the result still counts from the beginning. Searching "abcabc"
    // for "b" from position 3 starts at index 2, matches at index 4 and gives 5.
    sqlite3_result_int(context, findOccurrence(toQString(str), toQString(sub), startAt - 1, count));
}

QString reversed(const QString &text)
{
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

bool isCapitalSpace(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0 || (u > 127 && c.isSpace());
}

// ASCII is decided by the two ranges and higher units by Qt, so digits and punctuation are not
// letters.
bool isCapitalLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u > 127 && c.isLetter());
}

// Only space and the control characters from tab to carriage return count. These bytes never occur
// inside a multi-byte UTF-8 sequence, so trimming cannot split a character; a no-break space is
// kept.
bool isTrimSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// n copies of one unit, within the database's length limit.
void repeatUnit(sqlite3_context *context, sqlite3_value *countValue, QChar unit)
{
    bool ok = false;
    const qint64 n = toInt64(countValue, &ok);
    // QString takes an int length here, so larger counts give NULL, as does a value that is not an
    // integer.
    if (!ok || n > 2147483647) {
        sqlite3_result_null(context);
        return;
    }
    if (n <= 0) {
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        return;
    }
    // The size is checked in both encodings before anything is allocated. A space takes 1 byte in
    // UTF-8 but 2 in UTF-16, so under a limit of 1000 at most 500 spaces pass. The count is at
    // most 2147483647, so the products fit in 64 bits.
    const qint64 bytesPerUnit = unit.unicode() < 0x80 ? 1 : (unit.unicode() < 0x800 ? 2 : 3);
    // Passing -1 reads the limit without changing it.
    const qint64 limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    if (n * bytesPerUnit > limit || n * 2 > limit) {
        sqlite3_result_error_toobig(context);
        return;
    }
    resultText(context, QString(int(n), unit));
}

QRegularExpression::PatternOptions matcherOptions(bool caseInsensitive)
{
    // The Unicode option makes classes such as \w and \d cover more than ASCII, and both modes
    // need it.
    return caseInsensitive ? QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption
                           : QRegularExpression::UseUnicodePropertiesOption;
}

std::shared_ptr<QRegularExpression> compiled(sqlite3_context *context, const QString &pattern,
                                             QRegularExpression::PatternOptions options)
{
    // The cache is optional: a function registered without user data compiles its expression anew.
    if (auto *cache = static_cast<EngineCache *>(sqlite3_user_data(context)))
        return cache->regularExpression(pattern, options);
    return std::make_shared<QRegularExpression>(pattern, options);
}

using Compiled = std::shared_ptr<QRegularExpression>;

// The expression of the pattern argument (argument 0), kept by SQLite beside
// the statement while that argument stays the same, so a constant pattern is
// translated and looked up once per statement instead of once per row.
template <class Translate>
Compiled patternExpression(sqlite3_context *context, QRegularExpression::PatternOptions options, Translate translate)
{
    // The options are not compared with those of the kept expression, so a function must pass the
    // same ones on each call. The translation is skipped on this path.
    if (const auto *kept = static_cast<Compiled *>(sqlite3_get_auxdata(context, 0)))
        return *kept;
    Compiled regular = compiled(context, translate(), options);
    // SQLite may discard the stored value during this very call, so it gets its own shared pointer
    // and the local one is returned.
    sqlite3_set_auxdata(context, 0, new Compiled(regular), [](void *p) { delete static_cast<Compiled *>(p); });
    return regular;
}

// 1 when the expression matches somewhere in the string; an invalid one matches nothing.
template <class Translate>
void match(sqlite3_context *context, sqlite3_value *string, Translate translate, bool caseInsensitive,
           bool reportInvalid, bool keepPerStatement = true)
{
    const auto options = matcherOptions(caseInsensitive);
    const Compiled regular = keepPerStatement ? patternExpression(context, options, translate)
                                              : compiled(context, translate(), options);
    if (!regular->isValid()) {
        // Only a pattern written by the user as a regular expression is worth an error; the Like
        // and Glob callers answer 0 instead.
        if (reportInvalid) {
            const QByteArray text = ("Invalid regular expression: " + regular->errorString()).toUtf8();
            sqlite3_result_error(context, text.constData(), text.size());
        } else {
            sqlite3_result_int(context, 0);
        }
        return;
    }
    // A view of SQLite's own UTF-16 text: no copy per row.
    const auto *units = static_cast<const QChar *>(sqlite3_value_text16(string));
    // The text is fetched before its size, because fetching may convert the value and change the
    // byte count. The view is valid only while SQLite keeps that value unchanged, so it must not
    // outlive this call. A null pointer becomes an empty string.
    const QString text = QString::fromRawData(units, units ? sqlite3_value_bytes16(string) / int(sizeof(QChar)) : 0);
    sqlite3_result_int(context, regular->match(text).hasMatch() ? 1 : 0);
}

} // namespace

void charUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        // Only the low 16 bits count, so 65601 gives the same "A" as 65. Zero gives an empty
        // string instead of a NUL character.
        const ushort unit = ushort(sqlite3_value_int(argv[0]) & 0xFFFF);
        resultText(context, unit ? QString(QChar(unit)) : QString());
    });
}

void ascUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        const QString text = toQString(argv[0]);
        // Returns the first UTF-16 unit, which for a character outside the basic plane is its high
        // surrogate. Empty text gives 0.
        sqlite3_result_int(context, text.isEmpty() ? 0 : text.at(0).unicode());
    });
}

void inStrUTF16(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (argc < 2 || argc > 4) {
            resultError(context, "Invalid argument count. Usage: IndexOf (str, sub[, start_at[, occurrence]]).");
            return;
        }
        forwardSearch(context, argc, argv[0], argv[1], argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
    });
}

void miInStrUTF16(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (argc < 2 || argc > 4) {
            resultError(context, "Invalid argument count. Usage: InStr ([start_at, ]str, sub[, occurrence]).");
            return;
        }
        // With three or more arguments the start comes first: InStr(3, 'abcabc', 'b') gives 5. An
        // occurrence can therefore be given only together with a start.
        if (argc == 2)
            forwardSearch(context, argc, argv[0], argv[1], nullptr, nullptr);
        else
            forwardSearch(context, argc, argv[1], argv[2], argv[0], argc > 3 ? argv[3] : nullptr);
    });
}

void inStrRevUTF16(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (argc < 2 || argc > 4) {
            resultError(context, "Invalid argument count. Usage: LastIndexOf (str, sub[, start_at[, occurrence]]).");
            return;
        }
        if (isNull(argv[0]) || isNull(argv[1])) {
            sqlite3_result_int(context, 0);
            return;
        }
        const int startAt = argc > 2 ? sqlite3_value_int(argv[2]) : 1;
        const int count = argc > 3 ? sqlite3_value_int(argv[3]) : 1;
        // Zero names no position in either direction, and a NULL argument reads as zero too.
        if (startAt == 0) {
            resultError(context, PositionError);
            return;
        }
        if (count < 1) {
            resultError(context, OccurrenceError);
            return;
        }
        // Reversing both strings turns the backward search into a forward one.
        const QString str = reversed(toQString(argv[0]));
        const QString sub = reversed(toQString(argv[1]));
        // A positive start counts from the end, 1 being the last unit. A negative one names a
        // position from the beginning: for "abcabc" and -4 the reversed search starts at index 6 -
        // 4 = 2, which is position 4 of the original. A negative start beyond the beginning is
        // clamped to the whole string.
        const int from = startAt > 0 ? startAt - 1 : std::max(0, str.size() + startAt);
        const int found = findOccurrence(str, sub, from, count);
        // Converts the match back to the original direction, where its reversed end is its
        // beginning. The last "bc" in "abcabc" is found at 1 in the reversed text, giving 6 - 0 -
        // 2 + 1 = 5.
        sqlite3_result_int(context, found == 0 ? 0 : str.size() - (found - 1) - sub.size() + 1);
    });
}

// Qt's case mapping also covers letters outside ASCII, which SQLite's built-in lower leaves
// unchanged.
void loCaseUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]))
            sqlite3_result_null(context);
        else
            resultText(context, toQString(argv[0]).toLower());
    });
}

void upCaseUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]))
            sqlite3_result_null(context);
        else
            resultText(context, toQString(argv[0]).toUpper());
    });
}

void leftTrimUTF8(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        const std::string text = toString(argv[0]);
        size_t begin = 0;
        while (begin < text.size() && isTrimSpace(text[begin]))
            ++begin;
        // Text made of whitespace alone is returned whole, not as an empty string: "  a" becomes
        // "a", but "  " stays "  ".
        if (begin == text.size())
            begin = 0;
        // SQLite must take its own copy, since the local string is gone when the function returns.
        sqlite3_result_text(context, text.data() + begin, int(text.size() - begin), SQLITE_TRANSIENT);
    });
}

void rightTrimUTF8(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        const std::string text = toString(argv[0]);
        size_t end = text.size();
        while (end > 0 && isTrimSpace(text[end - 1]))
            --end;
        // The same rule as in leftTrimUTF8: text of whitespace alone is kept whole.
        if (end == 0)
            end = text.size();
        sqlite3_result_text(context, text.data(), int(end), SQLITE_TRANSIENT);
    });
}

void len(sqlite3_context *context, int, sqlite3_value **argv)
{
    // Counts UTF-16 units, so a character outside the basic plane counts as 2. NULL has length 0.
    guarded(context, [&] { sqlite3_result_int(context, isNull(argv[0]) ? 0 : toQString(argv[0]).size()); });
}

void left_utf16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const int n = sqlite3_value_int(argv[1]);
        // A count of zero or less gives NULL rather than an empty string, and a NULL count reads
        // as 0. A count beyond the length returns the whole text.
        if (isNull(argv[0]) || n <= 0)
            sqlite3_result_null(context);
        else
            resultText(context, toQString(argv[0]).left(n));
    });
}

void right_utf16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const int n = sqlite3_value_int(argv[1]);
        if (isNull(argv[0]) || n <= 0)
            sqlite3_result_null(context);
        else
            resultText(context, toQString(argv[0]).right(n));
    });
}

void midUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        const QString text = toQString(argv[0]);
        const int start = sqlite3_value_int(argv[1]);
        const int n = sqlite3_value_int(argv[2]);
        // The start must lie within the text, but the count may run past its end: from "abcd",
        // start 3 and count 10 give "cd".
        if (start < 1 || start > text.size() || n <= 0)
            sqlite3_result_null(context);
        else
            resultText(context, text.mid(start - 1, n));
    });
}

void valUTF8(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_double(context, 0.0);
            return;
        }
        const std::string text = toString(argv[0]);
        // Setting bit 0x20 turns H and X into lower case. Texts of two units or fewer have no
        // digit after a prefix and take the decimal path.
        const char second = text.size() > 2 ? char(text[1] | 0x20) : 0;
        if ((text[0] == '&' && second == 'h') || (text[0] == '0' && second == 'x')) {
            // Hexadecimal text gives an integer result, so "&HFF" becomes 255, while other text
            // below gives a floating-point one.
            sqlite3_result_int64(context, std::strtoll(text.c_str() + 2, nullptr, 16));
            return;
        }
        char *end = nullptr;
        errno = 0;
        const double x = std::strtod(text.c_str(), &end);
        // Text after the number is ignored, so "12abc" gives 12. Text without a leading number and
        // values out of range give 0.
        sqlite3_result_double(context, end == text.c_str() || errno == ERANGE ? 0.0 : x);
    });
}

void capitalizeUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0])) {
            sqlite3_result_null(context);
            return;
        }
        QString text = toQString(argv[0]);
        // Starting with a space makes the first letter of the text count as the start of a word.
        QChar previous = QLatin1Char(' ');
        for (QChar &c : text) {
            const QChar original = c;
            // Only letters right after whitespace change and the rest keep their case, so "new
            // yORK" becomes "New YORK".
            if (isCapitalSpace(previous) && isCapitalLetter(c))
                c = c.toUpper();
            previous = original;
        }
        resultText(context, text);
    });
}

// Adds two numbers and joins anything else as text, going by the stored types: 2 and 3 give 5, but
// '2' and 3 give '23'. A NULL on either side gives NULL.
void concatUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const int a = sqlite3_value_type(argv[0]);
        const int b = sqlite3_value_type(argv[1]);
        if (a == SQLITE_NULL || b == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        const bool numberA = a == SQLITE_INTEGER || a == SQLITE_FLOAT;
        const bool numberB = b == SQLITE_INTEGER || b == SQLITE_FLOAT;
        if (a == SQLITE_INTEGER && b == SQLITE_INTEGER) {
            const qint64 x = sqlite3_value_int64(argv[0]);
            const qint64 y = sqlite3_value_int64(argv[1]);
            qint64 sum = 0;
            // An integer sum outside 64 bits falls back to floating point, trading exactness for
            // range instead of wrapping round.
            if (__builtin_add_overflow(x, y, &sum))
                sqlite3_result_double(context, double(x) + double(y));
            else
                sqlite3_result_int64(context, sum);
        } else if (numberA && numberB) {
            const double sum = sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]);
            if (!std::isfinite(sum))
                resultError(context, "Sum overflow.");
            else
                sqlite3_result_double(context, sum);
        } else {
            resultText(context, toQString(argv[0]) + toQString(argv[1]));
        }
    });
}

// Callers should rely on the sign of the result alone, as QString::compare promises no particular
// magnitude.
void caseSensitiveCompare(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]) || isNull(argv[1]))
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, QString::compare(toQString(argv[0]), toQString(argv[1]), Qt::CaseSensitive));
    });
}

// The order follows the system locale here, so results can differ between machines, unlike those
// of caseSensitiveCompare.
void caseSensitiveLocaleCompare(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]) || isNull(argv[1]))
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, QString::localeAwareCompare(toQString(argv[0]), toQString(argv[1])));
    });
}

void space(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] { repeatUnit(context, argv[0], QLatin1Char(' ')); });
}

void repeat(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const QString text = toQString(argv[1]);
        // Only the first unit of the text is repeated, so a count of 3 with 'ab' gives 'aaa'.
        // Empty text repeats a space.
        repeatUnit(context, argv[0], text.isEmpty() ? QLatin1Char(' ') : text.at(0));
    });
}

void strUTF16(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        sqlite3_value *value = argv[0];
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            resultText(context, QString::number(sqlite3_value_int64(value)));
            return;
        case SQLITE_FLOAT:
            // Fifteen significant digits are what a double holds reliably, so rounding noise such
            // as that in 0.1 + 0.2 does not show.
            resultText(context,
                       utils::toStringByMode(sqlite3_value_double(value), utils::DigitsAfterPoint::Significant, 15));
            return;
        case SQLITE_TEXT: {
            const QLocale locale;
            // The first reading that is valid wins, with the combined date and time tried before
            // its parts. Dates follow the default locale, times use ISO form, and other text
            // passes through unchanged.
            if (const QDateTime dateTime = toDateTime(value); dateTime.isValid())
                resultText(context, locale.toString(dateTime, QLocale::LongFormat));
            else if (const QDate date = toDate(value); date.isValid())
                resultText(context, locale.toString(date, QLocale::LongFormat));
            else if (const QTime time = toTime(value); time.isValid())
                resultText(context, time.toString(Qt::ISODateWithMs));
            else
                resultText(context, toQString(value));
            return;
        }
        case SQLITE_BLOB:
            // A geometry is shown as its type, not its content; a blob that is no geometry gives
            // empty text.
            if (const auto geometry = toGeometry(context, value, true))
                resultText(context, sql::geoSqlType(*geometry));
            else
                resultText(context, QString());
            return;
        // NULL ends up here and gives empty text instead of NULL.
        default:
            resultText(context, QString());
        }
    });
}

void textString(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const auto geometry = sqlite3_value_type(argv[0]) == SQLITE_BLOB ? toGeometry(context, argv[0], true) : nullptr;
        const QString text = geometry ? geometry::geometryText(*geometry) : QString();
        // Tests for a null string, not an empty one, so non-geometries give NULL while an empty
        // description of a geometry stays text.
        if (text.isNull())
            sqlite3_result_null(context);
        else
            resultText(context, text);
    });
}

void caseInsensitiveLike(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        // SQLite passes the pattern first and the tested string second, the reverse of their order
        // around the Like operator.
        if (isNull(argv[0]) || isNull(argv[1]))
            sqlite3_result_null(context);
        else
            match(context, argv[1], [&] { return utils::likeToRegular(toQString(argv[0]), QChar()); }, true, false);
    });
}

void caseInsensitiveLikeEscape(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]) || isNull(argv[1])) {
            sqlite3_result_null(context);
            return;
        }
        const QString escape = toQString(argv[2]);
        // Only the first unit of the escape text is used; empty text means no escape character.
        // The translated pattern still goes through the EngineCache, so it is not necessarily
        // recompiled for each row.
        const QChar escapeUnit = escape.isEmpty() ? QChar() : escape.at(0);
        match(
            context, argv[1], [&] { return utils::likeToRegular(toQString(argv[0]), escapeUnit); }, true, false,
            false); // the escape argument may change while the pattern stays
    });
}

void caseInsensitiveGlob(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]) || isNull(argv[1]))
            sqlite3_result_null(context);
        else
            match(context, argv[1], [&] { return utils::globToRegular(toQString(argv[0])); }, true, false);
    });
}

void regular(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        if (isNull(argv[0]) || isNull(argv[1]))
            sqlite3_result_null(context);
        else
            match(context, argv[1], [&] { return toQString(argv[0]); }, false, true);
    });
}

} // namespace norvia::engine
