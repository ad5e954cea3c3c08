// Per-feature expressions over a real Qt SQLite connection, literals, and
// the "Locale" collation.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExpression.h>

#include <norvia/decimal/QDecNumber.h>

#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

dp::AttributeDefinitionPtr simple(const char *name, int type, int length = 254)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QString::fromUtf8(name), type, length));
}

// Columns whose names break naive quoting.
const char *const AwkwardNames[] = {"a.b", "x\"", "[a]b", "c;d", "e'f", "Select"};

// Has two geometry and two rendition attributes, so a test can see that just the first of each
// kind takes the reserved column name. The order of the first eight attributes must match the
// values listed in row().
dp::TableSchema wideSchema()
{
    dp::AttributeList list = {
        simple("name", QMetaType::QString, 20),
        simple("value", QMetaType::Int),
        simple("price", QMetaType::Double),
        simple("day", QMetaType::QDate),
        dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("obj"))),
        dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("second_obj"))),
        dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("style"))),
        dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("second_style"))),
    };
    for (const char *name : AwkwardNames)
        list.append(simple(name, QMetaType::LongLong));
    return dp::TableSchema(list);
}

// Fills the attributes by position. The four geometry and rendition slots stay invalid, and the
// awkward columns get consecutive numbers: a base of 10 puts 10 in "a.b" and 15 in "Select". The
// feature's key is the same number as its value attribute.
std::shared_ptr<dp::Feature> row(const dp::TableSchema &schema, const QString &name, int value, double price, const QDate &day,
                                 qlonglong awkwardBase)
{
    QVector<QVariant> values = {name, value, price, day, QVariant(), QVariant(), QVariant(), QVariant()};
    for (int i = 0; i < int(std::size(AwkwardNames)); ++i)
        values.append(awkwardBase + i);
    return std::make_shared<dp::Feature>(schema, QVariant(value), values);
}

class EngineExpressionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shippedFactory();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(m_db.open());
        // Qt returns the native handle wrapped in a QVariant whose data is itself a sqlite3
        // pointer, hence the cast to a pointer to pointer. The type name is asserted first because
        // the cast is valid only for that type. SQLite keeps collations per connection, so
        // registration has to follow open().
        const QVariant handle = m_db.driver()->handle();
        ASSERT_STREQ(handle.typeName(), "sqlite3*");
        ASSERT_TRUE(registerLocaleCollation(*static_cast<sqlite3 *const *>(handle.constData())));
    }
    void TearDown() override
    {
        // The member must let go of the connection before removeDatabase, otherwise Qt warns that
        // the connection is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Returns the first column of the first row, or an invalid QVariant when the statement yields
    // no rows. That lets it run Create, Insert and Delete as well. An SQL error is recorded as a
    // test failure but does not stop the test.
    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // The same name serves each test in turn, which works because TearDown removes the connection
    // before the next SetUp adds it.
    const QString m_connection = QStringLiteral("expression-test");
    QSqlDatabase m_db;
    // Expressions receive a pointer to this cache; they are locals of the test bodies, so the
    // fixture's member outlives them.
    TestCache m_cache;
};

} // namespace

TEST_F(EngineExpressionTest, TableMirrorsTheSchemaWithReservedColumns)
{
    const dp::TableSchema schema = wideSchema();
    EngineExpression expression(m_db, schema, &m_cache);
    ASSERT_TRUE(expression.isValid()) << expression.lastError().toStdString();
    EXPECT_TRUE(expression.tableName().contains(QRegularExpression(QStringLiteral("^expr[0-9a-f]{32}$"))))
        << expression.tableName().toStdString();
    // The first geometry and first rendition attribute appear under the reserved names, the second
    // ones under their own. geoName() and styleName() still report the schema's names for the
    // renamed pair.
    QStringList expected = {QStringLiteral("name"), QStringLiteral("value"), QStringLiteral("price"), QStringLiteral("day"),
                            GeometryColumnName, QStringLiteral("second_obj"), StyleColumnName, QStringLiteral("second_style")};
    for (const char *name : AwkwardNames)
        expected << QString::fromUtf8(name);
    EXPECT_EQ(expression.columns(), expected);
    EXPECT_EQ(expression.geoName(), QStringLiteral("obj"));
    EXPECT_EQ(expression.styleName(), QStringLiteral("style"));
}

// Uses SQLite itself as the reference: each feature is written as literals into an ordinary table,
// the same expression is selected from it, and the result must equal what fill() and exec() give.
TEST_F(EngineExpressionTest, EvaluatesPerFeatureAsSqliteDoesOverTheSameRow)
{
    const dp::TableSchema schema = wideSchema();
    EngineExpression expression(m_db, schema, &m_cache);
    ASSERT_TRUE(expression.isValid()) << expression.lastError().toStdString();

    // The same rows in a plain table, written as literals.
    QStringList declarations;
    // One state object is carried through the declarations of all columns, which are produced in
    // schema order.
    SchemaState state;
    for (int i = 0; i < schema.count(); ++i)
        declarations << toString(schema.attributePtr(i), state, &m_cache);
    ASSERT_TRUE(scalar(QStringLiteral("Create Table reference(%1)").arg(declarations.join(QLatin1Char(',')))).isNull());

    // Includes a feature with a null date, which makes the concatenation with day NULL. The base
    // of 1 << 40 makes the product of two awkward columns exceed 64 bits, where SQLite switches to
    // floating point.
    const std::vector<std::shared_ptr<dp::Feature>> features = {
        row(schema, QStringLiteral("name_12"), 300, 1234567.89, QDate(2024, 2, 29), 10),
        row(schema, QStringLiteral("Name_2"), 251, 0.1, QDate(1999, 12, 31), -5),
        row(schema, QStringLiteral("it's"), 100, -2.5e-7, QDate(), 1LL << 40),
        row(schema, QStringLiteral("name_1"), 250, 1e21, QDate(2000, 1, 1), 0),
    };
    // In the first expression "name_12" with 300 is true, "Name_2" with 251 fails on the name, and
    // "name_1" with 250 fails because 500 is not greater than 500. The sum over awkward names
    // checks their quoting: with base 10 it is 10 + 11 * 12 - 13 = 129.
    const QStringList expressions = {
        QStringLiteral("value * 2 > 500 And name Like 'name_1%'"),
        QStringLiteral("price = 1234567.89"),
        QStringLiteral("price * 3"),
        QStringLiteral("upper(name) || '/' || day"),
        QStringLiteral("\"a.b\" + \"x\"\"\" * \"[a]b\" - \"c;d\""),
        QStringLiteral("\"e'f\" || \"Select\""),
        QStringLiteral("typeof(day)"),
    };
    for (const QString &text : expressions) {
        SCOPED_TRACE(text.toStdString());
        // The expression is set once and then evaluated for all features, so each later feature
        // checks that a new fill() reaches an expression that is already set.
        ASSERT_TRUE(expression.setExpression(text)) << expression.lastError().toStdString();
        for (const auto &feature : features) {
            SCOPED_TRACE(feature->getAttribute(0).toString().toStdString());
            // The select below has no Where clause, so the reference table must hold just the
            // current feature.
            scalar(QStringLiteral("Delete From reference"));
            QStringList literals;
            // Invalid variants, here the geometry and rendition values, are written as NULL
            // directly; a null QDate is still a valid variant and goes through toStr().
            for (int i = 0; i < feature->count(); ++i)
                literals << (feature->getAttribute(i).isValid() ? expression.toStr(feature->getAttribute(i)) : QStringLiteral("NULL"));
            scalar(QStringLiteral("Insert Into reference Values(%1)").arg(literals.join(QLatin1Char(','))));

            ASSERT_TRUE(expression.fill(feature));
            const QVariant got = expression.exec();
            const QVariant expected = scalar(QStringLiteral("Select %1 From reference").arg(text));
            EXPECT_EQ(got, expected);
        }
    }
    // Seven expressions over four features make 28 fills, yet one row remains: fill() replaces the
    // row and does not add to it.
    EXPECT_EQ(scalar(QStringLiteral("Select count(*) From ") + expression.tableName()).toInt(), 1);
}

// Without columns no table is made, but the expression stays usable: filling succeeds and
// constants such as 40 + 2 are still evaluated. The result is a qlonglong, the type Qt's SQLite
// driver gives for integers.
TEST_F(EngineExpressionTest, SchemaWithoutAttributesHasNoTable)
{
    EngineExpression expression(m_db, dp::TableSchema(), &m_cache);
    EXPECT_TRUE(expression.isValid());
    EXPECT_TRUE(expression.tableName().isEmpty());
    EXPECT_TRUE(expression.columns().isEmpty());
    EXPECT_TRUE(expression.geoName().isEmpty());
    EXPECT_EQ(expression.type(), QVariant::String);
    EXPECT_TRUE(expression.fill(std::make_shared<dp::Feature>(dp::TableSchema(), QVariant(1))));
    ASSERT_TRUE(expression.setExpression(QStringLiteral("40 + 2")));
    EXPECT_EQ(expression.exec(), QVariant(qlonglong(42)));
}

TEST_F(EngineExpressionTest, TwoExpressionsOnOneDatabaseKeepTheirOwnRows)
{
    const dp::TableSchema schema({simple("v", QMetaType::Int)});
    // Declared outside the block so that the table name can still be looked up once both
    // expressions are destroyed.
    QString dropped;
    {
        EngineExpression first(m_db, schema, &m_cache);
        EngineExpression second(m_db, schema, &m_cache);
        EXPECT_NE(first.tableName(), second.tableName());
        ASSERT_TRUE(first.setExpression(QStringLiteral("v * 10")));
        ASSERT_TRUE(second.setExpression(QStringLiteral("v + 1")));
        ASSERT_TRUE(first.fill(std::make_shared<dp::Feature>(schema, 1, QVector<QVariant>{3})));
        ASSERT_TRUE(second.fill(std::make_shared<dp::Feature>(schema, 1, QVector<QVariant>{7})));
        // The reads come after both fills, so a table or row shared between the two would show up
        // as a wrong number here.
        EXPECT_EQ(first.exec().toInt(), 30);
        EXPECT_EQ(second.exec().toInt(), 8);
        EXPECT_EQ(first.exec().toInt(), 30) << "a query runs again on the same row";
        dropped = first.tableName();
        EXPECT_EQ(first.type(), QVariant::Int);
    }
    // SQLite lists temporary tables in sqlite_temp_master. The first query checks that the first
    // expression's table is gone, the second that no temporary table is left at all.
    EXPECT_EQ(scalar(QStringLiteral("Select count(*) From sqlite_temp_master Where name = '%1'").arg(dropped)).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("Select count(*) From sqlite_temp_master Where type = 'table'")).toInt(), 0);
}

TEST_F(EngineExpressionTest, FailuresAreReportedNotThrown)
{
    const dp::TableSchema schema({simple("v", QMetaType::Int)});
    EngineExpression expression(m_db, schema, &m_cache);
    // Both a syntax error and an unknown column are reported when the expression is set, before
    // any row is read. After a failure exec() returns an invalid variant.
    EXPECT_FALSE(expression.setExpression(QStringLiteral("v +")));
    EXPECT_FALSE(expression.isValid());
    EXPECT_FALSE(expression.lastError().isEmpty());
    EXPECT_FALSE(expression.exec().isValid());
    EXPECT_FALSE(expression.setExpression(QStringLiteral("missing_column")));
    // A successful setExpression() clears the earlier error, so one object can be used again after
    // a failure. setError() then makes it invalid from outside with the given message.
    ASSERT_TRUE(expression.setExpression(QStringLiteral("v")));
    EXPECT_TRUE(expression.isValid());
    expression.setError(QStringLiteral("stop"));
    EXPECT_FALSE(expression.isValid());
    EXPECT_EQ(expression.lastError(), QStringLiteral("stop"));

    // Two attributes of one name cannot both be columns.
    EngineExpression clash(m_db, dp::TableSchema({simple("v", QMetaType::Int), simple("V", QMetaType::Int)}), &m_cache);
    EXPECT_FALSE(clash.isValid());
    EXPECT_FALSE(clash.lastError().isEmpty());
}

TEST_F(EngineExpressionTest, LiteralsAndBoundValues)
{
    EngineExpression expression(m_db, dp::TableSchema(), &m_cache);
    struct Case
    {
        QVariant value;
        QString literal;
    };
    // The literals are compared as text, so their exact spelling matters: 0.1 keeps its short form
    // and the decimal 12.50 its trailing zero. NaN, infinity and null dates or times have no
    // literal of their own and become NULL.
    const Case cases[] = {
        {true, QStringLiteral("1")},
        {-12, QStringLiteral("-12")},
        {QVariant(std::numeric_limits<qulonglong>::max()), QStringLiteral("18446744073709551615")},
        {1234567.89, QStringLiteral("1234567.89")},
        {0.1, QStringLiteral("0.1")},
        {1e21, QStringLiteral("1e+21")},
        {std::nan(""), QStringLiteral("NULL")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("NULL")},
        {QDate(2024, 2, 29), QStringLiteral("'2024-02-29'")},
        {QDate(), QStringLiteral("NULL")},
        {QDateTime(), QStringLiteral("NULL")},
        {QTime(1, 2, 3, 4), QStringLiteral("'01:02:03.004'")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QVariant::fromValue(QDecNumber::fromString(QStringLiteral("12.50"))), QStringLiteral("12.50")},
        {QVariant::fromValue(QDecNumber::nan()), QStringLiteral("NULL")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.literal.toStdString());
        EXPECT_EQ(expression.toStr(c.value), c.literal);
    }
    // Doubles read back to the very same number.
    for (const double x : {1234567.89, 0.1, 1.0 / 3, -2.5e-300, 6.02214076e23, 5e-324}) {
        const QVariant back = scalar(QStringLiteral("Select ") + expression.toStr(x));
        EXPECT_EQ(back.toDouble(), x) << expression.toStr(x).toStdString();
    }
    // toValue() widens small numeric types to Int, UInt or Double and turns a date into ISO text.
    // A decimal becomes a double here, while toStr() keeps its digits; 2.25 is exact in binary, so
    // plain equality holds.
    EXPECT_EQ(expression.toValue(QVariant(short(3))).userType(), int(QMetaType::Int));
    EXPECT_EQ(expression.toValue(QVariant::fromValue(uchar(3))).userType(), int(QMetaType::UInt));
    EXPECT_EQ(expression.toValue(QVariant(float(1.5))).userType(), int(QMetaType::Double));
    EXPECT_EQ(expression.toValue(QDate(2024, 2, 29)), QVariant(QStringLiteral("2024-02-29")));
    EXPECT_EQ(expression.toValue(QVariant::fromValue(QDecNumber::fromString(QStringLiteral("2.25")))), QVariant(2.25));
}

TEST_F(EngineExpressionTest, LocaleCollationIgnoresCase)
{
    scalar(QStringLiteral("Create Temporary Table words(w Text)"));
    for (const char *w : {"в", "Б", "а", "ЁЖ", "ёж", "Г"})
        scalar(QStringLiteral("Insert Into words Values('%1')").arg(QString::fromUtf8(w)));
    // The second sort key settles the order of "ЁЖ" and "ёж", which the collation treats as equal.
    // SQLite's default byte order would instead put the capitals Б and Г before the small а.
    const QStringList sorted = column(QStringLiteral("Select w From words Order By w Collate Locale, w"));
    ASSERT_EQ(sorted.size(), 6);
    EXPECT_EQ(sorted.mid(0, 4), (QStringList{QStringLiteral("а"), QStringLiteral("Б"), QStringLiteral("в"), QStringLiteral("Г")}));
    // An explicit Collate on either operand governs the whole comparison. Case is ignored, but ё
    // and е remain different letters, as the next check shows.
    EXPECT_EQ(scalar(QStringLiteral("Select 'ёж' = 'ЁЖ' Collate Locale")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("Select 'ёж' = 'еж' Collate Locale")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("Select count(*) From words Where w = 'ёж' Collate Locale")).toInt(), 2);

    const QCollator c = collator();
    const QString a = QStringLiteral("Б"), b = QStringLiteral("в");
    // Lengths are passed in bytes while QString::size() counts 16-bit units, hence the factor of
    // two; the 2 in the next check is a single letter.
    EXPECT_LT(collatorCompare(c, a.size() * 2, a.utf16(), b.size() * 2, b.utf16()), 0);
    EXPECT_EQ(collatorCompare(c, 2, a.utf16(), 2, QStringLiteral("б").utf16()), 0);
}
