// Value conversions between SQLite, Qt and the application's types, checked
// against SQLite itself where SQLite has an answer (dates, identifiers).

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExpression.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

// An SQLite connection with the function probe(x), which hands x to a test callback.
class Sqlite
{
public:
    // Registers this as the user data of probe(), so the object has to stay at its address while
    // the connection is open.
    Sqlite()
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        m_db.reset(raw);
        sqlite3_create_function(raw, "probe", 1, SQLITE_UTF8, this, &Sqlite::probe, nullptr, nullptr);
    }
    sqlite3 *db() const { return m_db.get(); }

    // Runs "SELECT probe(<expression>)".
    void with(const QString &expression, const std::function<void(sqlite3_value *)> &check)
    {
        // m_called is reset first and tested afterwards, because a check that didn't run would
        // pass unnoticed, for instance when the expression doesn't compile.
        m_check = check;
        m_called = false;
        text(QStringLiteral("SELECT probe(%1)").arg(expression));
        EXPECT_TRUE(m_called) << expression.toStdString();
    }
    // The first column of the first row as text; empty for NULL.
    QString text(const QString &sql) const
    {
        sqlite3_stmt *raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db.get(), sql.toUtf8().constData(), -1, &raw, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(m_db.get());
        // Finalizes the statement when the function ends, after the return value has been built.
        // The text pointer read below belongs to the statement and is valid only until then.
        const handles::SqliteStatement statement(raw);
        if (!raw || sqlite3_step(raw) != SQLITE_ROW)
            return {};
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
        return t ? QString::fromUtf8(t) : QString();
    }

private:
    // SQLite calls this as a plain C function, so it finds its object through the user data. The
    // value in argv is valid only during the call, which is why the check runs in here and not
    // after the query.
    static void probe(sqlite3_context *context, int, sqlite3_value **argv)
    {
        auto *self = static_cast<Sqlite *>(sqlite3_user_data(context));
        self->m_called = true;
        self->m_check(argv[0]);
        sqlite3_result_null(context);
    }

    handles::SqliteDatabase m_db;
    std::function<void(sqlite3_value *)> m_check;
    bool m_called = false;
};

// One zone with summer time, one without.
const char *const Zones[] = {"Europe/Berlin", "Asia/Kolkata"};

} // namespace

// Text converts by its numeric prefix after leading blanks, so '12abc' is 12 and '-2.5E1x' is -25.
// A blob isn't read as a number even if its bytes spell digits. Integers cut the fraction towards
// zero: '1.9' gives 1 and -7.9 gives -7.
TEST(ConversionsTest, NumbersOfValues)
{
    struct Case
    {
        const char *sql;
        qint64 integer;
        // The two flags differ where only the integer overflows: 99999999999999999999 is above
        // 9223372036854775807 but fits a double as 1e20. '1e400' is too large for both. A failed
        // conversion gives 0.
        bool integerOk;
        double real;
        bool realOk;
    };
    const Case cases[] = {
        {"'12abc'", 12, true, 12, true},
        {"' 7'", 7, true, 7, true},
        {"'1.9'", 1, true, 1.9, true},
        {"'1e3'", 1000, true, 1000, true},
        {"'-2.5E1x'", -25, true, -25, true},
        {"'abc'", 0, false, 0, false},
        {"''", 0, false, 0, false},
        {"X'3132'", 0, false, 0, false},
        {"NULL", 0, false, 0, false},
        {"42", 42, true, 42, true},
        {"-7.9", -7, true, -7.9, true},
        {"'99999999999999999999'", 0, false, 1e20, true},
        {"'1e30'", 0, false, 1e30, true},
        {"'1e400'", 0, false, 0, false},
    };
    Sqlite sqlite;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        sqlite.with(QString::fromLatin1(c.sql), [&](sqlite3_value *v) {
            // Preset to the opposite of the expected flag, so the check also shows that the
            // function writes it.
            bool ok = !c.integerOk;
            EXPECT_EQ(toInt64(v, &ok), c.integer);
            EXPECT_EQ(ok, c.integerOk);
            ok = !c.realOk;
            EXPECT_DOUBLE_EQ(toDouble(v, &ok), c.real);
            EXPECT_EQ(ok, c.realOk);
            EXPECT_NO_THROW(toInt64(v));
        });
    }
}

// A date without a time reads as midnight, but a time without a date gives neither a date nor a
// date-time.
TEST(ConversionsTest, DatesAndTimesOfValues)
{
    struct Case
    {
        const char *sql;
        QTime time;
        QDate date;
        QDateTime dateTime;
    };
    const QDate leap(2024, 2, 29);
    const Case cases[] = {
        {"NULL", QTime(), QDate(), QDateTime()},
        {"'2024-02-29T13:14:15'", QTime(13, 14, 15), leap, QDateTime(leap, QTime(13, 14, 15))},
        {"'2024-02-29'", QTime(0, 0), leap, QDateTime(leap, QTime(0, 0))},
        {"'13:14:15.250'", QTime(13, 14, 15, 250), QDate(), QDateTime()},
        {"'13:14'", QTime(13, 14), QDate(), QDateTime()},
        {"'junk'", QTime(), QDate(), QDateTime()},
    };
    Sqlite sqlite;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        sqlite.with(QString::fromLatin1(c.sql), [&](sqlite3_value *v) {
            EXPECT_EQ(toTime(v), c.time);
            EXPECT_EQ(toDate(v), c.date);
            EXPECT_EQ(toDateTime(v), c.dateTime);
        });
    }
    sqlite.with(QStringLiteral("NULL"), [](sqlite3_value *v) {
        EXPECT_TRUE(toDate(v).isNull());
        EXPECT_TRUE(toQString(v).isNull());
        // A QString can express SQL NULL as a null string; std::string has no such state, so this
        // conversion throws.
        EXPECT_THROW(toString(v), std::logic_error);
    });
    sqlite.with(QStringLiteral("'ёж'"), [](sqlite3_value *v) {
        EXPECT_EQ(toQString(v), QStringLiteral("ёж"));
        EXPECT_EQ(toQStringUTF8(v), QStringLiteral("ёж"));
        EXPECT_EQ(toString(v), std::string("ёж"));
    });
    EXPECT_EQ(toString(QDate(2024, 2, 9)), QStringLiteral("2024-02-09"));
    EXPECT_EQ(toString(QTime(7, 5, 3, 40)), QStringLiteral("07:05:03.040"));
    EXPECT_EQ(toString(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3, 40))), QStringLiteral("2024-02-09 07:05:03.040"));
}

// SQLite is the reference: each number goes through int2Date() or real2Date() and through an SQL
// date function, and the results must agree.
TEST(ConversionsTest, NumericDatesAgreeWithSqliteInEveryZone)
{
    // The last six lie around Berlin's clock changes of 2024: 1711846800 is 31 March 01:00 UTC,
    // when 02:00 becomes 03:00, and 1729990800 is 27 October 01:00 UTC, when 03:00 becomes 02:00.
    // Each comes with the second before and the hour after.
    const qint64 seconds[] = {0, 86400, 1700000000, 1719800000,
                              1711846799, 1711846800, 1711850400, 1729990799, 1729990800, 1729994400};
    // Even the lowest and highest of these, 10000101 and 99991231, are read as calendar dates and
    // not as seconds since 1970. 20240331 and 20241027 are the days of the clock changes.
    const qint64 days[] = {20240229, 20240331, 20241027, 19700101, 99991231, 10000101};
    // Days since 30 December 1899, with the time as the fraction. 45382.0625 is 31 March 2024 at
    // 01:30 UTC, half an hour after the change, so Berlin shows 03:30.
    const double oleDates[] = {25569.5, 45000.25, 45382.0625, 45382.1, 45592.04, 45474.4, 36526.999};
    for (const char *zone : Zones) {
        // SQLite's 'localtime' and Qt's local times both depend on the zone set here, so it has to
        // stay in force for the whole comparison.
        const TimeZone tz(zone);
        Sqlite sqlite;
        SCOPED_TRACE(zone);
        for (const qint64 s : seconds) {
            const QString expected = sqlite.text(QStringLiteral("SELECT datetime(%1, 'unixepoch', 'localtime')").arg(s));
            EXPECT_EQ(int2Date(s).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), expected) << s;
            // The same instant as a Windows file time, and ticks either side of a half millisecond.
            const qint64 ticks = s * 10000000 + 116444736000000000;
            EXPECT_EQ(int2Date(ticks).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), expected) << ticks;
            // A file time counts ticks of 100 nanoseconds, 10000 to the millisecond, so 4999 extra
            // ticks round down and 5000 round up.
            EXPECT_EQ(int2Date(ticks + 4999).toMSecsSinceEpoch(), s * 1000);
            EXPECT_EQ(int2Date(ticks + 5000).toMSecsSinceEpoch(), s * 1000 + 1);
        }
        for (const qint64 d : days) {
            // Splits the digits: for 20240229, d / 10000 is 2024, d % 10000 / 100 is 2 and d % 100
            // is 29; the padding turns the 2 into 02.
            const QString text = QStringLiteral("%1-%2-%3").arg(d / 10000).arg(d % 10000 / 100, 2, 10, QLatin1Char('0')).arg(d % 100, 2, 10, QLatin1Char('0'));
            const QDateTime start = int2Date(d);
            EXPECT_EQ(start.toString(QStringLiteral("yyyy-MM-dd")), sqlite.text(QStringLiteral("SELECT date('%1')").arg(text))) << d;
            EXPECT_EQ(start.time(), QTime(0, 0)) << d;
            // The 'utc' modifier takes the text as local time, so this yields the Unix second of
            // local midnight and not of midnight in UTC.
            EXPECT_EQ(QString::number(start.toSecsSinceEpoch()),
                      sqlite.text(QStringLiteral("SELECT strftime('%s', '%1', 'utc')").arg(text)))
                << "the start of the local day " << d;
            EXPECT_EQ(real2Date(double(d)), start) << d;
        }
        for (const double x : oleDates) {
            // Adding 2415018.5 turns the value into the Julian day that SQLite expects: 25569
            // becomes 2440587.5, the start of 1970 in UTC. Seventeen digits carry the double over
            // unchanged.
            const QString expected = sqlite.text(
                QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', %1 + 2415018.5, 'localtime')").arg(x, 0, 'g', 17));
            EXPECT_EQ(real2Date(x).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), expected) << x;
        }
        // 25569 days reach 1 January 1970 and .5 adds twelve hours, counted in UTC; the result is
        // that instant expressed in local time.
        EXPECT_EQ(real2Date(25569.5).toUTC(), QDateTime(QDate(1970, 1, 1), QTime(12, 0), Qt::UTC));
        EXPECT_EQ(real2Date(25569.5).timeSpec(), Qt::LocalTime);
    }
}

// Shows where one reading of a number ends and the next begins. 2^34 - 1 still counts as seconds,
// while 2^34 and -1 are file times. A number in the yyyymmdd range with month 13 or 30 February
// gives an invalid date and doesn't fall back to seconds.
TEST(ConversionsTest, NumericDatesAtTheEdges)
{
    struct Case
    {
        const char *name;
        QDateTime value;
        qint64 ms; // since 1970 UTC; ignored for an invalid value
        bool valid;
    };
    const TimeZone tz(Zones[0]);
    // Subtracting the file-time offset from Min would overflow 64 bits, so the expected
    // milliseconds for both limits are written out. The other file-time rows subtract
    // 116444735999995000, the offset less 5000 ticks, which adds half a millisecond before the
    // division cuts the rest.
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // OLE dates are counted from day 25569: 1.5 lies 25568 days before 1970, plus 43200000 ms for
    // the half day. 20240101.5 has a fraction and is therefore a day count, not the date
    // 2024-01-01.
    const Case cases[] = {
        {"impossible yyyymmdd", int2Date(20240230), 0, false},
        {"yyyymmdd of month 13", int2Date(20241301), 0, false},
        {"one day of seconds", int2Date(86400), 86400000, true},
        {"2^34 - 1 seconds", int2Date(17179869183), 17179869183000, true},
        {"2^34 is a file time", int2Date(17179869184), (17179869184 - 116444735999995000) / 10000, true},
        {"-1 is a file time", int2Date(-1), (-1 - 116444735999995000) / 10000, true},
        {"file time at the 64-bit minimum", int2Date(Min), -933981677285477, true},
        {"file time at the 64-bit maximum", int2Date(Max), 910692730085478, true},
        {"OLE date 1.5", real2Date(1.5), (1 - 25569) * 86400000LL + 43200000, true},
        {"OLE date of a yyyymmdd with a fraction", real2Date(20240101.5), (20240101LL - 25569) * 86400000 + 43200000, true},
        {"NaN", real2Date(std::nan("")), 0, false},
        {"infinity", real2Date(Inf), 0, false},
        {"minus infinity", real2Date(-Inf), 0, false},
        {"huge", real2Date(1e300), 0, false},
        {"huge negative", real2Date(-1e300), 0, false},
        {"just beyond 64-bit milliseconds", real2Date(1.1e14), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(c.value.toMSecsSinceEpoch(), c.ms);
            EXPECT_EQ(c.value.timeSpec(), Qt::LocalTime);
        }
    }
    EXPECT_EQ(yymmdd2Date(20240229), QDate(2024, 2, 29));
    EXPECT_FALSE(yymmdd2Date(20240230).isValid());
}

TEST(ConversionsTest, QuotingAndIdentifiersSqliteReadsBack)
{
    EXPECT_EQ(escapeString(QStringLiteral("it's"), '\''), QStringLiteral("'it''s'"));
    EXPECT_EQ(escapeString(QString(), '\''), QStringLiteral("''"));
    EXPECT_EQ(escapeString(QStringLiteral("a\"b"), '"'), QStringLiteral("\"a\"\"b\""));

    // Dots, quotes, brackets, separators and keywords would break an unquoted column list. The
    // name "q" already wears quotes, and they have to come back as part of the name.
    const QStringList names = {QStringLiteral("a.b"), QStringLiteral("x\""), QStringLiteral("[a]b"), QStringLiteral("c;d"),
                               QStringLiteral("e'f"), QStringLiteral("Select"), QStringLiteral("\"q\""), QStringLiteral("ёж")};
    QStringList columns;
    for (const QString &name : names)
        columns << quoteIdentifier(name) + QStringLiteral(" Integer");
    Sqlite sqlite;
    ASSERT_EQ(sqlite3_exec(sqlite.db(), QStringLiteral("CREATE TABLE t(%1)").arg(columns.join(QLatin1Char(','))).toUtf8().constData(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(sqlite.text(QStringLiteral("SELECT name FROM pragma_table_info('t') WHERE cid = %1").arg(i)), names[i]);
        const QString literal = escapeString(names[i], '\'');
        EXPECT_EQ(sqlite.text(QStringLiteral("SELECT %1").arg(literal)), names[i]);
    }
}

TEST(ConversionsTest, ColumnDefinitionsOfASchema)
{
    shippedFactory();
    const cs::CoordSystemPtr wgs = shippedFactory()->createFromEpsg(4326);
    const int decimal = QDecNumber::registerMetaType();
    // A raw pointer only until Unique is set; the AttributeDefinitionPtr in the list below takes
    // it over.
    auto unique = new dp::SimpleAttributeDefinitionImpl(QStringLiteral("id"), QMetaType::Int);
    unique->setUnique(true);
    const dp::AttributeList attributes = {
        dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString, 20)),
        dp::AttributeDefinitionPtr(unique),
        dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("price"), decimal, 12, 3)),
        dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("when"), QMetaType::QDateTime)),
        dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("obj"), wgs)),
        dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("plan"), nonEarthPlan())),
        dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("style"))),
        dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("x\"y"))),
    };
    // The first geometry and the first rendition get the fixed column names, whatever the
    // attribute is called; plan and x"y come second and keep their own names, quoted.
    const QStringList expected = {
        QStringLiteral("\"name\" Varchar(20) Collate Locale"),
        QStringLiteral("\"id\" Integer Unique "),
        QStringLiteral("\"price\" Decimal(12, 3) "),
        QStringLiteral("\"when\" DateTime"),
        GeometryColumnName + QStringLiteral(" Blob Null "),
        QStringLiteral("\"plan\" Blob Null "),
        StyleColumnName + QStringLiteral(" Text Null "),
        QStringLiteral("\"x\"\"y\" Text Null "),
    };
    TestCache cache;
    // Carries from one call to the next which fixed names are already taken, so one state has to
    // serve the whole column list.
    SchemaState state;
    QStringList got;
    for (const auto &attribute : attributes)
        got << toString(attribute, state, &cache);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(cache.get(4326), wgs) << "the geometry's system is cached under its code";

    SchemaState fresh;
    EXPECT_EQ(toString(attributes[5], fresh, &cache), GeometryColumnName + QStringLiteral(" Blob Null "));
    EXPECT_TRUE(isGeometry(attributes[5]));
    EXPECT_FALSE(isGeometry(attributes[6]));
    EXPECT_TRUE(isStyle(attributes[7]));
    EXPECT_FALSE(isStyle(dp::AttributeDefinitionPtr()));

    Sqlite sqlite;
    // The name column says Collate Locale, and SQLite refuses a CREATE TABLE whose collation isn't
    // registered.
    ASSERT_TRUE(registerLocaleCollation(sqlite.db()));
    EXPECT_EQ(sqlite3_exec(sqlite.db(), QStringLiteral("CREATE TABLE t(%1)").arg(got.join(QLatin1Char(','))).toUtf8().constData(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(sqlite.db());
}

TEST(ConversionsTest, StatementOfAQtSqliteQuery)
{
    {
        // The enclosing block ends the lives of query and db before removeDatabase() runs, since
        // Qt wants no open query or connection object left at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("handle"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.prepare(QStringLiteral("SELECT 1 + 2")));
        sqlite3_stmt *statement = handle(query);
        ASSERT_TRUE(statement);
        EXPECT_STREQ(sqlite3_sql(statement), "SELECT 1 + 2");
        EXPECT_FALSE(handle(QSqlQuery()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("handle"));
}

// Sorting and ordered containers rely on these rules: no value is less than itself, no two are
// each less than the other, and both less and equivalent carry over from a through b to c. All
// triples are tried, because mixed types are where a comparison tends to break them.
TEST(ConversionsTest, VariantCompareIsAStrictWeakOrder)
{
    // Among the hard cases are 2^63, which doesn't fit a signed 64-bit integer, a typed but null
    // Int, which still counts as valid, and two invalid values.
    const QVariantList values = {
        QVariant(), QVariant(3), QVariant(qlonglong(2)), QVariant(uint(3)), QVariant(short(-1)), QVariant(qulonglong(1) << 63),
        QVariant(2.5), QVariant(-0.5), QVariant(true), QVariant(false), QVariant(QStringLiteral("a")), QVariant(QStringLiteral("B")),
        QVariant(QDate(2024, 1, 1)), QVariant(QDate(2023, 1, 1)), QVariant(QByteArray("z")), QVariant(QTime(1, 2)),
        QVariant::fromValue(QDecNumber::fromString(QStringLiteral("1.5"))), QVariant(QVariant::Int), QVariant(),
    };
    const auto less = [](const QVariant &a, const QVariant &b) { return variantCompare(a, b); };
    const auto equivalent = [&](const QVariant &a, const QVariant &b) { return !less(a, b) && !less(b, a); };
    for (const QVariant &a : values) {
        EXPECT_FALSE(less(a, a));
        for (const QVariant &b : values) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const QVariant &c : values) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
        if (a.isValid()) {
            EXPECT_TRUE(less(a, QVariant())) << "invalid values come last";
        }
    }
    // Plain integers of any width order by value alone.
    EXPECT_TRUE(less(QVariant(qlonglong(2)), QVariant(3)));
    // A plain C++ comparison would convert the -1 to 4294967295 and put it after 0.
    EXPECT_TRUE(less(QVariant(short(-1)), QVariant(uint(0))));
    EXPECT_TRUE(equivalent(QVariant(uint(3)), QVariant(qlonglong(3))));
    EXPECT_EQ(variantType(QVariant(uchar(1))), int(QMetaType::LongLong));
    EXPECT_EQ(variantType(QVariant()), std::numeric_limits<int>::max());
    EXPECT_EQ(variantType(QVariant(2.5)), int(QMetaType::Double));
}

namespace {

// SQL functions over the conversions, the cache as user data.
struct Functions
{
    // The result of toGeometry() goes straight into toNorGeo(), so a value that is no geometry has
    // to pass through both and come out empty instead of failing.
    static void roundTrip(sqlite3_context *context, int, sqlite3_value **argv)
    {
        toNorGeo(toGeometry(context, argv[0], true), context, static_cast<EngineCache *>(sqlite3_user_data(context)), true);
    }
    static void spatialite(sqlite3_context *context, int, sqlite3_value **argv)
    {
        toGaia(toGeometry(context, argv[0], false), context, static_cast<EngineCache *>(sqlite3_user_data(context)));
    }
    static void tableCs(sqlite3_context *context, int, sqlite3_value **argv)
    {
        const cs::CoordSystemPtr system = toTableCS(context, argv[0]);
        if (!system) {
            sqlite3_result_null(context);
            return;
        }
        const QByteArray text = system->taggedString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since the byte array ends with this
        // function.
        sqlite3_result_text(context, text.constData(), text.size(), SQLITE_TRANSIENT);
    }
    static void measure(sqlite3_context *context, int, sqlite3_value **argv)
    {
        struct Setup
        {
            int calls = 0;
        } setup;
        const int behaviour = sqlite3_value_int(argv[0]);
        // NULL stands for the NaN fallback of the distance functions.
        const double fallback = sqlite3_value_type(argv[1]) == SQLITE_NULL ? std::nan("") : sqlite3_value_double(argv[1]);
        // deliver() runs the function with setup and turns its outcome into the SQL result. An
        // exception, NaN or infinity counts as a failure and becomes an SQL error when the
        // fallback is NaN; after an exception a real fallback is returned instead.
        GuardedMeasure<Setup> guarded{context, setup,
                                      [behaviour](const auto &, const auto &, Setup &s) -> double {
                                          ++s.calls;
                                          switch (behaviour) {
                                          case 0: return 2.5;
                                          case 1: throw std::runtime_error("bad unit");
                                          case 2: return std::nan("");
                                          case 3: throw 42;
                                          default: return std::numeric_limits<double>::infinity();
                                          }
                                      },
                                      fallback};
        // Null will do for both geometries because the function above ignores them.
        guarded.deliver(nullptr, nullptr);
    }
};

} // namespace

TEST(ConversionsTest, GeometryAndSystemArgumentsOfSqlFunctions)
{
    shippedFactory();
    TestCache cache;
    cache.tables.insert(QStringLiteral("roads"), cache.get(4326));
    // Declared after cache, so the connection closes first, while the cache its functions point to
    // still exists.
    Sqlite sqlite;
    sqlite3_create_function(sqlite.db(), "roundtrip", 1, SQLITE_UTF8, &cache, &Functions::roundTrip, nullptr, nullptr);
    sqlite3_create_function(sqlite.db(), "gaia", 1, SQLITE_UTF8, &cache, &Functions::spatialite, nullptr, nullptr);
    sqlite3_create_function(sqlite.db(), "tablecs", 1, SQLITE_UTF8, &cache, &Functions::tableCs, nullptr, nullptr);

    const QByteArray wkb = geometry::GeometryFactory::toWkb(*fromWkt(QStringLiteral("LINESTRING (1 2, 3 4)")));
    const QString literal = QStringLiteral("X'%1'").arg(QString::fromLatin1(wkb.toHex()));
    EXPECT_EQ(sqlite.text(QStringLiteral("SELECT typeof(roundtrip(%1))").arg(literal)), QStringLiteral("blob"));
    // A second pass over a NorGeo blob has to give the same bytes as the first.
    EXPECT_EQ(sqlite.text(QStringLiteral("SELECT hex(roundtrip(roundtrip(%1))) = hex(roundtrip(%1))").arg(literal)),
              QStringLiteral("1"));
    EXPECT_EQ(sqlite.text(QStringLiteral("SELECT typeof(gaia(roundtrip(%1)))").arg(literal)), QStringLiteral("blob"));
    for (const char *notGeometry : {"NULL", "'text'", "X'00'", "42"}) {
        EXPECT_TRUE(sqlite.text(QStringLiteral("SELECT roundtrip(%1)").arg(QLatin1String(notGeometry))).isEmpty()) << notGeometry;
    }
    EXPECT_EQ(sqlite.text(QStringLiteral("SELECT tablecs('roads')")), cache.get(4326)->taggedString());
    EXPECT_TRUE(sqlite.text(QStringLiteral("SELECT tablecs('rivers')")).isEmpty());

    sqlite.with(QStringLiteral("'EPSG:4326'"), [&](sqlite3_value *v) {
        const cs::CoordSystemPtr system = toCS(v);
        ASSERT_TRUE(system);
        EXPECT_TRUE(system->isEqual(cache.get(4326)));
    });
    sqlite.with(QStringLiteral("'wkt:nonsense'"), [](sqlite3_value *v) { EXPECT_FALSE(toCS(v)); });
}

TEST(ConversionsTest, GuardedMeasureResults)
{
    struct Case
    {
        int behaviour;
        const char *fallback;
        const char *result; // the value, or the error text after "error: "
    };
    // Without a fallback std::runtime_error keeps its own text, while a thrown int, NaN and
    // infinity end as Unknown exception. With 7.0 or 1.5 an exception gives that number instead.
    const Case cases[] = {
        {0, "NULL", "2.5"},
        {1, "NULL", "error: bad unit"},
        {1, "7.0", "7.0"},
        {2, "NULL", "error: Unknown exception"},
        {3, "NULL", "error: Unknown exception"},
        {3, "1.5", "1.5"},
        {4, "NULL", "error: Unknown exception"},
    };
    Sqlite sqlite;
    sqlite3_create_function(sqlite.db(), "measure", 2, SQLITE_UTF8, nullptr, &Functions::measure, nullptr, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        const QString sql = QStringLiteral("SELECT measure(%1, %2)").arg(c.behaviour).arg(QLatin1String(c.fallback));
        sqlite3_stmt *raw = nullptr;
        // Prepared by hand because text() returns an empty string on an error, so the message
        // couldn't be compared.
        ASSERT_EQ(sqlite3_prepare_v2(sqlite.db(), sql.toUtf8().constData(), -1, &raw, nullptr), SQLITE_OK);
        const handles::SqliteStatement statement(raw);
        const int rc = sqlite3_step(raw);
        const QString got = rc == SQLITE_ROW ? QString::number(sqlite3_column_double(raw, 0), 'f', 1)
                                             : QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(sqlite.db()));
        EXPECT_EQ(got, QLatin1String(c.result));
    }
}
