// Tables and views opened from a source: their keys, the statement each
// query kind runs, paging, the spatial fallback, content kinds and rows as
// features, against the scripted fake.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleTable.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <thread>

using namespace norvia;
using log::Level;
using ora::testing::FakeOraBackend;

namespace {

// The same text serves twice in the script: as the WKTEXT of the column's metadata row and as the
// reply to the lookup of SRID 8307. Both ways of finding the column's system therefore lead to one
// definition.
const QString Wgs84 = QStringLiteral(
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433]]");

// Names and SQL types pass through fromLatin1, so they must stay within Latin-1. Text and object
// columns can leave out precision and scale, which then go to the fake as 0.
ora::Column column(const char *name, int type, const char *sqlType, int size = 0, int precision = 0, int scale = 0)
{
    return FakeOraBackend::column(QString::fromLatin1(name), type, QString::fromLatin1(sqlType), size, precision, scale);
}

// A two-dimensional point as constructor text: the coordinates sit in SDO_POINT_TYPE, so the
// element and ordinate arrays are NULL. QString::arg writes a double with six significant digits
// by default, so a longer coordinate would arrive rounded; the whole numbers used here are not
// affected.
ora::Value point(double x, double y)
{
    return FakeOraBackend::object(QStringLiteral("SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(%1, %2, NULL), NULL, NULL)")
                                      .arg(x)
                                      .arg(y));
}

class Table : public ::testing::Test
{
protected:
    // The order matters. The coordinate system factory is set up first, the user query gets its
    // reply before the backend is installed, and the source is opened last, so that whatever it
    // asks while opening meets the fake and finds the user GIS.
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        fake = std::make_shared<FakeOraBackend>();
        fake->answer(QStringLiteral("select user from dual"), {column("USER", ora::TypeText, "VARCHAR2")},
                     {{QStringLiteral("GIS")}});
        ora::installBackend(fake);
        provider = std::make_unique<OracleDataProvider>();
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(
            std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0,
                                                     QStringLiteral("ORCL"))));
    }
    // Goes backwards through SetUp: the source is let go before its provider, and the backend is
    // uninstalled last, so both are released while the fake is still in place. Clearing the
    // installed backend keeps the next test from running against this one's script.
    void TearDown() override
    {
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }

    // GIS.<table>: ID, NAME, SHAPE registered with the SRID, keyed by ID when `keyed`.
    void script(const QString &table, const ora::Value &srid, bool keyed)
    {
        columns = {column("ID", ora::TypeNumeric, "NUMBER", 22, 10, 0), column("NAME", ora::TypeText, "VARCHAR2", 40),
                   column("SHAPE", ora::TypeObject, "SDO_GEOMETRY")};
        // A statement ending in this condition can return no rows, so it is asked for its columns
        // alone. The reply therefore carries the three columns and no data.
        fake->answerPattern(QStringLiteral("where \\(1<>1\\)$"), columns);
        // The pattern carries the table's name, so the metadata row belongs to that table alone.
        // With a null srid the row still gives the column name, the system's text and two
        // dimensions; just the number is missing, which is what the undefined SRID test needs.
        fake->answerPattern(QStringLiteral("^SELECT b.SDO_COLUMN_NAME .*upper\\('%1'\\)$").arg(table),
                            {column("COLUMN_NAME", ora::TypeText, "VARCHAR2"), column("SRID", ora::TypeNumeric, "NUMBER"),
                             column("WKTEXT", ora::TypeText, "VARCHAR2"), column("CS_NAME", ora::TypeText, "VARCHAR2"),
                             column("DIMENSION", ora::TypeNumeric, "NUMBER")},
                            {{QStringLiteral("SHAPE"), srid, Wgs84, QStringLiteral("WGS 84"), 2.0}});
        fake->answer(QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = 8307"),
                     {column("WKTEXT", ora::TypeText, "VARCHAR2")}, {{Wgs84}});
        // The bounds of the column are the whole globe in degrees, x from -180 to 180 and y from
        // -90 to 90. A window reaching to 200 is accordingly expected to stop at 180 in the
        // statement.
        fake->answerPattern(QStringLiteral("^select srid, dim_x.sdo_lb .*"),
                            {column("SRID", ora::TypeNumeric, "NUMBER"), column("X_LB", ora::TypeNumeric, "NUMBER"),
                             column("X_UB", ora::TypeNumeric, "NUMBER"), column("Y_LB", ora::TypeNumeric, "NUMBER"),
                             column("Y_UB", ora::TypeNumeric, "NUMBER")},
                            {{8307.0, -180.0, 180.0, -90.0, 90.0}});
        // Left empty, the index query succeeds with no rows, which is how a table without a unique
        // index looks. The table then has to fall back on ROWID or, when that fails, on row
        // numbers.
        QVector<QVector<ora::Value>> index;
        if (keyed)
            index = {{QStringLiteral("ID"), QStringLiteral("ROADS_PK")}};
        fake->answerPattern(QStringLiteral("^select column_name, i.index_name from all_ind_columns"),
                            {column("COLUMN_NAME", ora::TypeText, "VARCHAR2"), column("INDEX_NAME", ora::TypeText, "VARCHAR2")},
                            index);
        // The spatial tests depend on these places: the first row lies at (1, 2), the second far
        // away at (50, 50), and the third has no geometry. The second name is Cyrillic, so text
        // outside Latin-1 passes through as well.
        rows = {{1.0, QStringLiteral("A"), point(1, 2)},
                {2.0, QStringLiteral("Б"), point(50, 50)},
                {3.0, QStringLiteral("C"), ora::Value()}};
    }

    // The result is null when the source opens the name as some other kind of object, so a test
    // that is about opening checks it before use.
    std::shared_ptr<OracleTable> open(const QString &table) const
    {
        return std::dynamic_pointer_cast<OracleTable>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(table)));
    }

    // Every other statement returns the rows (with ROWID texts when asked).
    void answerRows(bool withRowid = false)
    {
        QVector<ora::Column> answered = columns;
        QVector<QVector<ora::Value>> answer = rows;
        // The key goes at the end of both the columns and each row, because the statement asks for
        // ROADS.*, ROWID in that order and a row must be as wide as its columns. The three rows
        // get the keys AAAR1, AAAR2 and AAAR3.
        if (withRowid) {
            answered.append(column("ROWID", ora::TypeText, "ROWID"));
            for (int i = 0; i < answer.size(); ++i)
                answer[i].append(QStringLiteral("AAAR%1").arg(i + 1));
        }
        // The four forms are the wrapped statement with a condition, the paged one with its
        // leading blank, the plain one and the one with ROWID. The reply is the same whatever the
        // condition says, so a test on the fake checks the text that was sent, while any narrowing
        // of the rows must have happened in the table itself.
        fake->answerPattern(QStringLiteral("^select \\* from \\(select"), answered, answer);
        fake->answerPattern(QStringLiteral("^ SELECT a\\.\\*"), answered, answer);
        fake->answer(QStringLiteral("select * from ROADS"), answered, answer);
        fake->answerPattern(QStringLiteral("^select ROADS\\.\\*, ROWID from ROADS$"), answered, answer);
    }

    // Leaves out the statements that describe the table or read the catalogue, the spatial
    // metadata, the user and the coordinate system, so what remains are those that fetch rows. The
    // match is on fragments anywhere in the text: a table name or filter containing "all_" or
    // "dual" would vanish from the list too. Tests note the size before a call and look at what
    // was added after it.
    QStringList selects() const
    {
        QStringList texts;
        for (const QString &text : fake->statements())
            if (!text.contains(QLatin1String("1<>1")) && !text.contains(QLatin1String("all_")) &&
                !text.contains(QLatin1String("SDO_COLUMN_NAME")) && !text.contains(QLatin1String("dim_x")) &&
                !text.contains(QLatin1String("dual")) && !text.contains(QLatin1String("SDO_CS_SRS")))
                texts << text;
        return texts;
    }

    // Reads the cursor from where it stands to its end, so a test that also wants attribute values
    // has to select again. Passing a dereferenced temporary is fine, as the pointer lives until
    // the whole expression is done.
    static QVariantList ids(dp::Cursor &cursor)
    {
        QVariantList found;
        while (cursor.moveNext())
            found << cursor.item()->id();
        return found;
    }

    std::shared_ptr<FakeOraBackend> fake;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
    // Filled by script() and copied by answerRows(), so script() has to run first; a change to
    // them after answerRows() does not reach replies already given to the fake.
    QVector<ora::Column> columns;
    QVector<QVector<ora::Value>> rows;
};

} // namespace

// The fake gives the same three rows to each case, so the ids are 1, 2, 3 throughout and the cases
// differ in the statement alone. That statement must match to the character, blanks included.
TEST_F(Table, EachQueryKindRunsItsStatementAndGivesItsRowsAsFeatures)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    const auto table = open(QStringLiteral("ROADS"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->detectUniqueField(), QStringLiteral("ID"));
    EXPECT_EQ(table->internalSqlText(), QStringLiteral("select * from ROADS"));
    EXPECT_EQ(table->accessMode(), dp::Access_ReadWrite);
    EXPECT_TRUE(table->isSpatial());
    const cs::CoordSystemPtr wgs = table->coordSystem();
    ASSERT_TRUE(wgs);

    // The dialect's pages are its own tests'; here the table's text goes in whole.
    const auto paged = [&](const utils::PageRange &range) {
        return source->sqlMaker()->makeRangeSql(QStringLiteral("select * from ROADS"), range);
    };
    // The ring is given with three points and expected in the statement with four,
    // 0,0,10,0,10,10,0,0, closed by repeating the first. The hole's corners must not appear, so
    // the condition lets through objects lying in the hole as well.
    auto polygon = std::make_shared<geometry::PolygonImpl>(wgs, QPolygonF(QVector<QPointF>{{0, 0}, {10, 0}, {10, 10}}));
    polygon->addInterior(QPolygonF(QVector<QPointF>{{1, 1}, {2, 1}, {2, 2}}));
    // The first place takes the element array and the second the ordinates. A rectangle is written
    // as 1,1003, 3 with just two opposite corners, a ring of straight edges as 1,1003,1 with its
    // full list of points; the blank before the 3 is part of the expected text.
    const QString filter = QStringLiteral(
        "SDO_FILTER(SHAPE, mdsys.sdo_geometry(2003,8307,NULL,mdsys.sdo_elem_info_array(%1), "
        "mdsys.sdo_ordinate_array(%2)), 'querytype=WINDOW') = 'TRUE'");
    // An empty range stands for the whole result; otherwise the first number is the row to start
    // at and the second how many to take, so {20, 10} is the third page of ten.
    struct Case
    {
        const char *name;
        std::shared_ptr<dp::TableQuery> query;
        utils::PageRange range;
        QString statement;
    };
    // The filter holds an "or", so it must be put in parentheses to stay one condition. The ids
    // mix types: 2.5 keeps its fraction, the quote in the text is doubled, and 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so a detour through floating point would show as
    // ...992. The window from 170 to 200 is cut at 180, and a line, having no area, gives no
    // condition.
    const Case cases[] = {
        {"all", std::make_shared<dp::QuerySelectAll>(), {}, QStringLiteral("select * from ROADS")},
        {"all, first page", std::make_shared<dp::QuerySelectAll>(), {0, 10}, paged({0, 10})},
        {"all, third page", std::make_shared<dp::QuerySelectAll>(), {20, 10}, paged({20, 10})},
        {"all from 20", std::make_shared<dp::QuerySelectAll>(), {20, utils::PageRange::All},
         paged({20, utils::PageRange::All})},
        {"filter", std::make_shared<dp::QuerySelectWithFilter>(QStringLiteral("NAME = 'A' or ID > 1")), {},
         QStringLiteral("select * from (select * from ROADS) where (NAME = 'A' or ID > 1)")},
        {"ids", std::make_shared<dp::QuerySelectById>(QList<dp::FeatureId>{7, 2.5, QStringLiteral("A'Б"), qlonglong(9007199254740993)}), {},
         QStringLiteral("select * from (select * from ROADS) where (ID in (7,2.5,'A''Б',9007199254740993))")},
        {"window beyond the date line",
         std::make_shared<dp::QuerySelectInMbr>(dp::GeoRect(QRectF(170, -10, 30, 20), wgs)), {},
         QStringLiteral("select * from (select * from ROADS) where (%1)")
             .arg(filter.arg(QStringLiteral("1,1003, 3"), QStringLiteral("170,-10,180,10")))},
        {"polygon with a hole: its exterior ring", std::make_shared<dp::QuerySelectInObject>(polygon), {},
         QStringLiteral("select * from (select * from ROADS) where (%1)")
             .arg(filter.arg(QStringLiteral("1,1003,1"), QStringLiteral("0,0,10,0,10,10,0,0")))},
        {"a line: no condition",
         std::make_shared<dp::QuerySelectInObject>(
             std::make_shared<geometry::LineStringImpl>(wgs, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}))),
         {}, QStringLiteral("select * from ROADS")},
    };
    for (const Case &c : cases) {
        // Statements of earlier cases stay in the fake's list, so just those added since this
        // point are compared. The comparison comes before the cursor is read, which means select()
        // itself must already have run the statement, and exactly one.
        const int before = selects().size();
        const dp::CursorPtr cursor = table->select(*c.query, c.range);
        EXPECT_EQ(selects().mid(before), QStringList{c.statement})
            << c.name << ": " << selects().mid(before).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ids(*cursor), (QVariantList{qlonglong(1), qlonglong(2), qlonglong(3)})) << c.name;
        // Counting has to cost a single further statement, whatever the kind of query. Its text is
        // left open here; the number must agree with the three rows that select() gave.
        const int counted = selects().size();
        EXPECT_EQ(table->count(*c.query), 3u) << c.name;
        ASSERT_EQ(selects().size(), counted + 1) << c.name;
    }
    // The values of a row, and a row without geometry.
    const dp::CursorPtr all = table->select(dp::QuerySelectAll());
    ASSERT_TRUE(all->moveNext());
    EXPECT_EQ(all->item()->getAttribute(1), QStringLiteral("A"));
    EXPECT_TRUE(all->item()->getAttribute(2).isValid());
    // Two more steps lead from the first row to the third, the one whose geometry is null. Its
    // attribute must be an invalid value, not an empty geometry.
    ASSERT_TRUE(all->moveNext() && all->moveNext());
    EXPECT_FALSE(all->item()->getAttribute(2).isValid());
}

// No rows are read here: the condition's text is taken straight from the table and its numbers are
// compared. Sent unconverted, the window would ask for x up to 111319.49 in a column that holds
// degrees.
TEST_F(Table, AWindowInAnotherSystemIsBroughtIntoTheColumnsFirst)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    const auto table = open(QStringLiteral("ROADS"));
    const cs::CoordSystemPtr mercator =
        cs::OrvexFactory::defaultOrvexFactory()->createFromTaggedString(QStringLiteral("EPSG:3857"));
    // One degree of longitude at the equator, in metres; latitude 1° is 111325.14 m north.
    const QString condition = table->makeSqlConditionBox(dp::GeoRect(QRectF(0, 0, 111319.49, 111325.14), mercator));
    // Captures what stands between the parentheses of the ordinate array. A rectangle has four
    // numbers there, the lower corner and then the upper one, so the expected list reads 0, 0, 1,
    // 1.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("sdo_ordinate_array\\(([^)]*)\\)")).match(condition);
    ASSERT_TRUE(match.hasMatch()) << condition.toStdString();
    const QStringList ordinates = match.captured(1).split(QLatin1Char(','));
    ASSERT_EQ(ordinates.size(), 4);
    // The conversion cannot give whole numbers exactly, so the texts are compared as doubles. The
    // tolerance of 0.0001 degree is about 11 m at the equator.
    const double expected[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(ordinates[i].toDouble(), expected[i], 1e-4) << condition.toStdString();
}

// Oracle takes at most a thousand expressions in one list, so a longer one has to be split and
// joined with "or".
TEST_F(Table, MoreThanAThousandIdsGoInListsOfAThousandAndIdsWithoutAnSqlFormRunNothing)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    const auto table = open(QStringLiteral("ROADS"));
    QList<dp::FeatureId> many;
    // 2001 ids is the smallest number that needs a third list: 1 to 1000, 1001 to 2000, and 2001
    // by itself. That gives two joins, and the outer parentheses keep the three parts together as
    // one condition.
    for (int i = 1; i <= 2001; ++i)
        many << i;
    const QString condition = table->makeSqlConditionId(dp::QuerySelectById(many));
    EXPECT_TRUE(condition.startsWith(QStringLiteral("(ID in (1,2,")));
    EXPECT_EQ(condition.count(QStringLiteral(" or ID in (")), 2);
    EXPECT_TRUE(condition.contains(QStringLiteral(",1000) or ID in (1001,")));
    EXPECT_TRUE(condition.endsWith(QStringLiteral(" or ID in (2001))")));

    // Here the full list of statements is counted, not selects(), so even a catalogue query would
    // be noticed. A date has no form as an id in the condition; with no usable id left the answer
    // is known to be empty, and it must not turn into a statement without a condition, which would
    // return the whole table.
    const int before = fake->statements().size();
    const dp::QuerySelectById dates(QList<dp::FeatureId>{QDateTime::currentDateTime()});
    EXPECT_EQ(table->count(dates), 0u);
    EXPECT_FALSE(table->select(dates)->moveNext());
    EXPECT_EQ(fake->statements().size(), before);
}

// With a null SRID the window cannot be compared in the database, so the condition is dropped
// while the page is kept. The rows are not filtered afterwards either: the window ends at 5, yet
// the row at (50, 50) and the one without geometry come back too.
TEST_F(Table, AnUndefinedSridTurnsSpatialQueriesIntoPlainOnes)
{
    script(QStringLiteral("ROADS"), ora::Value(), true);
    answerRows();
    // The catalogue-less column takes its system from the override of a definition.
    auto definition = std::make_shared<dp::DbObjectDefinition>(
        QStringLiteral("ROADS"), cs::OrvexFactory::defaultOrvexFactory()->createFromTaggedString(QStringLiteral("EPSG:4326")));
    const auto table = std::dynamic_pointer_cast<OracleTable>(source->openDataObject(definition));
    ASSERT_TRUE(table);
    const int before = selects().size();
    const dp::CursorPtr cursor =
        table->select(dp::QuerySelectInMbr(dp::GeoRect(QRectF(0, 0, 5, 5), table->coordSystem())), {0, 10});
    EXPECT_EQ(selects().mid(before),
              QStringList{source->sqlMaker()->makeRangeSql(QStringLiteral("select * from ROADS"), {0, 10})});
    EXPECT_EQ(ids(*cursor), (QVariantList{qlonglong(1), qlonglong(2), qlonglong(3)}));
}

// The condition is sent first, and its failure leads to a plain read whose rows are tested in the
// client. The row at (50, 50) lies in the window from 40 to 60, the one at (1, 2) does not, and
// the one without geometry never matches. Were the page of one cut before the test, it would hold
// row 1 alone and the result would be empty.
TEST_F(Table, WithoutASpatialIndexRowsAreFilteredHereBeforeThePageIsTakenAndCountsAgree)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    fake->failPattern(QStringLiteral("SDO_FILTER"), QStringLiteral("ORA-13226: interface not supported without a spatial index"));
    const auto table = open(QStringLiteral("ROADS"));
    // Started after the table is open, so the messages come from the queries alone. There are two
    // selects and two counts, and each tries the condition and logs its failure once, hence the
    // four errors below.
    log::LogCapture log;
    // Only the second row lies in the window; the page asks for one feature.
    const dp::QuerySelectInMbr window(dp::GeoRect(QRectF(40, 40, 20, 20), table->coordSystem()));
    EXPECT_EQ(ids(*table->select(window, {0, 1})), QVariantList{qlonglong(2)});
    EXPECT_EQ(table->count(window), 1u);
    // The ring runs through four corners from 0 to 10 on both axes, so the first row at (1, 2)
    // lies inside and the second at (50, 50) outside. This takes the fallback through the object
    // query as well as the window.
    const auto triangle = std::make_shared<geometry::PolygonImpl>(
        table->coordSystem(), QPolygonF(QVector<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    const dp::QuerySelectInObject object(triangle);
    EXPECT_EQ(ids(*table->select(object)), QVariantList{qlonglong(1)});
    EXPECT_EQ(table->count(object), 1u);
    EXPECT_EQ(log.messages(Level::Error).size(), 4);
    EXPECT_TRUE(log.messages(Level::Error).first().startsWith(QStringLiteral("ORA-13226")));
}

// The index query gives no rows, so the table adds ROWID to its own statement and uses it as the
// key. It then counts as a column of the schema, standing last.
TEST_F(Table, WithoutAUniqueIndexRowsAreToldApartByRowid)
{
    script(QStringLiteral("ROADS"), 8307.0, false);
    answerRows(true);
    // The trace message is written while the table opens, so the capture has to start before that.
    log::LogCapture log;
    const auto table = open(QStringLiteral("ROADS"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->internalSqlText(), QStringLiteral("select ROADS.*, ROWID from ROADS"));
    EXPECT_EQ(table->tableSchema().names().last(), QStringLiteral("ROWID"));
    EXPECT_TRUE(log.messages(Level::Trace).contains(QStringLiteral("Добавим в запрос системное поле ROWID")));
    // The query asks for NAME alone, yet the ids are still the ROWID texts: the key is read even
    // when it is not among the wanted attributes. A single list of ids is written without outer
    // parentheses.
    const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(QStringList{QStringLiteral("NAME")}));
    EXPECT_EQ(ids(*cursor), (QVariantList{QStringLiteral("AAAR1"), QStringLiteral("AAAR2"), QStringLiteral("AAAR3")}));
    EXPECT_EQ(table->makeSqlConditionId(dp::QuerySelectById({QStringLiteral("AAAR1")})), QStringLiteral("ROWID in ('AAAR1')"));
}

// Neither a unique index nor ROWID is to be had, so the statement numbers its rows. Such a number
// tells a place in one result and not a stored row, so it cannot name a row to change, and the
// table opens for reading alone.
TEST_F(Table, AViewWithoutRowidNumbersItsRowsAndIsReadOnly)
{
    script(QStringLiteral("ROADS"), 8307.0, false);
    // Makes any statement that mentions ROWID fail, which pushes the table on to its last way of
    // keying rows.
    fake->failPattern(QStringLiteral("ROWID"), QStringLiteral("ORA-01446: cannot select ROWID from view with DISTINCT, GROUP BY, etc."));
    auto numbered = columns;
    // The key is put first in both the columns and the rows, as the statement selects it before
    // q.*. It is scripted as the doubles 1.0 to 3.0 in a NUMBER without precision, and the ids are
    // expected as whole numbers.
    numbered.prepend(column("ROWNUM_KEY", ora::TypeNumeric, "NUMBER"));
    QVector<QVector<ora::Value>> answer = rows;
    for (int i = 0; i < answer.size(); ++i)
        answer[i].prepend(double(i + 1));
    fake->answerPattern(QStringLiteral("^select rownum as ROWNUM_KEY"), numbered, answer);
    const auto table = open(QStringLiteral("ROADS"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->internalSqlText(), QStringLiteral("select rownum as ROWNUM_KEY, q.* from (select * from ROADS) q"));
    EXPECT_EQ(table->accessMode(), dp::Access_ReadOnly);
    EXPECT_EQ(ids(*table->select(dp::QuerySelectAll())), (QVariantList{qlonglong(1), qlonglong(2), qlonglong(3)}));
}

// Type 4 is a mixed collection, so it stands for points, lines and areas at once. After 2 it adds
// the two kinds still lacking, giving 2, 1, 3; met first, it gives 1, 2, 3 and the later 1 adds
// nothing. Type 7 is the multiple form of 3 and falls together with it. No types give no kinds.
TEST_F(Table, ContentKindsFollowTheGeometryTypesInTheOrderMet)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    const auto table = open(QStringLiteral("ROADS"));
    struct Case
    {
        QVector<QVector<ora::Value>> types;
        QVector<int> kinds;
    };
    const Case cases[] = {{{{3.0}, {7.0}}, {3}}, {{{2.0}, {4.0}}, {2, 1, 3}}, {{{4.0}, {1.0}}, {1, 2, 3}}, {{}, {}}};
    for (const Case &c : cases) {
        // The same pattern is scripted anew for each case and the new reply takes over from the
        // one before. The table stays the same, so contentTypes() has to ask again on each call; a
        // remembered answer would repeat the first case.
        fake->answerPattern(QStringLiteral("GET_GTYPE"), {column("T", ora::TypeNumeric, "NUMBER")}, c.types);
        EXPECT_EQ(table->contentTypes(), c.kinds);
    }
    EXPECT_TRUE(fake->statements().last().contains(QStringLiteral("treat(SHAPE as sdo_geometry).GET_GTYPE()")));
}

TEST_F(Table, AnUnsupportedQueryIsRefusedAndNestedWhenSelecting)
{
    // A query type the table has no branch for; it supplies nothing but the description.
    struct OtherQuery : dp::TableQuery
    {
        QString description() const override { return QStringLiteral("other"); }
    };
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    const auto table = open(QStringLiteral("ROADS"));
    EXPECT_THROW(table->count(OtherQuery()), err::UnsupportedQuery);
    // count() lets the refusal through as it is, while select() wraps it in a QueryRuntimeError
    // with the cause nested inside. rethrow_if_nested does nothing when there is no nested
    // exception, so the inner check also fails if the cause was lost.
    try {
        table->select(OtherQuery());
        FAIL() << "an unsupported query ran";
    } catch (const err::QueryRuntimeError &e) {
        EXPECT_THROW(std::rethrow_if_nested(e), err::UnsupportedQuery);
    }
}

// Where an attribute stands depends on the statement: NAME is column 1 of the narrowed one and
// column 2 of the full one. Each cursor must keep these positions to itself, since writing them
// into the table's shared schema would let one thread read by the other's order.
TEST_F(Table, SelectsOfDifferentAttributesReadTheirOwnColumnsAtOnceAndAMissingOneStaysEmpty)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    // A narrowed statement answers its columns in another order.
    fake->answer(QStringLiteral("select NAME, ID from ROADS"), {columns[1], columns[0]},
                 {{QStringLiteral("A"), 1.0}, {QStringLiteral("Б"), 2.0}});
    const auto table = open(QStringLiteral("ROADS"));
    const dp::TableSchema before = table->tableSchema();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 2; ++t) {
        // The thread's number is captured by value, because the loop variable moves on while the
        // thread runs. Number 0 reads the narrowed statement and number 1 the full one, fifty
        // times each.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const QString sql = t == 0 ? QStringLiteral("select NAME, ID from ROADS") : QStringLiteral("select * from ROADS");
                const dp::CursorPtr cursor = table->cursorFromQueryString(
                    sql, dp::ModifiedTableSchema(table->tableSchema(), {QStringLiteral("ID"), QStringLiteral("NAME")},
                                                 Qt::CaseSensitive));
                // Attribute 1 is NAME in the requested order ID, NAME, whatever the order of the
                // columns. Threads add to an atomic counter, and the outcome is checked once both
                // have ended.
                if (!cursor->moveNext() || cursor->item()->getAttribute(1) != QStringLiteral("A") ||
                    cursor->item()->id() != QVariant(qlonglong(1)))
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // The table's own schema must come out unchanged: NAME is still at column 2, although the
    // narrowed statement had it at 1.
    EXPECT_EQ(dynamic_cast<const OracleField &>(table->tableSchema().attribute(1)).ind(), 2u);
    EXPECT_EQ(table->tableSchema().attributes(), before.attributes());

    // SHAPE is requested but the statement does not return it. The missing column costs one logged
    // error and an empty value at its place, and NAME after it is still read correctly.
    log::LogCapture log;
    const dp::CursorPtr cursor = table->cursorFromQueryString(
        QStringLiteral("select NAME, ID from ROADS"),
        dp::ModifiedTableSchema(table->tableSchema(), {QStringLiteral("SHAPE"), QStringLiteral("NAME")}, Qt::CaseSensitive));
    ASSERT_TRUE(cursor->moveNext());
    EXPECT_FALSE(cursor->item()->getAttribute(0).isValid());
    EXPECT_EQ(cursor->item()->getAttribute(1), QStringLiteral("A"));
    ASSERT_EQ(log.messages(Level::Error).size(), 1);
    EXPECT_TRUE(log.messages(Level::Error).first().startsWith(QStringLiteral("Ошибка получения индекса поля SHAPE: ")));
}

TEST_F(Table, TabDefinitionsOpenAsTablesOrLinkedObjects)
{
    script(QStringLiteral("ROADS"), 8307.0, true);
    answerRows();
    // Both definitions carry the same statement, name and file; the linked flag alone decides
    // which way the source opens them.
    const auto tab = [](bool linked) {
        return std::make_shared<dp::SqlTabObjectDefinition>(QStringLiteral("select * from ROADS"), QStringLiteral("ROADS"),
                                                            QFileInfo(QStringLiteral("/tmp/roads.tab")), linked);
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<OracleTable>(source->openDataObject(tab(false))));
    // A linked one opens its local copy: here there is none.
    EXPECT_THROW(source->openDataObject(tab(true)), std::exception);
}

// Here the SQL is really executed, so ids and filters narrow the rows, which the scripted fake
// cannot show. The test is outside the fixture and installs its own backend.
TEST(SqliteTable, ATableOnTheStandInAnswersIdsFiltersAndWindowsWithoutSpatialMetadata)
{
    norvia::testing::shippedFactory();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
    auto backend = std::make_shared<ora::testing::SqliteOraBackend>(path);
    // The user and catalogue tables are ordinary tables here, filled with what the source and the
    // key search look up. The unique index exists just as catalogue rows, one in all_indexes and
    // one in all_ind_columns, and these make ID the key. Geometries are kept as their constructor
    // text.
    backend->runScript(QStringLiteral(
        "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
        "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
        "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
        "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
        "COLUMN_NAME VARCHAR2(30));"
        "insert into all_indexes values ('GIS', 'ROADS_PK', 'UNIQUE');"
        "insert into all_ind_columns values ('GIS', 'ROADS_PK', 'ROADS', 'ID');"
        "create table ROADS(ID NUMBER(19), NAME VARCHAR2(40), SHAPE SDO_GEOMETRY);"
        "insert into ROADS values (1, 'A', 'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)');"
        "insert into ROADS values (2, 'Б', 'SDO_GEOMETRY(2002, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 2, 1), "
        "SDO_ORDINATE_ARRAY(50, 50, 52, 51))');"
        "insert into ROADS values (3, 'C', NULL);"));
    ora::installBackend(backend);
    {
        // The inner block ends the provider, the source, the table and the cursors before the
        // backend is uninstalled below.
        OracleDataProvider provider;
        const auto source = std::dynamic_pointer_cast<OracleDataSource>(provider.openDataSource(
            std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0,
                                                     QStringLiteral("ORCL"))));
        ASSERT_TRUE(source);
        const cs::CoordSystemPtr wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
        // The definition brings the coordinate system along, as there is no metadata here to take
        // it from.
        const auto table = std::dynamic_pointer_cast<OracleTable>(
            source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("ROADS"), wgs)));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->detectUniqueField(), QStringLiteral("ID"));
        EXPECT_EQ(table->count(dp::QuerySelectAll()), 3u);

        const auto names = [](dp::Cursor &cursor) {
            QStringList found;
            while (cursor.moveNext())
                found << cursor.item()->getAttribute(QStringLiteral("NAME")).toString();
            return found;
        };
        // The ids are asked for as 3, 1 and the rows come as A, C: a list of ids chooses rows but
        // does not order them.
        EXPECT_EQ(names(*table->select(dp::QuerySelectById({qlonglong(3), qlonglong(1)}))),
                  (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        EXPECT_EQ(names(*table->select(dp::QuerySelectWithFilter(QStringLiteral("NAME = 'Б'")))),
                  QStringList{QStringLiteral("Б")});
        // The stand-in has no Spatial metadata, so the column's SRID is undefined: a window is no condition.
        const dp::QuerySelectInMbr window(dp::GeoRect(QRectF(49, 49, 2, 2), wgs), {QStringLiteral("NAME")});
        EXPECT_EQ(names(*table->select(window)), (QStringList{QStringLiteral("A"), QStringLiteral("Б"), QStringLiteral("C")}));
        EXPECT_EQ(table->count(window), 3u);
        const dp::CursorPtr all = table->select(dp::QuerySelectAll());
        ASSERT_TRUE(all->moveNext() && all->moveNext());
        // The attribute holds the geometry behind the general serializable pointer, so it is cast
        // before its text is taken. The four ordinates of the stored line come back as two points.
        const auto line = std::dynamic_pointer_cast<geometry::WktWkb>(
            all->item()->getAttribute(QStringLiteral("SHAPE")).value<serialization::SerializablePtr>());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->exportToWkt(), QStringLiteral("LINESTRING (50 50, 52 51)"));
    }
    ora::installBackend(nullptr);
}
