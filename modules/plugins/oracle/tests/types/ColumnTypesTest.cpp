// Columns as attribute definitions and plain values both ways, on queries
// described by the fake and by the SQLite stand-in.

#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

using namespace norvia;
using log::Level;
using ora::testing::FakeOraBackend;
using ora::testing::SqliteOraBackend;

namespace {

class ColumnTypes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("types.db"));
        backend = std::make_shared<SqliteOraBackend>(path);
        // The table has a column for each case of the type mapping: numbers with and without
        // precision or scale, two types that get no definition (CLOB and TIMESTAMP), and a
        // generated column, which cannot be written.
        backend->runScript(QStringLiteral(
            "create table t(ID NUMBER(19), NAME VARCHAR2(40), PRICE NUMBER(10,2), QTY NUMBER(10), ANY_NUMBER NUMBER, "
            "BUILT DATE, PIC RAW(8), SHAPE SDO_GEOMETRY, NOTE CLOB, STAMP TIMESTAMP, "
            "TWICE NUMBER(19) GENERATED ALWAYS AS (ID * 2));"));
        ora::installBackend(backend);
        // The member was default-constructed before the backend existed, so the working connection
        // is made here, after the installation.
        connection = ora::Connection{QString(), QString(), QString()};
    }
    void TearDown() override { ora::installBackend(nullptr); }

    // The statement object ends when this returns, so callers read the result after its statement
    // has gone out of scope.
    ora::Resultset select(const QString &sql)
    {
        ora::Statement statement(connection);
        statement.execute(sql);
        return statement.resultset();
    }

    QString path;
    std::shared_ptr<SqliteOraBackend> backend;
    ora::Connection connection;
};

} // namespace

TEST_F(ColumnTypes, DescribedColumnsBecomeDefinitions)
{
    const ora::Resultset rows = select(QStringLiteral("select * from t"));
    // For numbers, length is the total of digits and precision those after the point: NUMBER(10,2)
    // gives 10 and 2. ID with 19 digits and ANY_NUMBER without a declared size become 64-bit
    // integers, while QTY with 10 digits becomes a double although its scale is 0.
    struct Expected
    {
        const char *name;
        int type; // -1: geometry, 0: none
        int length, precision;
        bool readOnly;
    };
    const Expected expected[] = {
        {"ID", QMetaType::LongLong, 19, 0, false},   {"NAME", QMetaType::QString, 40, 0, false},
        {"PRICE", QMetaType::Double, 10, 2, false},  {"QTY", QMetaType::Double, 10, 0, false},
        {"ANY_NUMBER", QMetaType::LongLong, 0, 0, false}, {"BUILT", QMetaType::QDateTime, 7, 0, false},
        {"PIC", QMetaType::QByteArray, 8, 0, false}, {"SHAPE", -1, 0, 0, false},
        {"NOTE", 0, 0, 0, false},                     {"STAMP", 0, 0, 0, false},
        {"TWICE", QMetaType::LongLong, 19, 0, true},
    };
    // Stops the test on a mismatch, because the loop below takes the expected entry by the
    // column's number and would otherwise run past the array.
    ASSERT_EQ(rows.columnCount(), std::size(expected));
    log::LogCapture log;
    // Columns count from 1 and the array from 0. The definition must remember the column's own
    // number, as values are later read by it.
    for (unsigned i = 1; i <= rows.columnCount(); ++i) {
        const Expected &e = expected[i - 1];
        const std::unique_ptr<dp::AttributeDefinition> definition = OracleField::ociToInternalDefinition(rows, i);
        // A type without a mapping gives a null definition and a warning, not an exception, so the
        // remaining columns are still described. The warnings are compared after the loop, in
        // column order.
        if (e.type == 0) {
            EXPECT_FALSE(definition) << e.name;
            continue;
        }
        ASSERT_TRUE(definition) << e.name;
        EXPECT_EQ(definition->name(), QLatin1String(e.name));
        EXPECT_EQ(dynamic_cast<const OracleField &>(*definition).ind(), i);
        EXPECT_EQ(definition->isReadOnly(), e.readOnly) << e.name;
        if (e.type < 0) {
            EXPECT_TRUE(dynamic_cast<const OracleGeometryAttributeDefinition *>(definition.get())) << e.name;
            continue;
        }
        const auto &simple = dynamic_cast<const dp::SimpleAttributeDefinition &>(*definition);
        EXPECT_EQ(simple.type(), e.type) << e.name;
        EXPECT_EQ(simple.length(), e.length) << e.name;
        EXPECT_EQ(simple.precision(), e.precision) << e.name;
    }
    EXPECT_EQ(log.messages(Level::Warning),
              (QStringList{QStringLiteral("Необрабатываемый тип данных NOTE/CLOB"),
                           QStringLiteral("Необрабатываемый тип данных STAMP/TIMESTAMP")}));
}

TEST_F(ColumnTypes, IdentityColumnsGeneratedByDefaultStayWritable)
{
    // The properties of identity columns are set by hand, so a fake replaces the fixture's
    // backend. The statement gets a connection made after that, since the fixture's own belongs to
    // the SQLite one.
    auto fake = std::make_shared<FakeOraBackend>();
    const auto number = [](const char *name, unsigned properties) {
        return FakeOraBackend::column(QString::fromLatin1(name), ora::TypeNumeric, QStringLiteral("NUMBER"), 22, 10,
                                      0, properties);
    };
    fake->answer(QStringLiteral("select * from ids"),
                 {number("BY_DEFAULT", ora::PropIdentity), number("ALWAYS", ora::PropIdentity | ora::PropGeneratedAlways),
                  number("ON_NULL", ora::PropIdentity | ora::PropGeneratedByDefaultOnNull)});
    ora::installBackend(fake);
    ora::Statement statement(ora::Connection{QString(), QString(), QString()});
    statement.execute(QStringLiteral("select * from ids"));
    const ora::Resultset rows = statement.resultset();
    // The bare identity property leaves a column writable; generated always, or by default on
    // null, makes it read-only.
    const bool readOnly[] = {false, true, true};
    for (unsigned i = 1; i <= 3; ++i)
        EXPECT_EQ(OracleField::ociToInternalDefinition(rows, i)->isReadOnly(), readOnly[i - 1]) << i;
}

TEST_F(ColumnTypes, BoundValuesReadBackWithTheirTypes)
{
    // DATE keeps whole seconds, so the 999 milliseconds must be gone when the value is read back,
    // cut off and not rounded up to 16 seconds.
    const QDateTime built(QDate(2023, 11, 5), QTime(14, 30, 15, 999), Qt::LocalTime);
    // The length is given because of the zero byte in the middle; without it the array would end
    // after the first byte.
    const QByteArray bytes("\x01\x00\x02", 3);
    struct Case
    {
        const char *column;
        QVariant bound;
        QVariant read;
    };
    // The column decides the type that comes back: the int 7 returns from QTY as 7.0, and true
    // from ID as 1. 9007199254740993 is beyond what a double holds exactly, and 4000000000 is
    // beyond a signed 32-bit integer, so a narrower path would change them. The quotes in the name
    // need no doubling, as the value is bound.
    const Case cases[] = {
        {"ID", QVariant(qlonglong(9007199254740993)), QVariant(qlonglong(9007199254740993))},
        {"ID", QVariant(uint(4000000000u)), QVariant(qlonglong(4000000000))},
        {"ID", QVariant(true), QVariant(qlonglong(1))},
        {"NAME", QVariant(QStringLiteral("Дорога 'M-10'")), QVariant(QStringLiteral("Дорога 'M-10'"))},
        {"PRICE", QVariant(12.25), QVariant(12.25)},
        {"QTY", QVariant(int(7)), QVariant(7.0)},
        {"ANY_NUMBER", QVariant(qlonglong(-9223372036854775807LL)), QVariant(qlonglong(-9223372036854775807LL))},
        {"BUILT", QVariant(built), QVariant(QDateTime(QDate(2023, 11, 5), QTime(14, 30, 15), Qt::LocalTime))},
        {"PIC", QVariant(bytes), QVariant(bytes)},
        // Nulls of every kind, and a QVariant without type, stay NULL.
        {"NAME", QVariant(QVariant::String), QVariant()},
        {"PRICE", QVariant(QVariant::Double), QVariant()},
        {"ID", QVariant(QVariant::LongLong), QVariant()},
        {"BUILT", QVariant(QDateTime()), QVariant()},
        {"NAME", QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // Leaves the row inserted next as the only one, so the select below needs no condition.
        backend->runScript(QStringLiteral("delete from t;"));
        ora::Statement insert(connection);
        insert.prepare(QStringLiteral("insert into t(%1) values (:0)").arg(column));
        {
            // The holder is kept until the statement has run, and it is gone before the value is
            // read back. It is valid even for a null value, since an invalid one means the bind
            // was refused.
            const QVariant holder = OracleField::bindSimpleValue(insert, QStringLiteral(":0"), c.bound);
            EXPECT_TRUE(holder.isValid()) << c.column;
            insert.execute();
        }
        connection.commit();
        ora::Resultset rows = select(QStringLiteral("select %1 from t").arg(column));
        ASSERT_TRUE(rows.next()) << c.column;
        const QVariant read = OracleField::readSimpleValue(rows, 1);
        // QVariant compares numbers across types, so 7 and 7.0 would pass as equal; the type is
        // therefore checked separately.
        EXPECT_EQ(read.userType(), c.read.userType()) << c.column << " " << c.bound.typeName();
        EXPECT_EQ(read, c.read) << c.column << " " << c.bound.typeName();
        EXPECT_EQ(OracleField::readSimpleValue(rows, column), read);
    }
}

TEST_F(ColumnTypes, ReadingOutsideARowOrAnUnknownNameAndUnsupportedBinds)
{
    // Nothing has been inserted, so the result has columns but no row to stand on. Reading by
    // position then gives an invalid value, while a name that is not among the columns throws.
    ora::Resultset rows = select(QStringLiteral("select NAME from t"));
    EXPECT_FALSE(OracleField::readSimpleValue(rows, 1).isValid()); // no current row
    EXPECT_THROW(OracleField::readSimpleValue(rows, QStringLiteral("NOPE")), ora::Exception);

    ora::Statement statement(connection);
    statement.prepare(QStringLiteral("insert into t(NAME) values (:0)"));
    log::LogCapture log;
    // An unsupported type is reported through an invalid holder and a logged error, not an
    // exception. The placeholder stays without a value, so the failure comes when the statement is
    // executed.
    EXPECT_FALSE(OracleField::bindSimpleValue(statement, QStringLiteral(":0"), QVariant(QPointF(1, 2))).isValid());
    EXPECT_EQ(log.messages(Level::Error),
              QStringList{QStringLiteral("Неподдерживаемый тип данных %1 для :0").arg(int(QMetaType::QPointF))});
    EXPECT_THROW(statement.execute(), ora::Exception); // left unbound

    // The last argument is the column's number, and a clone has to carry it along.
    const OracleSimpleAttributeDefinition name(QStringLiteral("NAME"), QMetaType::QString, 2);
    EXPECT_FALSE(name.canAssignValue(QVariant()));
    EXPECT_TRUE(name.canAssignValue(QVariant(QStringLiteral("x"))));
    const std::unique_ptr<OracleSimpleAttributeDefinition> copy(name.clone());
    EXPECT_EQ(copy->ind(), 2u);
}

// The type is chosen for each value of a wide column: thirty digits stay text, since no 64-bit
// integer holds them, while 9223372036854775807, the largest that fits, becomes a number, and so
// does 2.0. NUMBER(10) is read as a double even when the client delivers an integer.
TEST_F(ColumnTypes, WideNumbersFromTheClientKeepEveryDigit)
{
    auto fake = std::make_shared<FakeOraBackend>();
    const auto number = [](int precision, int scale) {
        return FakeOraBackend::column(QStringLiteral("N"), ora::TypeNumeric, QStringLiteral("NUMBER"), 22, precision, scale);
    };
    fake->answer(QStringLiteral("select wide"), {number(38, 0)},
                 {{QStringLiteral("123456789012345678901234567890")}, {QStringLiteral("9223372036854775807")}, {2.0}});
    fake->answer(QStringLiteral("select narrow"), {number(10, 0)}, {{qint64(5)}});
    ora::installBackend(fake);
    ora::Statement statement(ora::Connection{QString(), QString(), QString()});
    statement.execute(QStringLiteral("select wide"));
    ora::Resultset rows = statement.resultset();
    const QVariant expected[] = {QVariant(QStringLiteral("123456789012345678901234567890")),
                                 QVariant(qlonglong(9223372036854775807LL)), QVariant(qlonglong(2))};
    for (const QVariant &value : expected) {
        ASSERT_TRUE(rows.next());
        const QVariant read = OracleField::readSimpleValue(rows, 1);
        EXPECT_EQ(read.userType(), value.userType());
        EXPECT_EQ(read, value);
    }
    statement.execute(QStringLiteral("select narrow"));
    rows = statement.resultset();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(OracleField::readSimpleValue(rows, 1), QVariant(5.0));
}
