// The dictionary queries of the metadata reader, exactly as the database
// gets them, and what it makes of the answers.

#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <thread>

using namespace norvia;
using log::Level;
using ora::testing::FakeOraBackend;

namespace {

// The list must match the reader's text character for character, including the missing space after
// 'DSSYS',. Both the owner query and the table query put it in.
const QString Excluded = QStringLiteral(
    "'SYS', 'SYSTEM', 'OUTLN', 'ANONYMOUS', 'AURORA$ORB$UNAUTHENTICATED', 'AWR_STAGE', 'CSMIG', 'CTXSYS', 'DBSNMP', "
    "'DIP', 'DMSYS', 'DSSYS','EXFSYS', 'LBACSYS', 'MDSYS', 'ORACLE_OCM', 'ORDPLUGINS', 'ORDSYS', 'PERFSTAT', "
    "'TRACESVR', 'TSMSYS', 'XDB', 'MDDATA', 'MGMT_VIEW', 'OLAPSYS', 'SI_INFORMTN_SCHEMA', 'SYSMAN', 'WMSYS', "
    "'ORDDATA', 'APPQOSSYS', 'OWBSYS', 'DVSYS', 'AUDSYS', 'OJVMSYS', 'FLOWS_FILES', 'XS$NULL'");

// Describes a text column of an answer, not of the table being examined; number() does the same
// for numeric ones.
ora::Column text(const char *name)
{
    return FakeOraBackend::column(QString::fromLatin1(name), ora::TypeText, QStringLiteral("VARCHAR2"), 128);
}
ora::Column number(const char *name)
{
    return FakeOraBackend::column(QString::fromLatin1(name), ora::TypeNumeric, QStringLiteral("NUMBER"), 22, 10, 2);
}
// Read as UTF-8. In the rows below, an empty pair of braces stands for a NULL where s() would give
// a text.
ora::Value s(const char *value)
{
    return QString::fromUtf8(value);
}

// The query already recodes types: a NUMBER without precision is reported as INTEGER, and a scale
// of 0 as null. NUMBER(10,0) thus arrives as NUMBER, 10, null. Ordering by column_id makes the row
// number the column's position. Quotes in the names must be doubled by the caller.
QString columnsQuery(const QString &owner, const QString &table)
{
    return QStringLiteral("select column_name, decode(data_type, 'NUMBER', decode(data_precision, null, 'INTEGER', "
                          "data_type) ,data_type) data_type, decode (data_precision, null, "
                          "decode(data_type,'SDO_GEOMETRY',NULL,data_length), data_precision) len, "
                          "decode(data_scale, 0, null, data_scale) prec from all_tab_columns where owner = '%1' and "
                          "table_name='%2' order by column_id")
        .arg(owner, table);
}

// Ordering by index name keeps the columns of one index in adjacent rows. Owner and table are
// compared in upper case, so the case of the arguments does not matter.
QString uniqueQuery(const QString &owner, const QString &table)
{
    return QStringLiteral("select column_name, i.index_name from all_ind_columns c inner join all_indexes i on "
                          "c.index_owner=i.owner and c.index_name = i.index_name where upper(c.index_owner) = "
                          "upper('%1') and upper(c.table_name) = upper('%2') and UNIQUENESS='UNIQUE' order by "
                          "i.index_name")
        .arg(owner, table);
}

// The left join keeps a registered table whose SRID has no row among the coordinate systems; its
// text and name are then null. The inner select counts the dimensions.
QString geometryQuery(const QString &owner, const QString &table)
{
    return QStringLiteral("SELECT b.SDO_COLUMN_NAME COLUMN_NAME, b.SDO_SRID SRID, wktext, cs_name , ( Select "
                          "count(*) From Table(b.SDO_DIMINFO) ) As dimension FROM mdsys.SDO_GEOM_METADATA_TABLE b "
                          "left join mdsys.SDO_CS_SRS s on b.SDO_SRID = s.SRID where upper(SDO_OWNER) = upper('%1') "
                          "and upper(SDO_TABLE_NAME)=upper('%2')")
        .arg(owner, table);
}

// The dimension list is unfolded twice, so a single row carries the limits of both axes. A table
// whose axes are not named exactly 'X' and 'Y' gives no row.
QString boundsQuery(const QString &owner, const QString &table)
{
    return QStringLiteral("select srid, dim_x.sdo_lb x_lb, dim_x.sdo_ub x_ub, dim_y.sdo_lb y_lb, dim_y.sdo_ub y_ub "
                          "from all_sdo_geom_metadata meta, TABLE(meta.diminfo) dim_x, TABLE(meta.diminfo) dim_y "
                          "WHERE  upper(meta.owner) = upper('%1' ) and meta.table_name = upper('%2') and "
                          "dim_x.sdo_dimname = 'X' and dim_y.sdo_dimname = 'Y'")
        .arg(owner, table);
}

// Each test registers the statements it expects with their answers, then calls the reader. A query
// is thus checked by its exact text, and its filters are not executed. The fake is installed
// process-wide and removed after each test.
class Metadata : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeOraBackend>();
        // Registered before the reader is built, because the reader asks for the schema at its
        // start.
        fake->answer(QStringLiteral("select user from dual"), {text("USER")}, {{s("GIS")}});
        ora::installBackend(fake);
        // The connection can stay blank, since the fake answers without a server.
        metadata = std::make_unique<OracleMetadata>(ora::Connection{QString(), QString(), QString()});
    }
    void TearDown() override { ora::installBackend(nullptr); }

    std::shared_ptr<FakeOraBackend> fake;
    std::unique_ptr<OracleMetadata> metadata;
};

} // namespace

TEST_F(Metadata, TheCurrentSchemaIsAskedOnceAtTheStart)
{
    EXPECT_EQ(metadata->currentSchema(), QStringLiteral("GIS"));
    // The result is dropped on purpose: this call is here to show that a second request sends no
    // second statement.
    metadata->currentSchema();
    // The whole list of statements is compared, so any other query sent at the start would fail
    // the test too.
    EXPECT_EQ(fake->statements(), QStringList{QStringLiteral("select user from dual")});
}

TEST_F(Metadata, OwnersAndTablesOutsideTheSystemSchemas)
{
    // Owners are filtered in two ways, by the fixed list and by the five-character prefix APEX_.
    fake->answer(QStringLiteral("select username from all_users where username not in (%1) and substr(username, 1, "
                                "5) != 'APEX_'")
                     .arg(Excluded),
                 {text("USERNAME")}, {{s("GIS")}, {s("ROADS")}});
    EXPECT_EQ(metadata->listOwners(), (QStringList{QStringLiteral("GIS"), QStringLiteral("ROADS")}));

    // Tables and views are joined in one list. The length given to each substr equals that of its
    // prefix: 6 for APEX$_, 4 for AQ$_, 3 for DR$. The MDRT_ and MDXT_ names are matched by
    // pattern and need at least one more character.
    fake->answer(
        QStringLiteral("select owner, name, type from (select owner, table_name as name, 'table' as type from "
                       "all_tables where IOT_NAME is null union all select owner, view_name as name, 'view' as type "
                       "from all_views ) where owner not in (%1) and substr(owner, 1, 5) != 'APEX_' and substr(name, "
                       "1, 6) != 'APEX$_' and substr(name, 1, 4) != 'AQ$_' and substr(name, 1, 3) != 'DR$' and not "
                       "REGEXP_LIKE (name, '^MDRT_(.+)$') and not REGEXP_LIKE (name, '^MDXT_(.+)$') order by owner, "
                       "name")
            .arg(Excluded),
        {text("OWNER"), text("NAME"), text("TYPE")},
        {{s("GIS"), s("ROADS"), s("table")}, {s("GIS"), s("V_ROADS"), s("view")}});
    // The entries keep the order of the answer, as the sorting is left to the query.
    EXPECT_EQ(metadata->listTables(),
              (QList<dp::DbTableParam>{{QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("table")},
                                       {QStringLiteral("GIS"), QStringLiteral("V_ROADS"), QStringLiteral("view")}}));
}

TEST_F(Metadata, ColumnsKeepTheirPositionsAndUnsupportedOnesAreLeftOut)
{
    // The owner is passed as O'BRIEN below and must reach the statement with its quote doubled, or
    // the literal would end early.
    fake->answer(columnsQuery(QStringLiteral("O''BRIEN"), QStringLiteral("MIXED")),
                 {text("COLUMN_NAME"), text("DATA_TYPE"), number("LEN"), number("PREC")},
                 {{s("ID"), s("INTEGER"), {}, {}},
                  {s("NAME"), s("VARCHAR2"), 50.0, {}},
                  {s("SHAPE"), s("SDO_GEOMETRY"), {}, {}},
                  {s("PIC"), s("BLOB"), 4000.0, {}},
                  {s("CREATED"), s("DATE"), 7.0, {}},
                  {s("PRICE"), s("NUMBER"), 10.0, 2.0},
                  {s("COUNT"), s("NUMBER"), 10.0, {}}});
    // Capturing starts before the call so that the message about the BLOB column is caught.
    log::LogCapture log;
    const dp::AttributeList attributes = metadata->tableAttributes(QStringLiteral("O'BRIEN"), QStringLiteral("MIXED"));
    // An unsupported type costs one error message and its own column; the rest of the table is
    // still read.
    EXPECT_EQ(log.messages(Level::Error), QStringList{QStringLiteral("Тип BLOB для поля PIC не поддерживается")});

    struct Expected
    {
        const char *name;
        // Counted over all the table's columns, the omitted ones included: PIC would be 3, so
        // CREATED has 4 and not 3.
        unsigned position;
        // A value of -1 marks the geometry column, which has a definition class of its own instead
        // of a simple type.
        int type;
        // Here -1 means that the value is not checked, as with the length 7 the database reports
        // for a date.
        int length, precision;
    };
    // INTEGER becomes LongLong, while NUMBER becomes Double even without decimals: COUNT, with 10
    // and null in the answer, gets length 10 and precision 0.
    const Expected expected[] = {
        {"ID", 0, QMetaType::LongLong, -1, -1},   {"NAME", 1, QMetaType::QString, 50, -1},
        {"SHAPE", 2, -1, -1, -1},                 {"CREATED", 4, QMetaType::QDateTime, -1, -1},
        {"PRICE", 5, QMetaType::Double, 10, 2}, {"COUNT", 6, QMetaType::Double, 10, 0},
    };
    // Seven rows went in and six must come out. The assertion stops the test here, so the loop
    // cannot run past the end of the expected array.
    ASSERT_EQ(attributes.size(), int(std::size(expected)));
    for (int i = 0; i < attributes.size(); ++i) {
        const dp::AttributeDefinition *attribute = attributes.at(i).constData();
        const Expected &e = expected[i];
        EXPECT_EQ(attribute->name(), QLatin1String(e.name));
        // The position is held by OracleField, which geometry and simple columns both have to
        // derive from, so it is checked before the two kinds part.
        EXPECT_EQ(dynamic_cast<const OracleField *>(attribute)->ind(), e.position) << e.name;
        if (e.type < 0) {
            EXPECT_TRUE(dynamic_cast<const OracleGeometryAttributeDefinition *>(attribute)) << e.name;
            continue;
        }
        const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(attribute);
        ASSERT_TRUE(simple) << e.name;
        EXPECT_EQ(simple->type(), e.type) << e.name;
        if (e.length >= 0) {
            EXPECT_EQ(simple->length(), e.length) << e.name;
        }
        if (e.precision >= 0) {
            EXPECT_EQ(simple->precision(), e.precision) << e.name;
        }
    }
}

TEST_F(Metadata, UniqueIndexesAreGroupedByName)
{
    // Two rows share I_AB and become one list of two columns; I_C gives a list of one. A
    // combination of columns is thus kept apart from a column that is unique by itself.
    fake->answer(uniqueQuery(QStringLiteral("GIS"), QStringLiteral("O''BRIEN")), {text("COLUMN_NAME"), text("INDEX_NAME")},
                 {{s("A"), s("I_AB")}, {s("B"), s("I_AB")}, {s("C"), s("I_C")}});
    // Registered without rows: the query succeeds and finds nothing, which must give an empty list
    // and no error.
    fake->answer(uniqueQuery(QStringLiteral("GIS"), QStringLiteral("PLAIN")), {text("COLUMN_NAME"), text("INDEX_NAME")});
    log::LogCapture log;
    EXPECT_EQ(metadata->tableUniqueFields(QStringLiteral("GIS"), QStringLiteral("O'BRIEN")),
              (QList<QStringList>{{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("C")}}));
    EXPECT_TRUE(metadata->tableUniqueFields(QStringLiteral("GIS"), QStringLiteral("PLAIN")).isEmpty());
    // The statement is logged as it was sent, with the doubled quote.
    EXPECT_TRUE(log.messages(Level::Trace).contains(
        QStringLiteral("Unique field detect: ") + uniqueQuery(QStringLiteral("GIS"), QStringLiteral("O''BRIEN"))));
}

TEST_F(Metadata, TheGeometryRegistrationAndExtent)
{
    // The owner goes into the text in lower case as given, since the query itself compares in
    // upper case. The answer has two registrations to show which one is taken.
    fake->answer(geometryQuery(QStringLiteral("gis"), QStringLiteral("ROADS")),
                 {text("COLUMN_NAME"), number("SRID"), text("WKTEXT"), text("CS_NAME"), number("DIMENSION")},
                 {{s("SHAPE"), 8307.0, s("GEOGCS[...]"), s("Longitude / Latitude (WGS 84)"), 2.0},
                  {s("OTHER"), 4326.0, s("GEOGCS[other]"), s("WGS 84"), 3.0}});
    const QMap<QString, QString> params = metadata->geometryParams(QStringLiteral("gis"), QStringLiteral("ROADS"));
    // The first row wins, and OTHER leaves no trace. Numbers are turned into text without
    // decimals, so 8307.0 becomes "8307".
    EXPECT_EQ(params, (QMap<QString, QString>{{QStringLiteral("srid"), QStringLiteral("8307")},
                                              {QStringLiteral("fieldname"), QStringLiteral("SHAPE")},
                                              {QStringLiteral("wkt"), QStringLiteral("GEOGCS[...]")},
                                              {QStringLiteral("csname"), QStringLiteral("Longitude / Latitude (WGS 84)")},
                                              {QStringLiteral("dimension"), QStringLiteral("2")}}));

    fake->answer(boundsQuery(QStringLiteral("GIS"), QStringLiteral("ROADS")),
                 {number("SRID"), number("X_LB"), number("X_UB"), number("Y_LB"), number("Y_UB")},
                 {{8307.0, 0.0, 100.0, -50.0, 50.0}});
    // QRectF takes left, top, width and height: X from 0 to 100 and Y from -50 to 50 give 0, -50,
    // 100, 100.
    EXPECT_EQ(metadata->boundingRect(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("SHAPE")),
              QRectF(0, -50, 100, 100));
}

TEST_F(Metadata, NoDataIsAnErrorNamingTheQuery)
{
    // These three answers have columns but no rows, which is how the database replies for an
    // unknown table or SRID.
    fake->answer(geometryQuery(QStringLiteral("GIS"), QStringLiteral("NONE")), {text("COLUMN_NAME")});
    fake->answer(boundsQuery(QStringLiteral("GIS"), QStringLiteral("NONE")), {number("SRID")});
    fake->answer(QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = 77"), {text("WKTEXT")});
    // Returns the text of the error, or a null string if nothing was thrown, which then differs
    // from the expected message. An exception not derived from std::logic_error passes through and
    // fails the test.
    const auto message = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const std::logic_error &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // The message is followed by a line break and the full statement, so the failed query can be
    // read from the error itself.
    EXPECT_EQ(message([&] { metadata->geometryParams(QStringLiteral("GIS"), QStringLiteral("NONE")); }),
              QStringLiteral("Запрос не вернул данных\n") + geometryQuery(QStringLiteral("GIS"), QStringLiteral("NONE")));
    EXPECT_EQ(message([&] { metadata->boundingRect(QStringLiteral("GIS"), QStringLiteral("NONE"), QString()); }),
              QStringLiteral("Запрос не вернул данных\n") + boundsQuery(QStringLiteral("GIS"), QStringLiteral("NONE")));
    // This message names the SRID as well, ahead of the statement.
    EXPECT_EQ(message([&] { metadata->coordSystemBySrid(77); }),
              QStringLiteral("Запрос не вернул данных для srid=77\nselect wktext from mdsys.SDO_CS_SRS where srid = 77"));
}

TEST_F(Metadata, EachSridIsQueriedOnceAcrossThreads)
{
    // Sets up the shipped coordinate systems before threads start to turn the text below into one.
    norvia::testing::shippedFactory();
    const QString wkt = QStringLiteral(
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
        "UNIT[\"degree\",0.0174532925199433]]");
    fake->answer(QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = 8307"), {text("WKTEXT")}, {{wkt}});
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts, so it does not move, and each
    // thread writes to its own element.
    std::vector<cs::CoordSystemPtr> found(4);
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&, t] { found[t] = metadata->coordSystemBySrid(8307); });
    // The results may be read without a lock only after all the threads have been joined.
    for (std::thread &t : threads)
        t.join();
    for (const cs::CoordSystemPtr &system : found) {
        ASSERT_TRUE(system);
        // Compares pointers: the threads share one object rather than holding equal copies.
        EXPECT_EQ(system, found.front());
    }
    EXPECT_TRUE(found.front()->isLatLong());
    // Four calls may arrive before the first answer is stored, so the others have to wait for it
    // instead of sending the query again.
    EXPECT_EQ(fake->statements().count(QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = 8307")), 1);
}

TEST(ValidIdentifier, CutsToThirtyBytesWithTheSuffix)
{
    // The limit counts the suffix: 40 letters are cut to 26, which with the 4 bytes of _SEQ makes
    // 30.
    const QString latin40 = QString(40, QLatin1Char('a'));
    // Each of these letters takes two bytes in UTF-8. The suffix leaves 26 bytes, room for 13
    // letters, so the limit is in bytes and not in characters.
    const QString cyrillic20 = QString(20, QChar(0x0434)); // д
    struct Case
    {
        QString name;
        QString suffix;
        QString expected;
    };
    // An A is put in front of names starting with 1 or ё, but not of those starting with д. A name
    // of exactly 30 bytes without a suffix is left whole, and the case of the letters is kept.
    const Case cases[] = {
        {latin40, QStringLiteral("_SEQ"), QString(26, QLatin1Char('a')) + QStringLiteral("_SEQ")},
        {cyrillic20, QStringLiteral("_SEQ"), QString(13, QChar(0x0434)) + QStringLiteral("_SEQ")},
        {QStringLiteral("1abc"), QStringLiteral("_SEQ"), QStringLiteral("A1abc_SEQ")},
        {QStringLiteral("roads"), QString(), QStringLiteral("roads")},
        {QString(30, QLatin1Char('b')), QString(), QString(30, QLatin1Char('b'))},
        {QStringLiteral("ёлка"), QStringLiteral("_T"), QStringLiteral("Aёлка_T")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OracleMetadata::getValidIdentifier(c.name, c.suffix), c.expected) << c.name.toStdString();
}
