// Export into Oracle against the scripted fake: each case's statements,
// what reached the sink with which flag and what ran on the database (with
// the binds of direct inserts) are compared with its golden file in
// golden/, and the plain statements parse as Oracle's SQL (python3-sqlglot);
// every field type of a TAB table; then the failures: a refused row with and
// without an error file, a cancel, an extent that is missing.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

using namespace norvia;
using ora::testing::FakeOraBackend;
using Options = dp::DatabaseProviderExportSupport;

namespace {

// Points into the source tree, so files written anew by compareWithGolden() land beside the
// sources.
const QString Golden = QStringLiteral(NORVIA_SOURCE_DIR "/modules/plugins/oracle/tests/export/golden/");

// The point is stored under the base pointer type, since a QVariant gives a value back by the
// exact type it was stored with; stored as a PointImpl pointer it would not be found as
// SerializablePtr.
QVariant point(double x, double y)
{
    return QVariant::fromValue<serialization::SerializablePtr>(std::make_shared<geometry::PointImpl>(nullptr, QPointF(x, y)));
}

// Opens an Oracle source on the scripted fake and offers small tables to export. run() plays the
// caller of the export: it receives the statements, executes those flagged for it, and returns one
// log of the sink's texts and the database's events.
class Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        fake = std::make_shared<FakeOraBackend>();
        // Every DDL statement and insert succeeds; the rest is scripted below.
        fake->affectPattern(QStringLiteral("(?s).*"), 1);
        // The connected user is GIS, so a table in GIS is in the user's own schema and one in
        // OTHER is not.
        fake->answer(QStringLiteral("select user from dual"),
                     {FakeOraBackend::column(QStringLiteral("USER"), ora::TypeText, QStringLiteral("VARCHAR2"))},
                     {{QStringLiteral("GIS")}});
        // 4326 is answered as present in the database's table of systems and 1000001 as absent,
        // for the cases that need an unknown number.
        knownSrid(4326, true);
        knownSrid(1000001, false);
        fake->answer(QStringLiteral("select max(srid) from mdsys.cs_srs"),
                     {FakeOraBackend::column(QStringLiteral("M"), ora::TypeNumeric, QStringLiteral("NUMBER"))}, {{999999.0}});
        ora::installBackend(fake);
        provider = std::make_unique<OracleDataProvider>();
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(std::make_shared<dp::DatabaseDefinition>(
            QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))));
        // A fatal failure in SetUp keeps the test's body from running, so the tests can use source
        // without checking it.
        ASSERT_TRUE(source);
    }
    // The source goes before the provider that opened it, and the backend last, after its users
    // are gone.
    void TearDown() override
    {
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }
    // Scripts the count query for one number: a count of 1 means known and 0 unknown. The count is
    // a double because the column is declared numeric.
    void knownSrid(int srid, bool known)
    {
        fake->answer(QStringLiteral("select count(srid) from mdsys.cs_srs where srid = %1").arg(srid),
                     {FakeOraBackend::column(QStringLiteral("C"), ora::TypeNumeric, QStringLiteral("NUMBER"))},
                     {{known ? 1.0 : 0.0}});
    }

    // NAME text(50), POP integer, AREA double, BORN date, FLAG bool and, unless `system` is null, GEOM.
    static dp::TableSchema schema(const cs::CoordSystemPtr &system, const QRectF &extent)
    {
        // The order matters: features() sets values by index, 0 to 4 for these and 5 for the
        // geometry.
        dp::AttributeList attributes{
            dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("NAME"), QMetaType::QString, 50)),
            dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("POP"), QMetaType::Int, 10)),
            dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("AREA"), QMetaType::Double, 20)),
            dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("BORN"), QMetaType::QDate, 10)),
            dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("FLAG"), QMetaType::Bool, 1))};
        if (system) {
            auto *geometry = new dp::GeometryAttributeDefinitionImpl(QStringLiteral("GEOM"), system);
            // The extent travels with the geometry column, where the export finds it; the test of
            // a missing extent passes an empty rectangle.
            geometry->setBoundingRectF(extent);
            attributes.append(dp::AttributeDefinitionPtr(geometry));
        }
        return dp::TableSchema(attributes);
    }

    static QVector<dp::FeaturePtr> features(const dp::TableSchema &schema)
    {
        // Five plain columns, so a sixth means that the schema has the geometry.
        const bool spatial = schema.count() > 5;
        auto first = std::make_shared<dp::Feature>(schema, qlonglong(1));
        // One value with three traps: the apostrophe must be doubled, %1 would be replaced if the
        // text went through QString::arg() as a pattern, and the line break has to survive inside
        // the literal.
        first->setAttribute(0, QStringLiteral("it's 100%1\nthere"));
        first->setAttribute(1, 42);
        first->setAttribute(2, 2.5);
        first->setAttribute(3, QDate(2026, 12, 27));
        first->setAttribute(4, true);
        // Values typed unlike their columns: a text that would end the statement, a non-finite number.
        auto second = std::make_shared<dp::Feature>(schema, qlonglong(2),
                                                    QVector<QVariant>{QVariant(), QStringLiteral("1); drop table x; --"),
                                                                      std::nan(""), QVariant(), QStringLiteral("false")});
        if (spatial) {
            first->setAttribute(5, point(10, 20), true);
            second->setAttribute(5, point(-3.5, 7), true);
        }
        return {first, second};
    }

    // The sink's texts with their flags, then what the database ran.
    QString run(const cs::CoordSystemPtr &system, const QRectF &extent, const QJsonObject &options,
                dp::DatabaseSource::TableNameParams names, bool withErrors = false)
    {
        // Builds the two-row table and hands it to the other run(), which takes any schema and
        // cursor.
        const dp::TableSchema table = schema(system, extent);
        dp::InMemorySequence cursor(features(table));
        return run(table, cursor, options, names, withErrors);
    }

    QString run(const dp::TableSchema &table, dp::Cursor &cursor, const QJsonObject &options,
                dp::DatabaseSource::TableNameParams names, bool withErrors = false)
    {
        const dp::ModifiedTableSchema mapping(table);
        QStringList log;
        // The flag asks the receiver to execute the text, so the sink does that at once, and later
        // statements find the scripted database in the right state. An unflagged text is just
        // noted. The commit is logged but not passed on to executeExportStatement().
        const auto sink = [&](const QString &text, bool flag) {
            log << (flag ? QStringLiteral("[run] ") : QStringLiteral("[text] ")) + text;
            sunk << text;
            if (flag && text != QLatin1String("commit;"))
                source->executeExportStatement(text);
        };
        // Left empty, it stands for an export without an error file.
        dp::DatabaseSource::ErrorSink errors;
        if (withErrors)
            errors = [&](const QString &text) {
                log << QStringLiteral("[error] ") + text;
                return true;
            };
        // Events up to here come from opening the source or from earlier runs in the same test;
        // the log starts after them.
        const int before = fake->events().size();
        unsigned long long written = 0;
        source->exportFeaturesSql(cursor, options, mapping, mapping, written, sink, errors, names);
        // The name is taken after the call, so a table name changed by the export shows in the
        // golden file.
        log << QStringLiteral("-- written %1, final name %2").arg(written).arg(names.tableName);
        log << QStringLiteral("-- database");
        const auto events = fake->events();
        // Statements, binds, commits and rollbacks are kept in the order they happened; other
        // kinds of event are left out of the log.
        for (int i = before; i < events.size(); ++i) {
            const auto &e = events[i];
            if (e.kind == FakeOraBackend::Event::Execute)
                log << e.text;
            else if (e.kind == FakeOraBackend::Event::Bind)
                log << QStringLiteral("  bind %1 = %2").arg(e.text, ora::toText(e.value));
            else if (e.kind == FakeOraBackend::Event::Commit || e.kind == FakeOraBackend::Event::Rollback)
                log << (e.kind == FakeOraBackend::Event::Commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        }
        return log.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    std::shared_ptr<FakeOraBackend> fake;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
    // Every text the sink was given.
    QStringList sunk;
};

// With NORVIA_WRITE_GOLDEN set, the file is written from the current output and nothing is
// compared, so such a run proves nothing by itself and the changed files have to be read. Without
// it a missing file is a failure.
void compareWithGolden(const QString &file, const QString &text)
{
    QFile golden(Golden + file + QStringLiteral(".txt"));
    if (qEnvironmentVariableIsSet("NORVIA_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(text.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
}

cs::CoordSystemPtr system(const char *prj)
{
    return cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(QString::fromLatin1(prj));
}

// Each case is one run() against its golden file. The sink's texts gather in sunk over the cases
// and are parsed together at the end.
TEST_F(Export, EachCaseWritesItsGoldenStatements)
{
    const QRectF world(-180, -90, 360, 180);
    struct Case
    {
        const char *file;
        // Null for a table without geometry; run() then gets no system and schema() leaves GEOM
        // out.
        const char *prj;
        QRectF extent;
        QJsonObject options;
        dp::DatabaseSource::TableNameParams names;
        bool withErrors;
    };
    // The three parts are the name as written in the statements, the schema, and the table's bare
    // name. In the user's own schema the first and the last are the same; for another schema the
    // first carries the prefix.
    const auto roads = dp::DatabaseSource::TableNameParams{QStringLiteral("ROADS"), QStringLiteral("GIS"), QStringLiteral("ROADS")};
    const auto other = dp::DatabaseSource::TableNameParams{QStringLiteral("OTHER.ROADS"), QStringLiteral("OTHER"),
                                                           QStringLiteral("ROADS")};
    // 34 characters, or 63 bytes in UTF-8, with blanks: a name that tests both length and quoting.
    // The golden file shows what it ends as.
    const auto longName = QStringLiteral("Дороги области с мостами и бродами");
    // The options vary one matter at a time: own or other schema, dropping and indexing with a
    // command file, an error file, an unknown system number, feet in place of degrees. The number
    // 1000001 is scripted as absent and lies above the scripted maximum of 999999. The one-point
    // extent has zero width and height, yet is exported, unlike the missing one in the last test.
    const Case cases[] = {
        {"own_schema", "CoordSys Earth Projection 1, 104", world, {}, roads, false},
        {"other_schema_index", "CoordSys Earth Projection 1, 104", world, {{Options::createIndexTag, true}}, other, false},
        {"drop_index_command_file", "CoordSys Earth Projection 1, 104", world,
         {{Options::dropTableTag, true}, {Options::createIndexTag, true}, {Options::logFileTag, QStringLiteral("x.sql")}},
         roads, false},
        {"error_file_without_geometry", nullptr, world, {{Options::errorFileTag, QStringLiteral("e.txt")}}, roads, true},
        {"unknown_srid_geographic", "CoordSys Earth Projection 1, 104", world, {{Options::sridTag, 1000001}}, roads, false},
        {"non_earth_feet", "CoordSys NonEarth Units \"ft\" Bounds (0, 0) (5000, 5000)", QRectF(0, 0, 5000, 2500), {}, roads,
         false},
        {"one_point_extent", "CoordSys Earth Projection 1, 104", QRectF(10, 20, 0, 0), {}, roads, false},
        {"long_name_with_blanks", "CoordSys Earth Projection 1, 104", world, {{Options::createIndexTag, true}},
         {longName, QStringLiteral("GIS"), longName}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        compareWithGolden(QLatin1String(c.file), run(c.prj ? system(c.prj) : nullptr, c.extent, c.options, c.names, c.withErrors));
    }

    // The plain statements read as Oracle's SQL; the parser knows neither
    // PL/SQL blocks nor Oracle Spatial's types and index kind.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import sqlglot")});
    // The golden comparisons are done by now, so a skip here leaves out just the parsing.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-sqlglot is not installed (scripts/install-deps.sh)";
    QStringList plain;
    for (const QString &text : sunk) {
        // Blocks, triggers, Spatial's types and the commit are taken out by plain text search, so
        // a new kind of statement the parser cannot read has to be added here.
        if (!text.trimmed().startsWith(QLatin1String("declare")) && !text.contains(QLatin1String("trigger")) &&
            !text.contains(QLatin1String("mdsys."), Qt::CaseInsensitive) && text != QLatin1String("commit;"))
            plain << text;
    }
    QProcess parser;
    // The script takes the closing semicolon off each statement, prints those it cannot parse and
    // goes on. A bad statement therefore does not change the exit code: the code shows that the
    // script ran, and the empty output that each text was read.
    parser.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import sys, sqlglot\n"
                                         "for text in sys.stdin.read().split('\\n;;\\n'):\n"
                                         "    try:\n"
                                         "        sqlglot.parse_one(text.rstrip(';'), read='oracle')\n"
                                         "    except Exception as e:\n"
                                         "        print(repr(text), e)\n")});
    // Texts can hold line breaks themselves, as the NAME value does, so a single line break could
    // not separate them; a line of two semicolons does.
    parser.write(plain.join(QStringLiteral("\n;;\n")).toUtf8());
    parser.closeWriteChannel();
    ASSERT_TRUE(parser.waitForFinished(60000));
    EXPECT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(parser.readAllStandardOutput()).toStdString(), std::string());
}

// The table and its rows come from the TAB provider, not from schema() and features(), so the
// export meets real column types and a real cursor.
TEST_F(Export, EveryFieldTypeOfATabTableBecomesItsColumnAndValues)
{
    TabDataProvider tab;
    const dp::DataSourcePtr file = tab.openDataSource(std::make_shared<dp::FileDefinition>(
        norvia::testing::testDataPath(QStringLiteral("tab/all_possible_fields.tab"))));
    // Both steps are asserted, because a failed open or a failed cast leaves a null pointer that
    // the next line would use.
    ASSERT_TRUE(file);
    const auto table = std::dynamic_pointer_cast<dp::Table>(file->openDataObject(file->preferredObjectDefinition()));
    ASSERT_TRUE(table);
    const dp::CursorPtr rows = table->select(dp::QuerySelectAll(table->tableSchema().names()));
    // The error sink is on, so a refused row would appear in the log as an [error] line and differ
    // from the golden file.
    compareWithGolden(QStringLiteral("all_possible_fields"),
                      run(table->tableSchema(), *rows, {{Options::errorFileTag, QStringLiteral("e.txt")}},
                          {QStringLiteral("FIELDS"), QStringLiteral("GIS"), QStringLiteral("FIELDS")}, true));
}

TEST_F(Export, AnIndexIntoAnotherSchemaIsRefusedWithAWarning)
{
    QStringList notices;
    // Connected before the export, or the warning would be missed.
    const auto connection = QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                                             [&](const Notification &n) { notices << n.title() + QLatin1Char('|') + n.text(); });
    // The index is asked for while the table belongs to OTHER and the connected user is GIS.
    run(system("CoordSys Earth Projection 1, 104"), QRectF(0, 0, 1, 1), {{Options::createIndexTag, true}},
        {QStringLiteral("OTHER.ROADS"), QStringLiteral("OTHER"), QStringLiteral("ROADS")});
    // Delivers a warning that may still be waiting in the event queue, before the connection is
    // cut.
    QCoreApplication::processEvents();
    // The lambda writes into the local list, and the manager outlives this test, so it must be
    // disconnected before the list goes.
    QObject::disconnect(connection);
    // The whole list is compared: exactly one warning, with the full table name in its title.
    EXPECT_EQ(notices, QStringList{QStringLiteral(
                           "Экспорт OTHER.ROADS|При экспорте в другую схему БД oracle создание пространственного индекса не поддерживается")});
}

TEST_F(Export, ARefusedRowRollsTheRowsBackOnTheConnectionAndNamesTheStatement)
{
    // Matches the first row's insert by its apostrophe, doubled in the statement. The statements
    // before it still succeed, so the failure happens with the table already made.
    fake->failPattern(QStringLiteral("^insert into ROADS .*'it''s"), QStringLiteral("ORA-01722: invalid number"));
    std::string message;
    try {
        // No error sink is passed, so the refused row ends the export with an exception.
        run(system("CoordSys Earth Projection 1, 104"), QRectF(0, 0, 1, 1), {},
            {QStringLiteral("ROADS"), QStringLiteral("GIS"), QStringLiteral("ROADS")});
    } catch (const std::runtime_error &e) {
        message = e.what();
        try {
            // The outer message names the statement, and the database's own error is nested
            // inside; this unpacks it. Without a nested exception the call does nothing.
            std::rethrow_if_nested(e);
        } catch (const std::exception &inner) {
            EXPECT_STREQ(inner.what(), "ORA-01722: invalid number");
        }
    }
    // Checked outside the catch, so an export that threw nothing fails here on the empty message.
    EXPECT_NE(message.find("Ошибка выполнения выражения.\tinsert into ROADS"), std::string::npos) << message;
    const auto events = fake->events();
    ASSERT_FALSE(events.isEmpty());
    // The rollback is the last thing the database saw, so no commit follows it.
    EXPECT_EQ(events.back().kind, FakeOraBackend::Event::Rollback);
}

TEST_F(Export, ACancelledExportRunsNoMoreAndRollsItsRowsBack)
{
    const dp::TableSchema table = schema(system("CoordSys Earth Projection 1, 104"), QRectF(0, 0, 1, 1));
    const dp::ModifiedTableSchema mapping(table);
    // Wraps the same two rows in an iterator that can be cancelled from outside, as the sink does
    // below.
    utils::SignalingIterator<dp::FeaturePtr> cursor(std::make_unique<dp::InMemorySequence>(features(table)));
    QStringList texts;
    unsigned long long written = 0;
    dp::DatabaseSource::TableNameParams names{QStringLiteral("ROADS"), QStringLiteral("GIS"), QStringLiteral("ROADS")};
    // Cancelled after the first row.
    source->exportFeaturesSql(
        cursor, {}, mapping, mapping, written,
        [&](const QString &text, bool flag) {
            texts << text;
            // Statements flagged for execution are run as in run(). A row's text comes unflagged,
            // so the first of them cancels the cursor while the second row is still waiting.
            if (flag)
                source->executeExportStatement(text);
            else
                cursor.cancel();
        },
        {}, names);
    // The first row was counted before the cancel took effect; the second was not taken.
    EXPECT_EQ(written, 1u);
    // One commit is allowed, ahead of the rows; a second would mean that the rows were committed
    // too.
    EXPECT_FALSE(texts.contains(QStringLiteral("commit;")) && texts.count(QStringLiteral("commit;")) > 1);
    // With the commit check above, this shows that the cancelled row does not stay in the
    // database.
    EXPECT_EQ(fake->events().back().kind, FakeOraBackend::Event::Rollback);
}

TEST_F(Export, AMissingExtentStopsTheExportBeforeAnyStatement)
{
    QStringList texts;
    // A default rectangle stands for an extent nobody has set. The geometry column itself is
    // there, so it is the extent alone that stops the export.
    const dp::TableSchema table = schema(system("CoordSys Earth Projection 1, 104"), QRectF());
    const dp::ModifiedTableSchema mapping(table);
    dp::InMemorySequence cursor(features(table));
    unsigned long long written = 0;
    dp::DatabaseSource::TableNameParams names{QStringLiteral("ROADS"), QStringLiteral("GIS"), QStringLiteral("ROADS")};
    EXPECT_THROW(source->exportFeaturesSql(cursor, {}, mapping, mapping, written,
                                           [&](const QString &text, bool) { texts << text; }, {}, names),
                 std::logic_error);
    // The exception comes before the sink has received a single text, so no half-made table is
    // left behind.
    EXPECT_TRUE(texts.isEmpty());
}

} // namespace
