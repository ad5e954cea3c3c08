// The client interface on its three backends: the default one without a
// client, the scripted fake and the SQLite stand-in, whose transactions are
// read back by the sqlite3 program.

#include <norvia/ora/Client.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <thread>

using namespace norvia;
using ora::testing::FakeOraBackend;
using ora::testing::SqliteOraBackend;

namespace {

// Wraps a value in the shared holder that bind takes, for tests that do not change the value after
// binding it.
std::shared_ptr<const ora::Value> held(ora::Value value)
{
    return std::make_shared<const ora::Value>(std::move(value));
}

// Reads the database from a separate process, which sees committed data only; changes still
// pending on the test's own connection stay out of the text. A program that is missing or runs
// longer than 30 seconds fails the expectation.
QString dump(const QString &path)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    EXPECT_TRUE(sqlite.waitForFinished(30000));
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}

// Runs one statement in a separate process, with the same view of committed data as dump. Trimming
// removes the line break the program prints after a row, so a count compares as "1".
QString query(const QString &path, const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, sql});
    EXPECT_TRUE(sqlite.waitForFinished(30000));
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// The installed backend is shared by the whole process, so each test's backend is dropped
// afterwards and cannot leak into the next test.
class Backends : public ::testing::Test
{
protected:
    void TearDown() override { ora::installBackend(nullptr); }
};

// Gives each test a new database file and an open connection to it. The backend has to be
// installed before the connection is made, because the connection goes to whichever backend is
// installed at that moment.
class SqliteBackend : public Backends
{
protected:
    void SetUp() override
    {
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("ora.db"));
        backend = std::make_shared<SqliteOraBackend>(path);
        // The columns cover the declared types that the type code test expects, in the same order.
        // Row 1 is already in the file when a test begins, so the row counts and ID lists below
        // include it.
        backend->runScript(QStringLiteral(
            "create table roads(ID NUMBER(19) primary key, NAME VARCHAR2(50), LEN NUMBER(10,2), BUILT DATE, "
            "PIC RAW(16), SHAPE SDO_GEOMETRY, DOUBLED NUMBER(10) GENERATED ALWAYS AS (ID * 2));"
            "insert into roads(ID, NAME) values (1, 'old');"));
        ora::installBackend(backend);
        connection = ora::Connection(QStringLiteral("orcl"), QStringLiteral("gis"), QStringLiteral("secret"));
    }

    // Adds a row through the fixture's connection and does not commit; the caller decides between
    // commit and rollback. A failing insert throws out of here.
    void insert(qint64 id, const QString &name)
    {
        ora::Statement statement(connection);
        statement.prepare(QStringLiteral("insert into roads(ID, NAME) values (:id, :name)"));
        statement.bind(QStringLiteral(":id"), held(id), ora::BindType::BigInt);
        statement.bind(QStringLiteral(":name"), held(name), ora::BindType::Text);
        statement.execute();
    }

    QString path;
    std::shared_ptr<SqliteOraBackend> backend;
    ora::Connection connection;
};

} // namespace

TEST_F(Backends, TheDefaultBackendHasNoClient)
{
    try {
        ora::Environment::initialize();
        FAIL() << "the environment started without a client";
    } catch (const ora::Exception &e) {
        EXPECT_STREQ(e.what(), "Oracle client not available");
    }
    // A start that failed is not counted, so no cleanup is owed for it.
    EXPECT_EQ(ora::Environment::starts(), 0);
    // Connecting fails on its own as well, without a prior initialize.
    EXPECT_THROW(ora::Connection(QStringLiteral("orcl"), QString(), QString()), ora::Exception);
}

// Starts are counted and only the outermost pair reaches the backend: the count goes 1, 2, 1, 0,
// which gives one backend start and, at 0, one cleanup.
TEST_F(Backends, TheEnvironmentIsCleanedUpWithTheLastStart)
{
    auto fake = std::make_shared<FakeOraBackend>();
    ora::installBackend(fake);
    ora::Environment::initialize();
    ora::Environment::initialize();
    ora::Environment::cleanup();
    EXPECT_EQ(fake->environmentCleanups(), 0);
    ora::Environment::cleanup();
    EXPECT_EQ(fake->environmentStarts(), 1);
    EXPECT_EQ(fake->environmentCleanups(), 1);
}

// Needs no fixture, since reading and writing the notation involves no backend.
TEST(ConstructorNotation, ObjectsReadAndWriteAsOracleWritesThem)
{
    // These texts are already in the form toText writes: upper case, a blank after each comma,
    // whole numbers without a decimal point. The last one checks that empty arrays stay distinct
    // from NULL.
    const QString cases[] = {
        QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"),
        QStringLiteral("SDO_GEOMETRY(2003, NULL, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 3), SDO_ORDINATE_ARRAY(1, 1, 5.5, -7))"),
        QStringLiteral("SDO_GEOMETRY(2002, 4326, NULL, SDO_ELEM_INFO_ARRAY(), SDO_ORDINATE_ARRAY())"),
    };
    for (const QString &text : cases)
        EXPECT_EQ(ora::Object::fromText(text)->toText(), text);

    // Reading is more lenient than writing: a schema prefix, lower case and missing blanks are
    // accepted, and attributes are still found by their upper-case names.
    const ora::ObjectPtr point = ora::Object::fromText(QStringLiteral("mdsys.sdo_geometry(2001,8307,sdo_point_type(1,2,null),null,null)"));
    EXPECT_EQ(ora::toDouble(point->attribute(QStringLiteral("SDO_GTYPE"))), 2001);
    const auto inner = std::get<ora::ObjectPtr>(point->attribute(QStringLiteral("SDO_POINT")));
    EXPECT_EQ(ora::toDouble(inner->attribute(QStringLiteral("Y"))), 2);
    EXPECT_TRUE(ora::isNull(inner->attribute(QStringLiteral("Z"))));

    // In turn: an unclosed parenthesis, two arguments where the type has three, an unknown type,
    // and a number that is no constructor at all.
    for (const char *broken : {"SDO_GEOMETRY(2001, 8307", "SDO_POINT_TYPE(1, 2)", "NO_SUCH_TYPE(1)", "12"})
        EXPECT_THROW(ora::Object::fromText(QString::fromLatin1(broken)), ora::Exception) << broken;
}

TEST_F(Backends, TheFakeAnswersItsScriptsAndRecordsEverythingInOrder)
{
    auto fake = std::make_shared<FakeOraBackend>();
    fake->answer(QStringLiteral("select a from t"), {FakeOraBackend::column(QStringLiteral("A"), ora::TypeNumeric)},
                 {{1.0}, {2.0}});
    // This pattern has to match "select shape from g" further down, where no exact script exists.
    fake->answerPattern(QStringLiteral("^select .* from g"),
                        {FakeOraBackend::column(QStringLiteral("G"), ora::TypeObject, QStringLiteral("SDO_GEOMETRY"))},
                        {{FakeOraBackend::object(QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"))}});
    fake->fail(QStringLiteral("select b from t"), QStringLiteral("ORA-00904: \"B\": invalid identifier"));
    ora::installBackend(fake);
    ora::Connection connection(QStringLiteral("orcl"), QStringLiteral("u"), QStringLiteral("p"));

    ora::Statement statement(connection);
    statement.execute(QStringLiteral("select a from t"));
    ora::Resultset rows = statement.resultset();
    ASSERT_TRUE(rows.next());
    // Rows count from 1; once next has returned false the current row is 0 again, as checked
    // below.
    EXPECT_EQ(rows.currentRow(), 1u);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(ora::toDouble(rows.value(1)), 2.0);
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(rows.currentRow(), 0u);
    EXPECT_THROW(rows.columnIndex(QStringLiteral("NOPE")), ora::Exception);

    statement.execute(QStringLiteral("select shape from g"));
    rows = statement.resultset();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(std::get<ora::ObjectPtr>(rows.value(1))->type().name(), QStringLiteral("SDO_GEOMETRY"));

    try {
        statement.execute(QStringLiteral("select b from t"));
        FAIL();
    } catch (const ora::Exception &e) {
        // The code is the number in the text, so "ORA-00904" gives 904.
        EXPECT_EQ(e.code(), 904);
    }
    // No script matches this text, so the fake's fallback error is expected.
    try {
        statement.execute(QStringLiteral("select c from unknown"));
        FAIL();
    } catch (const ora::Exception &e) {
        EXPECT_STREQ(e.what(), "ORA-00942: table or view does not exist");
    }

    // Added while the connection is open; the fake looks its scripts up at each execute.
    fake->affect(QStringLiteral("update t set a = :a"), 3);
    statement.prepare(QStringLiteral("update t set a = :a"));
    // A monostate is the null value; its bind type is still recorded, as checked at the end.
    statement.bind(QStringLiteral(":a"), held(std::monostate()), ora::BindType::Double);
    statement.execute();
    EXPECT_EQ(statement.affectedRows(), 3u);
    fake->affect(QStringLiteral("create table x(a number)"), 0);
    statement.execute(QStringLiteral("create table x(a number)"));
    connection.commit();
    connection.rollback();

    using Event = FakeOraBackend::Event;
    QVector<Event::Kind> kinds;
    for (const Event &e : fake->events())
        kinds << e.kind;
    // After the connect come five executes: two queries that succeed, two that fail, and the
    // update with its bind. The create is followed by two implicit commits, one before and one
    // after the DDL. The explicit commit and rollback close the list.
    EXPECT_EQ(kinds, (QVector<Event::Kind>{Event::Connect, Event::Execute, Event::Execute, Event::Execute,
                                           Event::Execute, Event::Execute, Event::Bind, Event::Execute,
                                           Event::ImplicitCommit, Event::ImplicitCommit, Event::Commit,
                                           Event::Rollback}));
    // Counting from 0, the connect is event 0, the five executes are 1 to 5, and the update's bind
    // is 6.
    const Event bind = fake->events().at(6);
    EXPECT_EQ(bind.text, QStringLiteral(":a"));
    EXPECT_EQ(bind.type, ora::BindType::Double);
    EXPECT_TRUE(ora::isNull(bind.value));
}

// The threads share one connection, but each pass makes its own statement. Four threads with 50
// passes give 200 recorded texts; a lost append would lower the number. The order between threads
// is not checked.
TEST_F(Backends, TheFakeRecordsFromManyThreads)
{
    auto fake = std::make_shared<FakeOraBackend>();
    fake->answer(QStringLiteral("select 1 from dual"), {FakeOraBackend::column(QStringLiteral("1"), ora::TypeNumeric)},
                 {{1.0}});
    ora::installBackend(fake);
    const ora::Connection connection{QString(), QString(), QString()};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                ora::Statement statement(connection);
                statement.execute(QStringLiteral("select 1 from dual"));
                ora::Resultset rows = statement.resultset();
                EXPECT_TRUE(rows.next());
            }
        });
    // All threads must have ended before the log is counted, and a joinable std::thread must not
    // be destroyed.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(fake->statements().size(), 200);
}

TEST_F(Backends, ABoundHolderIsReadWhenTheStatementExecutes)
{
    auto fake = std::make_shared<FakeOraBackend>();
    fake->affect(QStringLiteral("delete from t where id = :id"), 1);
    ora::installBackend(fake);
    ora::Statement statement(ora::Connection{QString(), QString(), QString()});
    statement.prepare(QStringLiteral("delete from t where id = :id"));
    // Kept non-const and shared with the statement, so that the value can be changed between bind
    // and execute.
    auto holder = std::make_shared<ora::Value>(qint64(1));
    statement.bind(QStringLiteral(":id"), holder, ora::BindType::BigInt);
    *holder = qint64(9007199254740993); // 2^53 + 1: no double holds it
    statement.execute();
    // Binds are logged after their statement and a delete adds no implicit commit, so the last
    // event is the bind. It has to show the new value, not the 1 held at bind time; a detour
    // through double would give 9007199254740992.
    EXPECT_EQ(std::get<qint64>(fake->events().last().value), qint64(9007199254740993));
    // Binding a name twice is refused until rebinding is allowed. After that the prepared
    // statement runs again with the new holder, without another prepare.
    EXPECT_THROW(statement.bind(QStringLiteral(":id"), holder, ora::BindType::BigInt), ora::Exception);
    statement.setAllowRebinding(true);
    statement.bind(QStringLiteral(":id"), held(qint64(2)), ora::BindType::BigInt);
    statement.execute();
    EXPECT_EQ(std::get<qint64>(fake->events().last().value), 2);
}

TEST_F(SqliteBackend, DeclaredTypesBecomeTheClientsTypeCodes)
{
    ora::Statement statement(connection);
    statement.execute(QStringLiteral("select * from roads"));
    ora::Resultset rows = statement.resultset();
    struct Expected
    {
        const char *name;
        int type;
        const char *sqlType;
        int size, precision, scale;
        unsigned properties;
    };
    // A NUMBER reports size 22 and a DATE size 7 whatever the declaration says, while VARCHAR2 and
    // RAW report their declared length. NUMBER(10,2) gives precision 10 and scale 2. The generated
    // column carries both property flags.
    const Expected expected[] = {
        {"ID", ora::TypeNumeric, "NUMBER", 22, 19, 0, 0},
        {"NAME", ora::TypeText, "VARCHAR2", 50, 0, 0, 0},
        {"LEN", ora::TypeNumeric, "NUMBER", 22, 10, 2, 0},
        {"BUILT", ora::TypeDate, "DATE", 7, 0, 0, 0},
        {"PIC", ora::TypeRaw, "RAW", 16, 0, 0, 0},
        {"SHAPE", ora::TypeObject, "SDO_GEOMETRY", 0, 0, 0, 0},
        {"DOUBLED", ora::TypeNumeric, "NUMBER", 22, 10, 0, ora::PropIdentity | ora::PropGeneratedAlways},
    };
    // Has to stop the test on a mismatch, because the loop indexes the expected table by the
    // result's column count.
    ASSERT_EQ(rows.columnCount(), std::size(expected));
    for (unsigned i = 0; i < rows.columnCount(); ++i) {
        // Result columns count from 1 and the expected table from 0.
        const ora::Column &column = rows.column(i + 1);
        const Expected &e = expected[i];
        EXPECT_EQ(column.name, QLatin1String(e.name));
        EXPECT_EQ(column.type, e.type) << e.name;
        EXPECT_EQ(column.sqlType, QLatin1String(e.sqlType)) << e.name;
        EXPECT_EQ(column.size, e.size) << e.name;
        EXPECT_EQ(column.precision, e.precision) << e.name;
        EXPECT_EQ(column.scale, e.scale) << e.name;
        EXPECT_EQ(column.properties, e.properties) << e.name;
    }
}

// Writes one value of each bind type and reads it back. Each std::get names the expected
// alternative and throws for another, so the type of the value is checked along with its content.
TEST_F(SqliteBackend, BoundValuesComeBackAsTheyWent)
{
    ora::Statement statement(connection);
    statement.prepare(QStringLiteral(
        "insert into roads(ID, NAME, LEN, BUILT, PIC, SHAPE) values (:id, :name, :len, :built, :pic, :shape)"));
    // The explicit length keeps the zero byte and what follows; without it the array would end
    // after "a".
    const QByteArray bytes("a\0b", 3);
    const ora::ObjectPtr shape = ora::Object::fromText(QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"));
    statement.bind(QStringLiteral(":id"), held(qint64(9007199254740993)), ora::BindType::BigInt);
    // Text outside ASCII with quotes in it shows both encoding and quoting errors.
    statement.bind(QStringLiteral(":name"), held(QStringLiteral("Тверская 'улица'")), ora::BindType::Text);
    statement.bind(QStringLiteral(":len"), held(12.25), ora::BindType::Double);
    // A leap day with a time of day, so that losing either the date or the time part is noticed.
    statement.bind(QStringLiteral(":built"), held(ora::Date{2024, 2, 29, 23, 59, 58}), ora::BindType::Date);
    statement.bind(QStringLiteral(":pic"), held(bytes), ora::BindType::Raw);
    statement.bind(QStringLiteral(":shape"), held(shape), ora::BindType::Object);
    statement.execute();
    EXPECT_EQ(statement.affectedRows(), 1u);

    statement.prepare(QStringLiteral("select ID, NAME, LEN, BUILT, PIC, SHAPE from roads where ID = :id"));
    statement.bind(QStringLiteral(":id"), held(qint64(9007199254740993)), ora::BindType::BigInt);
    statement.execute();
    ora::Resultset rows = statement.resultset();
    ASSERT_TRUE(rows.next());
    // The whole-number column comes back as a qint64, which keeps this value exact, while LEN with
    // its two decimals comes back as a double.
    EXPECT_EQ(std::get<qint64>(rows.value(1)), qint64(9007199254740993));
    EXPECT_EQ(std::get<QString>(rows.value(2)), QStringLiteral("Тверская 'улица'"));
    EXPECT_EQ(std::get<double>(rows.value(3)), 12.25);
    EXPECT_EQ(std::get<ora::Date>(rows.value(4)), (ora::Date{2024, 2, 29, 23, 59, 58}));
    EXPECT_EQ(std::get<QByteArray>(rows.value(5)), bytes);
    EXPECT_EQ(std::get<ora::ObjectPtr>(rows.value(6))->toText(), shape->toText());

    // Preparing a new text drops the earlier binds, so the :id bound above does not count here.
    statement.prepare(QStringLiteral("select NAME from roads where ID = :id"));
    EXPECT_THROW(statement.execute(), ora::Exception); // :id unbound
}

TEST_F(SqliteBackend, ACommitPersistsAndARollbackLeavesTheFileAsItWas)
{
    // The dump holds the schema and the rows, so comparing it shows any trace the rolled-back
    // insert leaves in the file.
    const QString before = dump(path);
    insert(2, QStringLiteral("rolled back"));
    connection.rollback();
    EXPECT_EQ(dump(path), before);

    insert(3, QStringLiteral("kept"));
    // The other process still counts only the row from the fixture; an insert that committed by
    // itself would make this 2.
    EXPECT_EQ(query(path, QStringLiteral("select count(*) from roads")), QStringLiteral("1")); // not yet committed
    connection.commit();
    EXPECT_EQ(query(path, QStringLiteral("select NAME from roads where ID = 3")), QStringLiteral("kept"));
}

TEST_F(SqliteBackend, OraclesTransactionRulesHold)
{
    ora::Statement statement(connection);
    statement.execute(QStringLiteral("SET TRANSACTION READ WRITE"));
    try {
        statement.execute(QStringLiteral("SET TRANSACTION READ WRITE"));
        FAIL() << "a second SET TRANSACTION was taken";
    } catch (const ora::Exception &e) {
        // ORA-01453: SET TRANSACTION must be the first statement of its transaction, and the first
        // one has already opened it.
        EXPECT_EQ(e.code(), 1453);
    }
    insert(4, QStringLiteral("before the failure"));
    // A failing statement undoes only itself. The first row 4 and the open transaction survive, so
    // row 5 joins the same transaction.
    EXPECT_THROW(insert(4, QStringLiteral("duplicate")), ora::Exception);
    insert(5, QStringLiteral("after the failure"));
    // DDL commits what came before it.
    statement.execute(QStringLiteral("create table other(A NUMBER)"));
    // Finds nothing to undo, since the DDL has committed rows 4 and 5. Had the duplicate rolled
    // back the whole transaction, 4 would be missing from the list.
    connection.rollback();
    EXPECT_EQ(query(path, QStringLiteral("select group_concat(ID) from (select ID from roads order by ID)")),
              QStringLiteral("1,4,5"));
}

TEST_F(SqliteBackend, AnotherSchemaIsAnAttachedDatabase)
{
    const QString catalogue = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("mapinfo.db"));
    // A temporary backend fills the second file; the table stays in the file after that object is
    // gone.
    SqliteOraBackend(catalogue).runScript(QStringLiteral("create table mapinfo_mapcatalog(TABLENAME VARCHAR2(32));"
                                                         "insert into mapinfo_mapcatalog values ('ROADS');"));
    backend->attachSchema(QStringLiteral("mapinfo"), catalogue);
    // The query runs on a connection opened after the schema was attached, not on the fixture's
    // earlier one. The "mapinfo." prefix then leads to the second file.
    ora::Connection second{QString(), QString(), QString()};
    ora::Statement statement(second);
    statement.execute(QStringLiteral("select TABLENAME from mapinfo.mapinfo_mapcatalog"));
    ora::Resultset rows = statement.resultset();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(std::get<QString>(rows.value(1)), QStringLiteral("ROADS"));
}
