// A table object's schema from its described query on both backends: the
// base table, the geometry column's system, SRID, extent and dimensions,
// the catalogue's style column, and the errors when no system is found.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleDatabaseObject.h>
#include <norvia/oracle/OracleField.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/Definitions.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/render/TextRenditionAttributeDefinition.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QDir>

using namespace norvia;
using ora::testing::FakeOraBackend;
using ora::testing::SqliteOraBackend;

namespace {

// Geographic WKT that registerGeometry() hands out twice, in the registration row and as the
// answer to the lookup by SRID, so both routes describe one system. Its GEOGCS root is what makes
// the later isLatLong() check hold.
const QString Wgs84 = QStringLiteral(
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433]]");
// The fake matches a plain answer on the statement's text, so this has to stay identical to the
// query the catalogue sends. SourceTest.cpp expects the same text from sqlExistsString().
const QString CatalogueExists =
    QStringLiteral("select * from all_tables where lower(owner)='mapinfo' and lower(table_name) = 'mapinfo_mapcatalog'");

// The smallest table object: attributes found by name in the schema given.
class TableObject : public OracleDatabaseObject
{
public:
    using OracleDatabaseObject::OracleDatabaseObject;
    // A name that is not in the schema gives a null pointer instead of an error. The match is left
    // to tryIndexOf(), which has to ignore case: the first test below asks for "name" and expects
    // the column NAME.
    dp::AttributeDefinitionPtr getDefinitionOracleField(const dp::TableSchema *schema, const QString &name) const override
    {
        const int index = schema->tryIndexOf(name);
        return index < 0 ? dp::AttributeDefinitionPtr() : schema->attributePtr(index);
    }
};

// Size, precision and scale follow Oracle's order, so 22, 10, 0 describes a NUMBER(10,0) held in
// 22 bytes. Tests that don't depend on them leave them at zero.
ora::Column column(const char *name, int type, const char *sqlType, int size = 0, int precision = 0, int scale = 0)
{
    return FakeOraBackend::column(QString::fromLatin1(name), type, QString::fromLatin1(sqlType), size, precision, scale);
}

// Carries no user or password, which the fake and the SQLite backend both accept; the schema name
// GIS comes from the answer to "select user from dual".
std::shared_ptr<dp::DatabaseDefinition> orcl()
{
    return std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0,
                                                    QStringLiteral("ORCL"));
}

// Opens a source on a scripted backend that knows the current user and the columns of ROADS. A
// statement without an answer fails, so each test adds what it needs, and leaving out an answer is
// how a test shows that something is absent from the database.
class FakeSchema : public ::testing::Test
{
protected:
    // The answers and the backend have to be in place before openDataSource(), because opening
    // already asks for the current user.
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        fake = std::make_shared<FakeOraBackend>();
        fake->answer(QStringLiteral("select user from dual"), {column("USER", ora::TypeText, "VARCHAR2")},
                     {{QStringLiteral("GIS")}});
        // The object's query is wrapped in a condition that is never true, so it yields column
        // descriptions and no rows. The order given here fixes the positions the tests use: SHAPE
        // is schema index 2 but ind() 3, because ind() counts from one.
        fake->answer(QStringLiteral("select * from (select * from ROADS) where (1<>1)"),
                     {column("ID", ora::TypeNumeric, "NUMBER", 22, 10, 0), column("NAME", ora::TypeText, "VARCHAR2", 40),
                      column("SHAPE", ora::TypeObject, "SDO_GEOMETRY"), column("MI_STYLE", ora::TypeText, "VARCHAR2", 254)});
        ora::installBackend(fake);
        provider = std::make_unique<OracleDataProvider>();
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(orcl()));
    }
    // Undoes SetUp() in reverse: the source goes before its provider, and both go while the fake
    // is still installed, so anything they send on closing still reaches it.
    void TearDown() override
    {
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }

    // The Spatial registration of GIS.ROADS.
    void registerGeometry(const ora::Value &srid, double dimension)
    {
        // One row for the column SHAPE. An SRID of std::monostate stands for NULL, and the row
        // keeps its WKT even then; WithoutAnySystemTheSchemaFails relies on that text not being
        // enough to give a system.
        fake->answerPattern(QStringLiteral("^SELECT b.SDO_COLUMN_NAME .*upper\\('GIS'\\) and upper\\(SDO_TABLE_NAME\\)=upper\\('ROADS'\\)$"),
                            {column("COLUMN_NAME", ora::TypeText, "VARCHAR2"), column("SRID", ora::TypeNumeric, "NUMBER"),
                             column("WKTEXT", ora::TypeText, "VARCHAR2"), column("CS_NAME", ora::TypeText, "VARCHAR2"),
                             column("DIMENSION", ora::TypeNumeric, "NUMBER")},
                            {{QStringLiteral("SHAPE"), srid, Wgs84, QStringLiteral("WGS 84"), dimension}});
        fake->answer(QStringLiteral("select wktext from mdsys.SDO_CS_SRS where srid = 8307"),
                     {column("WKTEXT", ora::TypeText, "VARCHAR2")}, {{Wgs84}});
        // The bounds come from a second query, told apart by its opening words. The blank after
        // 'GIS' belongs to the pattern and must match the statement's own spacing. The row lists
        // lower and upper bound for X, then for Y.
        fake->answerPattern(QStringLiteral("^select srid, dim_x.sdo_lb .*upper\\('GIS' \\).*upper\\('ROADS'\\)"),
                            {column("SRID", ora::TypeNumeric, "NUMBER"), column("X_LB", ora::TypeNumeric, "NUMBER"),
                             column("X_UB", ora::TypeNumeric, "NUMBER"), column("Y_LB", ora::TypeNumeric, "NUMBER"),
                             column("Y_UB", ora::TypeNumeric, "NUMBER")},
                            {{8307.0, -180.0, 180.0, -90.0, 90.0}});
    }

    // Shared with the installed backend, so a test can still add answers and read the recorded
    // statements after the source has been opened.
    std::shared_ptr<FakeOraBackend> fake;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
};

} // namespace

// Follows the whole path from object to schema: the name is completed with the current user, the
// query is described, and the SHAPE column is filled from the two metadata answers.
TEST_F(FakeSchema, TheGeometryColumnTakesItsSystemSridExtentAndDimensionsFromTheMetadata)
{
    registerGeometry(8307.0, 3);
    // The definition names no owner, so the GIS expected in the base table name has to come from
    // the connection's current user.
    const TableObject object(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")), source);
    EXPECT_EQ(object.baseTableName(), (dp::DbTableName{QStringLiteral("GIS"), QStringLiteral("ROADS")}));
    EXPECT_FALSE(object.torvelMapcatalogPointer()->exists()); // the database has no catalogue

    // sqlText() must produce "select * from ROADS" for the description scripted in SetUp() to
    // match; the upper-case name stays unquoted.
    const dp::TableSchema schema = object.initTableSchemaFromSql(object.sqlText());
    ASSERT_EQ(schema.names(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("SHAPE"),
                                           QStringLiteral("MI_STYLE")}));
    // The cast is checked before use because a column not recognised as a geometry would give a
    // null pointer here.
    const auto *geometry = dynamic_cast<const OracleGeometryAttributeDefinition *>(&schema.attribute(2));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->ind(), 3u);
    EXPECT_EQ(geometry->srid(), 8307);
    ASSERT_TRUE(geometry->coordSystem());
    EXPECT_TRUE(geometry->coordSystem()->isLatLong());
    // The rectangle holds a corner and a size, not two corners: from -180..180 and -90..90 the
    // width is 180 - (-180) = 360 and the height 90 - (-90) = 180.
    EXPECT_EQ(geometry->boundingRectF(), QRectF(-180, -90, 360, 180));
    EXPECT_EQ(geometry->dimension(), 3u);
    // Our geometries are 2D: saving would flatten the column's heights, so it is not changed.
    EXPECT_TRUE(geometry->isReadOnly());
    EXPECT_FALSE(schema.attribute(1).isReadOnly());
    EXPECT_TRUE(geometry->typeInfo());
    const std::unique_ptr<OracleGeometryAttributeDefinition> copy(geometry->clone());
    // The clone is expected to refer to the same type description as the original, and to keep its
    // position and SRID.
    EXPECT_EQ(copy->typeInfo(), geometry->typeInfo());
    EXPECT_EQ(copy->ind(), 3u);
    EXPECT_EQ(copy->srid(), 8307);
    // NUMBER(10,0) is read as a double here, although its scale is zero; the SQLite test below
    // gets a 64-bit integer for NUMBER(19).
    EXPECT_EQ(dynamic_cast<const dp::SimpleAttributeDefinition &>(schema.attribute(0)).type(), QMetaType::Double);
    EXPECT_TRUE(object.allowChanged(&schema.attribute(1)));
    // No attribute at all counts as changeable, while a text rendition is refused.
    EXPECT_TRUE(object.allowChanged(nullptr));
    const render::TextRenditionAttributeDefinition textStyle;
    EXPECT_FALSE(object.allowChanged(&textStyle));
    EXPECT_TRUE(object.getDefinitionOracleField(&schema, QStringLiteral("name")));
}

// A VARCHAR2 column that the object declares to be a text object becomes a geometry text attribute
// instead of a plain string, and the schema then ends with a text rendition attribute.
TEST_F(FakeSchema, ATextObjectColumnReadsAndBindsItsTextsAsJson)
{
    struct TextTable : TableObject
    {
        using TableObject::TableObject;
        // Compares case-sensitively, so it depends on the schema passing the name as the database
        // describes it, in upper case.
        bool fieldIsTextObject(const QString &name) const override { return name == QLatin1String("NAME"); }
    };
    registerGeometry(8307.0, 2);
    const TextTable object(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")), source);
    const dp::TableSchema schema = object.initTableSchemaFromSql(object.sqlText());
    const auto *text = dynamic_cast<const OracleGeometryTextAttributeDefinition *>(&schema.attribute(1));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ind(), 2u);
    // Looked up from the end because the text rendition does not depend on a fixed position among
    // the described columns.
    EXPECT_TRUE(dynamic_cast<const render::TextRenditionAttributeDefinition *>(&schema.attribute(schema.count() - 1)));

    // Two rows with nothing usable, a NULL and a text that is not JSON. Both must read as an empty
    // list without an exception, or the loop below would stop at the bad row.
    fake->answer(QStringLiteral("select NAME from ROADS"), {column("NAME", ora::TypeText, "VARCHAR2", 4000)},
                 {{ora::Value()}, {QStringLiteral("no json")}});
    ora::Statement select = source->ociStatement();
    select.execute(QStringLiteral("select NAME from ROADS"));
    ora::Resultset rows = select.resultset();
    const std::unique_ptr<OracleGeometryTextAttributeDefinition> first(text->clone());
    // The attribute was second in the schema, but this select returns NAME alone, so its position
    // has to be set to 1 before reading. The schema's own attribute is const, hence the clone.
    first->setUpdateIndex(1);
    while (rows.next())
        EXPECT_TRUE(first->readValue(rows).toList().isEmpty());
    // Nothing to store binds a NULL text; any other geometry is refused.
    ora::Statement insert = source->ociStatement();
    // The statement has to be prepared before bindValue() can attach a value to its placeholder
    // :1.
    insert.prepare(QStringLiteral("insert into ROADS(NAME) values(:1)"));
    EXPECT_TRUE(text->bindValue(insert, QStringLiteral(":1"), QVariant()).isValid());
    // The same empty value written into SQL text is the bare keyword, without quotes.
    EXPECT_EQ(text->variantToDBText(QVariant()), QStringLiteral("NULL"));
}

// Runs the same table twice with a NULL SRID: first with a plain definition, which must throw,
// then with a definition that carries its own coordinate system, which must succeed.
TEST_F(FakeSchema, WithoutAnySystemTheSchemaFails)
{
    registerGeometry(std::monostate(), 2);
    const TableObject plain(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")), source);
    EXPECT_THROW(plain.initTableSchemaFromSql(plain.sqlText()), err::CoordSystemNotDefined);

    // The definition's override gives it one.
    const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
    const TableObject overridden(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("ROADS"), mercator), source);
    const dp::TableSchema schema = overridden.initTableSchemaFromSql(overridden.sqlText());
    const auto &geometry = dynamic_cast<const OracleGeometryAttributeDefinition &>(schema.attribute(2));
    EXPECT_EQ(geometry.coordSystem(), mercator);
    // The override supplies a system but no number from the database. For this same -2,
    // calculateNewSrid() in SourceTest.cpp looks up the largest SRID in use and goes above it.
    EXPECT_EQ(geometry.srid(), -2);
}

// Both sources describe SHAPE here, with different systems and extents, so the result shows which
// one is preferred: the catalogue's entry over the Spatial registration.
TEST_F(FakeSchema, TheCataloguesStyleColumnAndSystemWin)
{
    registerGeometry(8307.0, 2);
    fake->answer(CatalogueExists, {column("OWNER", ora::TypeText, "VARCHAR2")}, {{QStringLiteral("MAPINFO")}});
    // The answer to the existence check is cached, so a result obtained before the line above
    // would hide the catalogue; clearing it makes the next check send the query again.
    source->torvelMapcatalog()->clearExistStatus();
    const auto text = [](const char *name) { return column(name, ora::TypeText, "VARCHAR2"); };
    // Two checks are answered separately: the catalogue table exists, and it holds one entry for
    // this object.
    fake->answer(source->torvelMapcatalog()->existsQueryString(), {column("COUNT", ora::TypeNumeric, "NUMBER")}, {{1.0}});
    // The entry gives corners instead of bounds per axis, lower left (10, 20) and upper right
    // (110, 70), and names MI_STYLE as the column that holds each row's style.
    fake->answer(source->torvelMapcatalog()->sqlSelectString(),
                 {text("SPATIALCOLUMN"), text("SYMBOL"), column("DB_X_LL", ora::TypeNumeric, "FLOAT", 22, 126, -127),
                  column("DB_Y_LL", ora::TypeNumeric, "FLOAT", 22, 126, -127), column("DB_X_UR", ora::TypeNumeric, "FLOAT", 22, 126, -127),
                  column("DB_Y_UR", ora::TypeNumeric, "FLOAT", 22, 126, -127), text("COORDINATESYSTEM"),
                  column("RENDITIONTYPE", ora::TypeNumeric, "NUMBER"), text("RENDITIONCOLUMN")},
                 {{QStringLiteral("SHAPE"), QStringLiteral("Symbol (35,0,12)"), 10.0, 20.0, 110.0, 70.0,
                   QStringLiteral("CoordSys Earth Projection 1, 104"), 1.0, QStringLiteral("MI_STYLE")}});
    const TableObject object(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")), source);
    // Stops here if the entry is not found, since the checks below would otherwise compare against
    // the metadata's values.
    ASSERT_TRUE(object.torvelMapcatalogPointer()->exists());
    const dp::TableSchema schema = object.initTableSchemaFromSql(object.sqlText());
    const auto &geometry = dynamic_cast<const OracleGeometryAttributeDefinition &>(schema.attribute(2));
    EXPECT_EQ(geometry.coordSystem(), object.torvelMapcatalogPointer()->coordSystem());
    // Width 110 - 10 = 100 and height 70 - 20 = 50; the registered -180..180 extent is not used.
    EXPECT_EQ(geometry.boundingRectF(), QRectF(10, 20, 100, 50));
    // MI_STYLE is an ordinary VARCHAR2 in the description; the catalogue's RENDITIONCOLUMN turns
    // it into a rendition attribute at its own place, index 3 and position 4.
    const auto *style = dynamic_cast<const OracleRenditionAttributeDefinition *>(&schema.attribute(3));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->ind(), 4u);
}

// Runs against a real SQL engine instead of scripted answers, so the described types, the
// generated column and the failing metadata queries come from the statements themselves.
TEST(SqliteSchema, AQueryDescribedOnTheStandInKeepsItsOrderAndFlags)
{
    norvia::testing::shippedFactory();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
    auto backend = std::make_shared<SqliteOraBackend>(path);
    // SQLite has no dual or all_tables, so the script creates them. all_tables stays empty, which
    // makes the catalogue check succeed with no rows. NOTE and TWICE are there for the skipped
    // type and the read-only flag.
    backend->runScript(QStringLiteral(
        "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
        "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
        "create table roads(ID NUMBER(19), NAME VARCHAR2(40), BUILT DATE, SHAPE SDO_GEOMETRY, NOTE CLOB, "
        "TWICE NUMBER(19) GENERATED ALWAYS AS (ID * 2));"));
    ora::installBackend(backend);
    {
        // Provider, source and object live in this inner block so that they are gone before the
        // backend is uninstalled after it.
        OracleDataProvider provider;
        const auto source = std::dynamic_pointer_cast<OracleDataSource>(provider.openDataSource(orcl()));
        ASSERT_TRUE(source);
        // Without Spatial tables no system can be read, so the definition has to supply one or the
        // schema would fail as in WithoutAnySystemTheSchemaFails.
        const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
        const TableObject object(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("roads"), mercator), source);
        // A lower-case name is quoted, since Oracle would otherwise fold it to upper case, and it
        // keeps its case in the base table name too.
        EXPECT_EQ(object.sqlText(), QStringLiteral("select * from \"roads\""));
        EXPECT_EQ(object.baseTableName(), (dp::DbTableName{QStringLiteral("GIS"), QStringLiteral("roads")}));
        // Started just before the schema is built, so the exact counts below cover that call and
        // not the opening of the source.
        log::LogCapture log;
        // The query passed in is described, not the object's own text; its "order by" must survive
        // the description.
        const dp::TableSchema schema = object.initTableSchemaFromSql(QStringLiteral("select * from roads order by NAME"));
        // NOTE is dropped because its CLOB type is not handled, so the table's sixth column,
        // TWICE, ends up at schema index 4.
        EXPECT_EQ(schema.names(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("BUILT"),
                                               QStringLiteral("SHAPE"), QStringLiteral("TWICE")}));
        EXPECT_EQ(dynamic_cast<const dp::SimpleAttributeDefinition &>(schema.attribute(0)).type(), QMetaType::LongLong);
        // A generated column can't be written, so it must come out read-only, while the plain ID
        // stays writable.
        EXPECT_TRUE(schema.attribute(4).isReadOnly());
        EXPECT_FALSE(schema.attribute(0).isReadOnly());
        EXPECT_EQ(dynamic_cast<const OracleGeometryAttributeDefinition &>(schema.attribute(3)).coordSystem(), mercator);
        // The stand-in has no Spatial metadata: both queries fail and are logged.
        const QStringList errors = log.messages(log::Level::Error);
        // The size is asserted first because both entries are indexed below. Neither failure stops
        // the schema from being built.
        ASSERT_EQ(errors.size(), 2);
        EXPECT_TRUE(errors[0].startsWith(QLatin1String("Error: quering CS from metadata: ORA-")));
        EXPECT_TRUE(errors[1].startsWith(QLatin1String("Error: quering bounds from metadata: ORA-")));
        EXPECT_EQ(log.messages(log::Level::Warning), QStringList{QStringLiteral("Необрабатываемый тип данных NOTE/CLOB")});
    }
    ora::installBackend(nullptr);
}

// Calls the schema factory directly on a described result, without building a whole schema.
TEST_F(FakeSchema, TheStyleColumnIsFoundByNameOrTheDefaultName)
{
    const TableObject object(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")), source);
    ora::Statement statement = source->ociStatement();
    statement.execute(QStringLiteral("select * from (select * from ROADS) where (1<>1)"));
    const ora::Resultset described = statement.resultset();
    // The factory is given the addresses of the result and the object, so both are declared before
    // it and outlive it.
    const OracleDatabaseObject::OracleTableSchemaFactory factory(&described, &object);
    // An empty name means that the default style column is looked for; it is found as the fourth
    // described column.
    const std::unique_ptr<dp::AttributeDefinition> byDefault = factory.rendition(QString());
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->name(), QStringLiteral("MI_STYLE"));
    EXPECT_EQ(dynamic_cast<const OracleField &>(*byDefault).ind(), 4u);
    log::LogCapture log;
    // A named column that is missing gives no attribute and a single logged error; the default
    // name is not tried in its place, although MI_STYLE is there.
    EXPECT_FALSE(factory.rendition(QStringLiteral("NO_STYLE")));
    ASSERT_EQ(log.messages(log::Level::Error).size(), 1);
    EXPECT_TRUE(log.messages(log::Level::Error).first().startsWith(QStringLiteral("Ошибка получения индекса поля NO_STYLE: ORA-00904")));
    // attributeName() counts from zero, unlike ind(): 1 is NAME, the second column.
    EXPECT_EQ(factory.attributeName(1), QStringLiteral("NAME"));
    EXPECT_TRUE(dynamic_cast<const render::TextRenditionAttributeDefinition *>(factory.textRendition().get()));
}
