// The function library through SQL: every case is one expression run on a
// fresh in-memory database, with its storage class and value or the exact
// error text SQLite reports.

#include "../support/FunctionTestSupport.h"

#include <norvia/engine/EngineConversions.h>

#include <QDate>
#include <QRegularExpression>

#include <vector>

namespace norvia::engine::testing {
namespace {

// One row of the tables below. The expression may run on into a From clause, which is how the
// aggregates get their rows.
struct Case
{
    const char *expression;
    Outcome expected;
};

// All rows of one call share a database, so a row that ends in an error must leave it usable for
// the next. A mismatch is reported with its expression and the loop goes on, so one run lists each
// failing row. The text is decoded as UTF-8 because some rows hold Cyrillic.
void runCases(const std::vector<Case> &cases)
{
    const FunctionDb db;
    for (const Case &c : cases)
        EXPECT_EQ(db.eval(QString::fromUtf8(c.expression)), c.expected) << c.expression;
}

class FunctionTable : public ::testing::Test
{
protected:
    // Set before each test body, so that number and time texts do not depend on the machine's
    // settings.
    DefaultLocale locale{QLocale::c()};
};

// The operands' storage class matters: quotient(-7, 2) cuts -3.5 to -3, while -7.0 gives -4. The
// bounds are those of a signed 64-bit integer: 9223372036854775808.0 is one past the largest and
// fails, its negative is the smallest and passes. Dividing the smallest by -1 would need that same
// missing value, so quotient reports overflow where modulo has the remainder 0.
TEST_F(FunctionTable, Arithmetic)
{
    // Some errors are shared: divide(1e308, 1e-10) exceeds a double and reports a division by
    // zero, power(-8, 0.5) has no real result and reports an overflow, and sqrt treats NULL like a
    // negative value. Halves round away from zero. roundTo(7.3, 0.5) takes 14.6 steps to 15 and
    // gives 7.5; a step of 0 rounds like 1. RoundBy(2.675, 2) must give 2.68 although the nearest
    // double lies just below 2.675. xor compares truth values, so 2 and 3 give 0.
    runCases({
        {"quotient(7, 0)", error("Division by zero")},
        {"quotient(7.0, 0)", error("Division by zero")},
        {"quotient(0.0, 0)", error("Division by zero")},
        {"quotient(-7, 2)", integer(-3)},
        {"quotient(-7.0, 2)", integer(-4)},
        {"quotient('9', '2')", integer(4)},
        {"quotient(1e19, 1)", error("Integer overflow")},
        {"quotient(-9223372036854775808, -1)", error("Integer overflow")},
        {"quotient(9223372036854775808.0, 1)", error("Integer overflow")},
        {"quotient(-9223372036854775808.0, 1)", integer(std::numeric_limits<qint64>::min())},
        {"quotient('a', 1)", null()},
        {"quotient(NULL, 2)", null()},
        {"modulo(-7, 2)", integer(-1)},
        {"modulo(-7.5, 2)", real(-1.5)},
        {"modulo(5.0, 0)", error("Division by zero")},
        {"modulo(5, 0)", error("Division by zero")},
        {"modulo(-9223372036854775808, -1)", integer(0)},
        {"modulo(7, NULL)", null()},
        {"power(10, 400)", error("Power overflow")},
        {"power(-8, 0.5)", error("Power overflow")},
        {"power(2, NULL)", null()},
        {"power(2, 10)", real(1024)},
        {"involution(2, -1)", real(0.5)},
        {"divide(1, 0)", error("Division by zero")},
        {"divide(0, 0)", error("Division by zero")},
        {"divide(1e308, 1e-10)", error("Division by zero")},
        {"divide(1, 4)", real(0.25)},
        {"divide(1, 'x')", null()},
        {"sqrt(NULL)", error("Square root from negative value")},
        {"sqrt('abc')", error("Square root from negative value")},
        {"sqrt(-1)", error("Square root from negative value")},
        {"sqrt(0)", real(0)},
        {"sqrt(6.25)", real(2.5)},
        {"floor(-2.5)", integer(-3)},
        {"floor('2.7')", integer(2)},
        {"floor(5)", integer(5)},
        {"floor(9223372036854775807)", integer(std::numeric_limits<qint64>::max())},
        {"floor(-9223372036854775808.0)", integer(std::numeric_limits<qint64>::min())},
        {"floor(1e19)", error("Integer overflow")},
        {"floor(-1e19)", error("Integer overflow")},
        {"floor(NULL)", null()},
        {"truncate(-2.7)", integer(-2)},
        {"truncate('12abc')", integer(12)},
        {"truncate('abc')", null()},
        {"roundTo(7.3, 0.5)", real(7.5)},
        {"roundTo(2.5, 0)", real(3)},
        {"roundTo(-2.5, 1)", real(-3)},
        {"roundTo(NULL, 1)", null()},
        {"RoundBy(2.675, 2)", real(2.68)},
        {"RoundBy(-1234.5)", real(-1235)},
        {"RoundBy(1250, -2)", real(1300)},
        {"RoundBy(1, 'x')", null()},
        {"xor(0, 5)", integer(1)},
        {"xor(2, 3)", integer(0)},
        {"xor('0', 1.0)", integer(1)},
        {"xor(0.0, 0)", integer(0)},
        {"xor(NULL, 1)", null()},
        {"sign(-0.1)", integer(-1)},
        {"sign('abc')", null()},
        {"sign(0)", integer(0)},
        {"sign('7')", integer(1)},
        {"minimum(3, 2)", real(2)},
        {"maximum(3, '2')", real(3)},
        {"minimum(1, 'x')", null()},
    });
}

// A row counts only when value and weight are both numbers: in the second case 'x' and the NULL
// weight drop out and 10 remains. The first case is (10*1 + 20*3) / 4 = 17.5.
TEST_F(FunctionTable, WeightedAverages)
{
    // WtAvg and WtAvgSafe part ways when there are rows but no weights: the first raises the
    // error, the second gives 0. With no rows both give NULL. In the last case the weights add up
    // to 5, yet their running total is 0 after the second row, and the error is still expected.
    runCases({
        {"WtAvg(v, w) From (Select 10 v, 1 w Union All Select 20, 3)", real(17.5)},
        {"WtAvg(v, w) From (Select 10 v, 1 w Union All Select 'x', 3 Union All Select 20, NULL)", real(10)},
        {"WtAvg(v, w) From (Select 1 v, 1 w) Where 0", null()},
        {"WtAvg(v, w) From (Select 1 v, NULL w Union All Select 2, NULL)", error("Division by zero")},
        {"WtAvg(v, w) From (Select 1 v, 1 w Union All Select 2, -1)", error("Division by zero")},
        {"WtAvgSafe(v, w) From (Select 10 v, 1 w Union All Select 20, 3)", real(17.5)},
        {"WtAvgSafe(v, w) From (Select 1 v, NULL w Union All Select 2, NULL)", real(0)},
        {"WtAvgSafe(v, w) From (Select 1 v, 1 w) Where 0", null()},
        {"WtAvgSafe(v, w) From (Select 1 v, 1 w Union All Select 2, -1 Union All Select 3, 5)",
         error("Division by zero")},
    });
}

// Positions count characters from 1, and 0 means not found. NULL is settled before the numbers are
// checked, so IndexOf('a', NULL, 0) is no error. Matches may overlap: 'aa' is found in 'aaaa' at
// 1, 2 and 3, so its third occurrence is 3.
TEST_F(FunctionTable, Search)
{
    // InStr with three or more arguments takes the start position first, IndexOf takes it third.
    // LastIndexOf counts a positive start from the end: in 'abcabc' a start of 2 is the b at 5,
    // and the nearest c going back is at 3. A negative start counts from the front; -9 lies past
    // the end and finds the c at 6.
    runCases({
        {"IndexOf('Hello', 'L')", integer(3)},
        {"IndexOf('aaaa', 'a', 1, 3)", integer(3)},
        {"IndexOf('aaaa', 'aa', 1, 3)", integer(3)},
        {"IndexOf('abcabc', 'abc', 2)", integer(4)},
        {"IndexOf('abc', 'x')", integer(0)},
        {"IndexOf('abc', 'b', 9)", integer(0)},
        {"IndexOf(NULL, 'a')", integer(0)},
        {"IndexOf('a', NULL, 0)", integer(0)},
        {"IndexOf('ЁЖИК', 'жи')", integer(2)},
        {"IndexOf('abc', 'b', 0)", error("position must be greater than zero")},
        {"IndexOf('abc', 'b', 0, 0)", error("position must be greater than zero")},
        {"IndexOf('abc', 'b', 1, 0)", error("occurrence must be greater than zero")},
        {"IndexOf('abc')", error("Invalid argument count. Usage: IndexOf (str, sub[, start_at[, occurrence]]).")},
        {"IndexOf('a', 'b', 1, 1, 1)",
         error("Invalid argument count. Usage: IndexOf (str, sub[, start_at[, occurrence]]).")},
        {"InStr('abcabc', 'c')", integer(3)},
        {"InStr(4, 'abcabc', 'c')", integer(6)},
        {"InStr(1, 'abcabc', 'c', 2)", integer(6)},
        {"InStr(0, 'abc', 'c')", error("position must be greater than zero")},
        {"InStr(1, NULL, 'c')", integer(0)},
        {"InStr('abc')", error("Invalid argument count. Usage: InStr ([start_at, ]str, sub[, occurrence]).")},
        {"InStrNoCase('ABC', 'b')", integer(2)},
        {"LastIndexOf('abcabc', 'abc')", integer(4)},
        {"LastIndexOf('abcabc', 'abc', 1, 2)", integer(1)},
        {"LastIndexOf('abcabc', 'c', 2)", integer(3)},
        {"LastIndexOf('abcabc', 'c', -4)", integer(3)},
        {"LastIndexOf('abcabc', 'c', -9)", integer(6)},
        {"LastIndexOf('abcABC', 'b')", integer(5)},
        {"LastIndexOf(NULL, 'a')", integer(0)},
        {"LastIndexOf('abc', 'a', 0)", error("position must be greater than zero")},
        {"LastIndexOf('abc', 'a', 1, 0)", error("occurrence must be greater than zero")},
        {"LastIndexOf('abc')",
         error("Invalid argument count. Usage: LastIndexOf (str, sub[, start_at[, occurrence]]).")},
    });
}

// LEFT$, RIGHT$ and mid give NULL when nothing is taken, while repeat and space give empty text
// for a negative count. space(2147483648) does not fit a signed 32-bit integer and gives NULL; one
// less fits, and the length is then refused as too big.
TEST_F(FunctionTable, Texts)
{
    // concat adds two numbers, going from integer to real on overflow, and joins when either is
    // text, so concat('1', 2) is the text 12. Chr keeps the low 16 bits: 65601 - 65536 = 65, the
    // letter A. repeat uses the first character of its text, or a space when there is none.
    // capitalize leaves later letters alone, so wORLD becomes WORLD. RightTrim returns a text of
    // nothing but spaces unchanged.
    runCases({
        {"LEFT$('abc', 0)", null()},
        {"LEFT$('abc', 5)", text("abc")},
        {"LEFT$('абв', 2)", text("аб")},
        {"LEFT$(NULL, 2)", null()},
        {"RIGHT$('abc', 2)", text("bc")},
        {"RIGHT$('abc', -1)", null()},
        {"mid('abcdef', 3, 2)", text("cd")},
        {"mid('abcdef', 5, 9)", text("ef")},
        {"mid('abc', 4, 1)", null()},
        {"mid('abc', 0, 1)", null()},
        {"mid('abc', 1, 0)", null()},
        {"len(NULL)", integer(0)},
        {"len(12.5)", integer(4)},
        {"len('ёж')", integer(2)},
        {"val('&H1F')", integer(31)},
        {"val('0x10')", integer(16)},
        {"val('0X')", real(0)},
        {"val(' 12.5abc')", real(12.5)},
        {"val('abc')", real(0)},
        {"val('1e999')", real(0)},
        {"val(NULL)", real(0)},
        {"concat(9223372036854775807, 1)", real(9.223372036854776e18)},
        {"concat(1e308, 1e308)", error("Sum overflow.")},
        {"concat(1, 2)", integer(3)},
        {"concat(1, 2.5)", real(3.5)},
        {"concat('a', 1)", text("a1")},
        {"concat('1', 2)", text("12")},
        {"concat(NULL, 1)", null()},
        {"capitalize('hello wORLD 1st')", text("Hello WORLD 1st")},
        {"capitalize('ёлка зелёная')", text("Ёлка Зелёная")},
        {"capitalize(NULL)", null()},
        {"LeftTrim('  x ')", text("x ")},
        {"LeftTrim(char(9, 10, 11, 12, 13) || 'x')", text("x")},
        {"RightTrim('   ')", text("   ")},
        {"RightTrim(' x' || char(9))", text(" x")},
        {"RightTrim(NULL)", null()},
        {"repeat(3, 'xyz')", text("xxx")},
        {"repeat(2, '')", text("  ")},
        {"repeat(2, NULL)", text("  ")},
        {"repeat(-1, 'x')", text("")},
        {"repeat(2000000000, 'ж')", error("string or blob too big")},
        {"space(3)", text("   ")},
        {"space('a')", null()},
        {"space(-2)", text("")},
        {"space(2147483648)", null()},
        {"space(2147483647)", error("string or blob too big")},
        {"Chr(65601)", text("A")},
        {"Chr(1105)", text("ё")},
        {"Chr(0)", text("")},
        {"Chr(NULL)", null()},
        {"Asc('')", integer(0)},
        {"Asc('ё')", integer(1105)},
        {"Asc(NULL)", null()},
        {"str(NULL)", text("")},
        {"str(42)", text("42")},
        {"str(0.1)", text("0.1")},
        {"str('plain')", text("plain")},
        {"str('10:15:30')", text("10:15:30.000")},
        {"UCase('ёж')", text("ЁЖ")},
        {"LCase('ЁЖ Ab')", text("ёж ab")},
        {"LCase(NULL)", null()},
        {"CaseSensitiveCompare('a', 'a')", integer(0)},
        {"CaseSensitiveCompare('a', 'B') > 0", integer(1)},
        {"CaseSensitiveCompare('B', 'a') < 0", integer(1)},
        {"CaseSensitiveCompare(NULL, 'a')", null()},
        {"LocaleCompare('a', 'b') < 0", integer(1)},
    });
}

// LIKE and GLOB ignore case here, while REGEXP heeds it. LIKE must cover the whole text, so 'a.c'
// fails 'a_', but REGEXP may match anywhere. The bracket in 'a(%' stands for itself in LIKE, as an
// unclosed [ does in GLOB.
TEST_F(FunctionTable, Matchers)
{
    // Asks Qt for its own wording, so the expected error follows the Qt in use.
    const QString unclosed = QRegularExpression(QStringLiteral("(")).errorString();
    const QByteArray unclosedError = ("Invalid regular expression: " + unclosed).toUtf8();
    // The group_concat rows would fail if the first row's pattern were reused: with 'a%'
    // throughout, the first of them would give 1,1,0 and not 1,0,1. In the second, the next row's
    // escape is '#', so the ! becomes an ordinary character and 'a%' no longer matches.
    runCases({
        {"'ABC' LIKE 'a%'", integer(1)},
        {"'ёЖик' LIKE 'ЁЖ%'", integer(1)},
        {"'ab' LIKE 'a_'", integer(1)},
        {"'a.c' LIKE 'a_'", integer(0)},
        {"'a' || char(10) || 'b' LIKE 'a%b'", integer(1)},
        {"'a(b' LIKE 'a(%'", integer(1)},
        {"NULL LIKE 'a'", null()},
        {"'a' LIKE NULL", null()},
        {"'a_c' LIKE 'a\\_c' ESCAPE '\\'", integer(1)},
        {"'abc' LIKE 'a\\_c' ESCAPE '\\'", integer(0)},
        {"'ABC' GLOB 'a*'", integer(1)},
        {"'abc' GLOB '[a-b]bc'", integer(1)},
        {"'cbc' GLOB '[^a-b]bc'", integer(1)},
        {"'a?' GLOB 'a?'", integer(1)},
        {"'[x' GLOB '[x'", integer(1)},
        {"'abc' REGEXP '^a.c$'", integer(1)},
        {"'xabcx' REGEXP 'b'", integer(1)},
        {"'ABC' REGEXP 'abc'", integer(0)},
        {"'x' REGEXP '('", error(unclosedError.constData())},
        // Patterns and escapes that change from row to row.
        {"group_concat(s LIKE p) From (Select 'ab' s, 'a%' p Union All Select 'ab', 'b%' Union All Select 'b', 'B%')",
         text("1,0,1")},
        {"group_concat(s LIKE 'a!%' ESCAPE e) From (Select 'a%' s, '!' e Union All Select 'a%', '#')", text("1,0")},
        {"group_concat(s REGEXP p) From (Select 'ab' s, '^a' p Union All Select 'ab', '^b')", text("1,0")},
    });
}

// NULL and empty text are kept apart: numberToDate('abc') is NULL, but 20240230, a number that
// names no real day, gives empty text, as does stringToDate('25:10:00'). weekday counts from
// Sunday as 0.
TEST_F(FunctionTable, DatesAndTimes)
{
    // stringToDate lets a weekday decide between candidates: with 1 and 5 both possible, вт
    // (Tuesday) picks 5 March 2024 and пт (Friday) picks the 1st. Fractions of a second end at
    // milliseconds, so .1234 is cut to .123. In formatTime, h and hh use the 12-hour clock even
    // without t, so midnight is 12, and ffff works as fff followed by f: 123 ms gives 1231.
    runCases({
        {"weekday('2024-03-17')", integer(0)},
        {"weekday('2024-03-18')", integer(1)},
        {"weekday('2024-02-30')", null()},
        {"day('2024-03-15')", integer(15)},
        {"month('2024-03-15 10:00:00.000')", integer(3)},
        {"year('2024-03-15')", integer(2024)},
        {"day('xyz')", null()},
        {"hour('10:15:30')", integer(10)},
        {"minute('10:15:30')", integer(15)},
        {"second('10:15:30.250')", real(30.25)},
        {"second('10:15:30')", real(30)},
        {"hour(NULL)", null()},
        {"getDate('2024-03-15 10:15:30.000')", text("2024-03-15")},
        {"getTime('2024-03-15 10:15:30.000')", text("10:15:30.000")},
        {"getTime('noon')", null()},
        {"formatTime('13:05:09.123', 'h:mm tt')", text("1:05 PM")},
        {"formatTime('00:00:00', 'hh')", text("12")},
        {"formatTime('12:00:00', 'h')", text("12")},
        {"formatTime('12:05:00', 'h:mm t')", text("12:05 P")},
        {"formatTime('09:05:00', 'hh:mm tt')", text("09:05 AM")},
        {"formatTime('13:05:09.123', '')", text("13:05:09.123")},
        {"formatTime('13:05:09.123', NULL)", text("13:05:09.123")},
        {"formatTime('13:05:09.123')", text("13:05:09.123")},
        {"formatTime('13:05:00', 'HH ч mm')", text("13 ч 05")},
        {"formatTime('13:05:09.123', 's.f|ff|ffff')", text("9.1|12|1231")},
        {"formatTime('x', 'h')", null()},
        {"stringToDate('20240315')", text("2024-03-15")},
        {"stringToDate('15 мар 2024')", text("2024-03-15")},
        {"stringToDate('15.03.2024')", text("2024-03-15")},
        {"stringToDate('5 сентября 2021')", text("2021-09-05")},
        {"stringToDate('1, 5 вт 2024 мар')", text("2024-03-05")},
        {"stringToDate('1, 5 пт 2024 мар')", text("2024-03-01")},
        {"stringToDate('10:15:30')", text("10:15:30.000")},
        {"stringToDate('12:30:45.5')", text("12:30:45.500")},
        {"stringToDate('12:30:45.25')", text("12:30:45.250")},
        {"stringToDate('12:30:45.1234')", text("12:30:45.123")},
        {"stringToDate('25:10:00')", text("")},
        {"stringToDate('20240315 10:15:30')", text("2024-03-15 10:15:30.000")},
        {"numberToDate('abc')", null()},
        {"numberToDate(20240230)", text("")},
        {"numberToDate(20240315)", text("2024-03-15 00:00:00.000")},
        {"numberToDate(20240315.0)", text("2024-03-15 00:00:00.000")},
        {"formatDate('xyz')", null()},
        {"deformat('abc')", text("abc")},
        {"deformat('1234.5')", text("1234.5")},
        {"deformat(NULL)", null()},
        {"formatNumber('abc')", text("abc")},
        {"formatNumber(NULL)", text("")},
        {"formatNumber(1234567.25)", text("1,234,567.25")},
        {"formatNumber('1,234.5')", text("1,234.5")},
    });
}

TEST_F(FunctionTable, CurrentDateAndTime)
{
    const FunctionDb db;
    const QDate today = QDate::currentDate();
    const Outcome date = db.eval(QStringLiteral("curDate()"));
    if (date.value.toString() != today.toString(Qt::ISODate)) { // midnight may pass between the two readings
        EXPECT_EQ(date, text(QDate::currentDate().toString(Qt::ISODate)));
    }
    // Only validity is checked, so this does not tell which day came out.
    EXPECT_EQ(db.eval(QStringLiteral("stringToDate(' TODAY ')")).value.toDate().isValid(), true);
    // The clock's value cannot be known beforehand, so its length is checked: 10 for the date, 1
    // for the space and 12 for the time with milliseconds.
    EXPECT_EQ(db.eval(QStringLiteral("length(stringToDate(' NOW '))")), integer(23));
    EXPECT_EQ(db.eval(QStringLiteral("length(curTime(1, 2))")), integer(12));
    EXPECT_EQ(db.eval(QStringLiteral("length(curDateTime())")), integer(23));
    // Parts no candidate gives come from today.
    const QString monthDay = QStringLiteral("%1-15").arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0'));
    // substr from 6 leaves month and day, so the year is not compared. The expected month is
    // today's although the text begins with мар; '15 мар 2024' in the table above does give March.
    EXPECT_EQ(db.eval(QStringLiteral("substr(stringToDate('мар 15 2024'), 6)")), text(monthDay));
}

// A comma after the last digit place divides by 1000, so 1234567 with '0,,' gives 1; % multiplies
// by 100 before rounding, so 0.256 becomes 25.6 and then 26%. Sections between semicolons serve
// positive, negative and zero values; in '0;(0)' the negative one gets the value without its sign.
// A bad section spoils the whole pattern: 1 with '0;-0;zero' is NULL although 1 would use the
// first.
TEST_F(FunctionTable, NumberPatterns)
{
    // The last rows test limits from both sides. 102 commas scale 1 to 1e-306, still a normal
    // double and shown as 0; 103 would give 1e-309, below the normal range, and the pattern is
    // rejected. 358 percent signs take 1 beyond the largest double, hence inf.
    runCases({
        {"formatNumberByPattern(1234.5, '#,##0.00')", text("1,234.50")},
        {"formatNumberByPattern(1234567, '#,##0')", text("1,234,567")},
        {"formatNumberByPattern(1234, '0,')", text("1")},
        {"formatNumberByPattern(1234567, '0,,')", text("1")},
        {"formatNumberByPattern(0.5, '0.00')", text("0.50")},
        {"formatNumberByPattern(0.5, '#.00')", text("0.50")},
        {"formatNumberByPattern(0.5, '#.##')", text(".50")},
        {"formatNumberByPattern(2.5, '0')", text("3")},
        {"formatNumberByPattern(-2.5, '0')", text("-3")},
        {"formatNumberByPattern(0.256, '0%')", text("26%")},
        {"formatNumberByPattern(0.0125, '0.0‰')", text("12.5‰")},
        {"formatNumberByPattern(-5, '0;(0)')", text("(5)")},
        {"formatNumberByPattern(5, '0;(0)')", text("5")},
        {"formatNumberByPattern(0, '0;-0;nil')", text("nil")},
        {"formatNumberByPattern(-5, '0;-0;nil')", text("-5")},
        {"formatNumberByPattern(1, '0;-0;zero')", null()},
        {"formatNumberByPattern(1234.5, '0.00 \\#')", text("1234.50 #")},
        {"formatNumberByPattern(1234567890, '(###) ###-####')", text("(123) 456-7890")},
        {"formatNumberByPattern(12345, '0.00e+00')", text("1.23e+04")},
        {"formatNumberByPattern(0.00012, '0.0e-0')", text("1.2e-4")},
        {"formatNumberByPattern(0, '0.0e+00')", text("0.0e+00")},
        {"formatNumberByPattern(1, '0.0e')", null()},
        {"formatNumberByPattern(1, '0.0e5')", null()},
        {"formatNumberByPattern(1, '0.0.0')", null()},
        {"formatNumberByPattern(1, '0e+0e+0')", null()},
        {"formatNumberByPattern('abc', '0')", null()},
        {"formatNumberByPattern(1, '###############')", text("1")},
        {"formatNumberByPattern(1, '################')", null()},
        {"formatNumberByPattern(1, '0.000000000000000')", text("1.000000000000000")},
        {"formatNumberByPattern(1, '0.0000000000000000')", null()},
        {"formatNumberByPattern(1, repeat(358, '%'))", text("inf")},
        {"formatNumberByPattern(1, repeat(359, '%'))", null()},
        {"formatNumberByPattern(1, '0' || repeat(102, ','))", text("0")},
        {"formatNumberByPattern(1, '0' || repeat(103, ','))", null()},
    });
}

// A plain TEST, since it needs another default locale than the fixture sets. Patterns keep the
// comma and point as symbols in any case; the output follows the locale, and deformat goes the
// other way, from 1234,5 to 1234.5.
TEST(FunctionTableLocale, RussianNumbers)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const DefaultLocale locale(russian);
    // Taken from QLocale because the Russian separator is not an ordinary space and would be hard
    // to tell from one in a literal.
    const QString group = russian.groupSeparator();
    runCases({
        {"formatNumberByPattern(1234.5, '#,##0.00')", text(QStringLiteral("1") + group + QStringLiteral("234,50"))},
        {"formatNumberByPattern(0.5, '0.0%')", text("50,0%")},
        {"formatNumberByPattern(-0.5, '0.00')", text("-0,50")},
        {"formatNumber(1234567.25)", text(QStringLiteral("1") + group + QStringLiteral("234") + group + QStringLiteral("567,25"))},
        {"deformat('1234,5')", text("1234.5")},
        {"formatTime('13:05:00', 'hh:mm tt')", text(QStringLiteral("01:05 ") + russian.pmText())},
    });
}

} // namespace
} // namespace norvia::engine::testing

namespace norvia::engine::testing {
namespace {

// SQLite replaces a function registered again with the same name, argument count and encoding, so
// a repeat must succeed and leave the functions working. Both calls pass a null second argument,
// and LIKE must still ignore case for Cyrillic.
TEST(FunctionRegistration, TwiceOverTheSameDatabase)
{
    const FunctionDb db;
    EXPECT_TRUE(registerFunctions(db.db(), nullptr));
    EXPECT_TRUE(registerMatchers(db.db(), nullptr, true, true));
    EXPECT_EQ(db.eval(QStringLiteral("'ЁЖ' LIKE 'ёж'")), integer(1)) << "regular expressions compiled per call";
    EXPECT_EQ(db.eval(QStringLiteral("'x' REGEXP 'X'")), integer(0));
}

} // namespace
} // namespace norvia::engine::testing

namespace norvia::engine::testing {
namespace {

TEST(FunctionTableValues, DisplayTextsOfGeometriesAndDates)
{
    const DefaultLocale locale{QLocale::c()};
    FunctionDb db;
    // Expressions are plain SQL text, so the geometry goes in as a hexadecimal blob literal
    // instead of a bound value.
    const auto blob = [&](const char *wkt) {
        return QStringLiteral("X'%1'").arg(
            QString::fromLatin1(toNorGeo(fromWkt(QString::fromLatin1(wkt)), &db.cache()).toHex()));
    };
    EXPECT_EQ(db.eval(QStringLiteral("str(%1)").arg(blob("POINT (1 2)"))), text("POINT"));
    EXPECT_EQ(db.eval(QStringLiteral("str(%1)").arg(blob("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))"))), text("MULTIPOLYGON"));
    // Two bytes that form no geometry give empty text, not NULL or an error.
    EXPECT_EQ(db.eval(QStringLiteral("str(X'0102')")), text(""));
    // formatDate follows the system's locale and not the default set above, so the expected text
    // is computed on the machine that runs the test.
    EXPECT_EQ(db.eval(QStringLiteral("formatDate('2024-03-15')")),
              text(QLocale::system().toString(QDate(2024, 3, 15), QLocale::ShortFormat)));
    // str does follow the default locale, and it shows a bare date as a date with time, at
    // midnight.
    EXPECT_EQ(db.eval(QStringLiteral("str('2024-03-15')")),
              text(QLocale().toString(QDateTime(QDate(2024, 3, 15), QTime(0, 0)), QLocale::LongFormat)));
}

} // namespace
} // namespace norvia::engine::testing
