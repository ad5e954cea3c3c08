// The function library beside SQLite's own functions on grids of values,
// where both define the same result: the same expression pair runs for
// every grid value and must give equal results.

#include "../support/FunctionTestSupport.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <vector>

namespace norvia::engine::testing {
namespace {

// SQLite with nothing registered: its own math functions.
class PlainDb
{
public:
    PlainDb()
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        m_db.reset(raw);
    }
    Outcome eval(const QString &expression) const
    {
        // The same reader as the library's database, on another connection.
        return FunctionDb::evalOn(m_db.get(), expression);
    }

private:
    handles::SqliteDatabase m_db;
};

// Always a REAL literal, so both sides take their floating branches.
QString literal(double x)
{
    // Seventeen significant digits bring any double back unchanged. The 'g' format drops a
    // trailing ".0", so 1.0 prints as "1", which SQLite would read as an INTEGER; the suffix below
    // turns it into "1.0". A number printed with an exponent, such as 1e-300, is already REAL.
    QString text = QString::number(x, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Builds an SQL string literal by doubling each apostrophe: it's becomes 'it''s'. A null QString
// becomes '', which is empty text and not NULL.
QString quoted(const QString &text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

const std::vector<double> &numberGrid()
{
    static const std::vector<double> grid = [] {
        // Fourteen chosen values and 81 steps of 0.37 from -14.8 to 14.8. The two values of
        // magnitude 9.2e18 stay just inside the signed 64-bit range (about 9.22e18), so their
        // floor still fits an INTEGER.
        std::vector<double> g{0, -0.0, 1, -1, 0.5, -0.5, 2.5, -2.5, 1e-300, 123456.789, -98765.4321, 4503599627370496.5,
                              9.2e18, -9.2e18};
        for (int i = -40; i <= 40; ++i)
            g.push_back(i * 0.37);
        return g;
    }();
    return grid;
}

double asDouble(const Outcome &o) { return o.value.toDouble(); }

// Needs two connections because names such as floor, sign, sqrt and power are used on both sides:
// the library answers on one, SQLite's built-ins on the other.
TEST(Differential, NumbersAgainstSqliteMath)
{
    const FunctionDb ours;
    const PlainDb sqlite;
    for (const double x : numberGrid()) {
        const QString v = literal(x);
        SCOPED_TRACE(v.toStdString());
        const Outcome floorOurs = ours.eval(QStringLiteral("floor(%1)").arg(v));
        EXPECT_EQ(floorOurs.storage, Storage::Integer);
        // The library returns an INTEGER while SQLite's floor of a REAL stays REAL, so both are
        // compared as doubles: for -0.5 that is -1 against -1.0.
        EXPECT_EQ(double(floorOurs.value.toLongLong()), asDouble(sqlite.eval(QStringLiteral("floor(%1)").arg(v))));
        const Outcome truncOurs = ours.eval(QStringLiteral("truncate(%1)").arg(v));
        EXPECT_EQ(double(truncOurs.value.toLongLong()), asDouble(sqlite.eval(QStringLiteral("trunc(%1)").arg(v))));
        EXPECT_EQ(ours.eval(QStringLiteral("sign(%1)").arg(v)), sqlite.eval(QStringLiteral("sign(%1)").arg(v)));
        // SQLite returns NULL for the root of a negative number, so those are left out. Negative
        // zero passes this test, since -0.0 >= 0 holds.
        if (x >= 0) {
            EXPECT_EQ(ours.eval(QStringLiteral("sqrt(%1)").arg(v)), sqlite.eval(QStringLiteral("sqrt(%1)").arg(v)));
        }
        // None of the divisors is zero, and the signs are mixed so that modulo is checked with the
        // remainder taking the sign of the dividend: -2.5 modulo 2.0 is -0.5.
        for (const double y : {2.0, -3.0, 0.5, 7.25}) {
            const QString w = literal(y);
            const Outcome powered = sqlite.eval(QStringLiteral("power(%1, %2)").arg(v, w));
            // Compares only where SQLite has a finite REAL answer. A negative base with exponent
            // 0.5 gives NULL, and 0 to the power -3 gives infinity; neither sets a result for the
            // library to match.
            if (powered.storage == Storage::Real && std::isfinite(asDouble(powered))) {
                EXPECT_EQ(ours.eval(QStringLiteral("power(%1, %2)").arg(v, w)), powered) << "power " << y;
            }
            EXPECT_EQ(ours.eval(QStringLiteral("modulo(%1, %2)").arg(v, w)),
                      sqlite.eval(QStringLiteral("mod(%1, %2)").arg(v, w)))
                << "mod " << y;
        }
    }
    // Whole-number literals take the integer branches, where division truncates toward zero: -7 by
    // 2 gives quotient -3 and remainder -1. The most negative value is one above the 64-bit
    // minimum, so its digits still parse as an INTEGER before the minus is applied.
    for (qint64 a : {-7LL, 7LL, 0LL, 123456789LL, -9223372036854775807LL}) {
        for (qint64 b : {2LL, -2LL, 3LL, 1000LL}) {
            const QString sa = QString::number(a);
            const QString sb = QString::number(b);
            // In the SQLite expression the middle percent sign is the remainder operator.
            // QString::arg leaves it alone because no digit follows it.
            EXPECT_EQ(ours.eval(QStringLiteral("modulo(%1, %2)").arg(sa, sb)),
                      sqlite.eval(QStringLiteral("%1 % %2").arg(sa, sb)));
            EXPECT_EQ(ours.eval(QStringLiteral("quotient(%1, %2)").arg(sa, sb)),
                      sqlite.eval(QStringLiteral("%1 / %2").arg(sa, sb)));
        }
    }
}

// Covers empty text, ASCII, multi-byte letters and each kind of ASCII whitespace. Every character
// fits one UTF-16 unit, so QString::size() equals the character count SQLite uses; a character
// outside that range would break the loop bounds of the tests that use this list. No text may
// contain a percent sign followed by a digit either, because chained arg() calls would take it for
// a place marker.
const QStringList &textGrid()
{
    static const QStringList grid{QString(),
                                  QStringLiteral("a"),
                                  QStringLiteral("Hello, World"),
                                  QStringLiteral("abcabcABC"),
                                  QStringLiteral("  padded\t\n "),
                                  QString::fromUtf8("ёжик в тумане"),
                                  QString::fromUtf8("日本語テキスト"),
                                  QStringLiteral(" \x0b\x0c x \r")};
    return grid;
}

TEST(Differential, TextPartsAgainstSubstrAndLength)
{
    const FunctionDb db;
    for (const QString &s : textGrid()) {
        const QString q = quoted(s);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(db.eval(QStringLiteral("len(%1)").arg(q)), db.eval(QStringLiteral("length(%1)").arg(q)));
        // Runs two past the end, so asking for more characters than exist is covered: for "a", a
        // count of 3 must still return "a". The count starts at 1, so zero and negative counts are
        // not compared.
        for (int n = 1; n <= s.size() + 2; ++n) {
            EXPECT_EQ(db.eval(QStringLiteral("LEFT$(%1, %2)").arg(q).arg(n)),
                      db.eval(QStringLiteral("substr(%1, 1, %2)").arg(q).arg(n)));
            // A negative start makes substr count from the end. When it reaches back past the
            // first character, substr returns the whole text, which RIGHT$ must do too.
            EXPECT_EQ(db.eval(QStringLiteral("RIGHT$(%1, %2)").arg(q).arg(n)),
                      db.eval(QStringLiteral("substr(%1, -%2)").arg(q).arg(n)));
            for (int start = 1; start <= s.size(); ++start)
                EXPECT_EQ(db.eval(QStringLiteral("mid(%1, %2, %3)").arg(q).arg(start).arg(n)),
                          db.eval(QStringLiteral("substr(%1, %2, %3)").arg(q).arg(start).arg(n)));
        }
        // One-argument ltrim and rtrim remove spaces only, so the full set is passed: tab, line
        // feed, vertical tab, form feed, carriage return and space.
        const QString spaces = QStringLiteral("char(9, 10, 11, 12, 13, 32)");
        // Text that is empty once trimmed is not compared; in this grid that is just the empty
        // string.
        if (!s.trimmed().isEmpty()) {
            EXPECT_EQ(db.eval(QStringLiteral("LeftTrim(%1)").arg(q)), db.eval(QStringLiteral("ltrim(%1, %2)").arg(q, spaces)));
            EXPECT_EQ(db.eval(QStringLiteral("RightTrim(%1)").arg(q)),
                      db.eval(QStringLiteral("rtrim(%1, %2)").arg(q, spaces)));
        }
    }
}

TEST(Differential, SearchAndCaseAgainstInstrAndUpper)
{
    const FunctionDb db;
    // Kept to ASCII because SQLite's upper and lower leave other letters unchanged, which would
    // make the two sides differ.
    const QStringList ascii{QStringLiteral("Hello, World"), QStringLiteral("abcabcABC"), QStringLiteral("xyz"),
                            QStringLiteral("a")};
    const QStringList subs{QStringLiteral("l"), QStringLiteral("WOR"), QStringLiteral("Cab"), QStringLiteral("q"),
                           QStringLiteral("abcabcabc"), QStringLiteral("A")};
    for (const QString &s : ascii) {
        const QString q = quoted(s);
        EXPECT_EQ(db.eval(QStringLiteral("UCase(%1)").arg(q)), db.eval(QStringLiteral("upper(%1)").arg(q)));
        EXPECT_EQ(db.eval(QStringLiteral("LCase(%1)").arg(q)), db.eval(QStringLiteral("lower(%1)").arg(q)));
        for (const QString &sub : subs) {
            const QString p = quoted(sub);
            // Lowering both arguments makes instr ignore case, as IndexOf does. Positions count
            // from 1 and a miss is 0: "WOR" in "Hello, World" gives 8, and "q" gives 0.
            EXPECT_EQ(db.eval(QStringLiteral("IndexOf(%1, %2)").arg(q, p)),
                      db.eval(QStringLiteral("instr(lower(%1), lower(%2))").arg(q, p)))
                << s.toStdString() << " / " << sub.toStdString();
        }
    }
    // SQLite folds ASCII only; the library folds every letter.
    EXPECT_EQ(db.eval(QStringLiteral("upper('ёж')")), text("ёж"));
    EXPECT_EQ(db.eval(QStringLiteral("UCase('ёж')")), text("ЁЖ"));
}

class DifferentialDates : public ::testing::TestWithParam<const char *>
{
protected:
    // Constructed from the suite's parameter before each test body runs and destroyed after it, so
    // the zone object spans all evaluations of a test.
    TimeZone zone{GetParam()};
};

TEST_P(DifferentialDates, ClockAgainstSqliteNow)
{
    const FunctionDb db;
    // Compares only the first `length` characters, so anything after whole seconds is ignored.
    // Each attempt reads both clocks afresh, and the check fails only if all three disagree.
    const auto agree = [&](const char *ours, const char *sqlite, int length) {
        for (int attempt = 0; attempt < 3; ++attempt) { // a second may turn between the two readings
            const QString a = db.eval(QString::fromLatin1(ours)).value.toString().left(length);
            if (a == db.eval(QString::fromLatin1(sqlite)).value.toString().left(length))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(agree("curDate()", "date('now', 'localtime')", 10));
    EXPECT_TRUE(agree("curDateTime()", "datetime('now', 'localtime')", 19));
    EXPECT_TRUE(agree("curTime()", "time('now', 'localtime')", 8));
    EXPECT_TRUE(agree("stringToDate('now')", "datetime('now', 'localtime')", 19));
}

TEST_P(DifferentialDates, NumbersAgainstUnixEpochAndJulianDays)
{
    const FunctionDb db;
    // SQLite's 'localtime' maps years outside 1970-2037 to another year of the same calendar, which may
    // have other summer-time rules: the grids stay inside.
    for (qint64 n = 0; n < 2147483647LL; n += 7919LL * 367) {
        if (n >= 10000101 && n <= 99991231)
            continue; // read as yyyymmdd
        const QString s = QString::number(n);
        EXPECT_EQ(db.eval(QStringLiteral("substr(numberToDate(%1), 1, 19)").arg(s)),
                  db.eval(QStringLiteral("datetime(%1, 'unixepoch', 'localtime')").arg(s)))
            << n;
    }
    // Adding 2415018.5 turns an OLE day number into a Julian day: 25934.25 becomes 2440952.75,
    // which is 06:00 UTC on 1 January 1971. The step of 97.5 alternates between 06:00 and 18:00
    // UTC, and these fractions are exact in binary, so no rounding can move a second.
    for (double ole = 25934.25; ole < 50000; ole += 97.5) { // an OLE date is an instant, shown in local time
        const QString s = literal(ole);
        EXPECT_EQ(db.eval(QStringLiteral("substr(numberToDate(%1), 1, 19)").arg(s)),
                  db.eval(QStringLiteral("datetime(%1 + 2415018.5, 'localtime')").arg(s)))
            << ole;
    }
}

TEST_P(DifferentialDates, PartsAgainstStrftime)
{
    const FunctionDb db;
    // These parts are read straight from the text without a local-time conversion, so the range
    // may go beyond 1970-2037.
    const QDate first(1900, 1, 1);
    const QDate last(2100, 12, 31);
    int step = 0;
    for (QDate d = first; d <= last; d = d.addDays(13), ++step) {
        // Each multiplier shares no factor with its modulus, so the fields run through all their
        // values independently. Step 1 gives 07:11:13.017 and step 5 gives 11:55:05.085. The
        // 13-day step also moves the weekday every time.
        const QTime t((step * 7) % 24, (step * 11) % 60, (step * 13) % 60, (step * 17) % 1000);
        const QString v = quoted(d.toString(Qt::ISODate) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss.zzz")));
        const QString dateOnly = quoted(d.toString(Qt::ISODate));
        const QString timeOnly = quoted(t.toString(QStringLiteral("hh:mm:ss.zzz")));
        SCOPED_TRACE(v.toStdString());
        const auto same = [&](const QString &ours, const QString &sqlite) {
            EXPECT_EQ(db.eval(ours), db.eval(sqlite)) << ours.toStdString();
        };
        // strftime returns text such as '01', so the cast is needed to compare it with a number.
        // Its format letters survive arg(), which replaces only a percent sign followed by digits.
        same(QStringLiteral("day(%1)").arg(dateOnly), QStringLiteral("CAST(strftime('%d', %1) AS INTEGER)").arg(dateOnly));
        same(QStringLiteral("month(%1)").arg(v), QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(v));
        same(QStringLiteral("year(%1)").arg(dateOnly), QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(dateOnly));
        same(QStringLiteral("weekday(%1)").arg(dateOnly), QStringLiteral("CAST(strftime('%w', %1) AS INTEGER)").arg(dateOnly));
        same(QStringLiteral("hour(%1)").arg(timeOnly), QStringLiteral("CAST(strftime('%H', %1) AS INTEGER)").arg(timeOnly));
        same(QStringLiteral("minute(%1)").arg(timeOnly), QStringLiteral("CAST(strftime('%M', %1) AS INTEGER)").arg(timeOnly));
        // Here %f yields seconds with milliseconds, so second() must return the fraction as well:
        // 13.017, not 13.
        same(QStringLiteral("second(%1)").arg(timeOnly), QStringLiteral("CAST(strftime('%f', %1) AS REAL)").arg(timeOnly));
        same(QStringLiteral("getDate(%1)").arg(v), QStringLiteral("date(%1)").arg(v));
        // time() prints whole seconds, so getTime is cut to its first eight characters.
        same(QStringLiteral("substr(getTime(%1), 1, 8)").arg(v), QStringLiteral("time(%1)").arg(v));
    }
}

// Berlin switches to summer time and back; Kolkata keeps a fixed offset of five and a half hours.
// Each parameterised test runs once in each.
INSTANTIATE_TEST_SUITE_P(Zones, DifferentialDates, ::testing::Values("Europe/Berlin", "Asia/Kolkata"));

} // namespace
} // namespace norvia::engine::testing
