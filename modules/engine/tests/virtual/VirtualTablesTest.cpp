// Catalog objects over shapefiles mapped into the engine through
// SpatiaLite's VirtualShape by a test extension: tables follow the catalog,
// module arguments reach the module intact, and dialect queries (hostile
// names included) give the rows that the spatialite CLI and OGR's SQLite
// dialect give for hand-written SQLite on the same files.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExtension.h>
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/Core.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/testing/GdalPeer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace norvia;

namespace {

// Field names that break naive quoting, and what they hold per feature.
const char *const HostileFields[] = {"a.b", "x\"", "[a]b", "c;d", "e'f", "Select"};
// Sixty features over 23 names make names repeat: name_0 to name_13 occur three times and name_14
// to name_22 twice, so a grouping with Having Count(*) > 2 keeps 14 groups and drops the rest.
constexpr int FeatureCount = 60;

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// SetUp would go on and fail at a later step.
void writeShapefile(const QString &path)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    ASSERT_NE(driver, nullptr);
    handles::GdalDataset ds(GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(srs.get(), 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "points", srs.get(), wkbPoint, nullptr);
    ASSERT_NE(layer, nullptr);
    // The order of the calls fixes the field indices used further down: name is 0, value is 1 and
    // the hostile names start at 2. An ASSERT in here leaves only the lambda, not writeShapefile.
    auto field = [layer](const char *name, OGRFieldType type) {
        handles::OgrFieldDefn defn(OGR_Fld_Create(name, type));
        ASSERT_EQ(OGR_L_CreateField(layer, defn.get(), TRUE), OGRERR_NONE) << name;
    };
    field("name", OFTString);
    field("value", OFTInteger);
    for (const char *name : HostileFields)
        field(name, OFTInteger);
    for (int i = 0; i < FeatureCount; ++i) {
        handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGR_F_SetFieldString(feature.get(), 0, QStringLiteral("name_%1").arg(i % 23).toUtf8().constData());
        // 37 shares no factor with 1000, so the 60 values are all different and Order By value has
        // no ties to settle. Feature 17 gets 629 and feature 40 gets 1480 % 1000 = 480.
        OGR_F_SetFieldInteger(feature.get(), 1, (i * 37) % 1000);
        // Feature and column can both be read back from the number, so a mixed-up column shows:
        // feature 50 holds 5000 in a.b and 5005 in Select.
        for (int k = 0; k < int(std::size(HostileFields)); ++k)
            OGR_F_SetFieldInteger(feature.get(), 2 + k, i * 100 + k);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        // Steps of 0.5 and 0.25 are exact in binary, so the coordinates carry no rounding into the
        // text comparisons. Feature 4 lies at (2, -1).
        OGR_G_SetPoint_2D(point, 0, i * 0.5, -i * 0.25);
        // The feature takes ownership of the point here, so it must not be destroyed separately.
        OGR_F_SetGeometryDirectly(feature.get(), point);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
}

// A catalog object standing for a shapefile (its path without extension).
class ShapeObject : public dp::DataObject
{
public:
    ShapeObject(QString base, const QString &name) : m_base(std::move(base)) { setName(name); }
    const QString &base() const { return m_base; }

private:
    // Path without ".shp", the form in which it is handed to VirtualShape as the first module
    // argument.
    QString m_base;
};

// A catalog object served by SQLite's rtree module.
class BoxesObject : public dp::DataObject
{
public:
    explicit BoxesObject(const QString &name) { setName(name); }
};

// Does as little as a management can: it has a name and an optional linked object. Whether that
// object is null is what the tests vary, since it decides if the table goes when its catalog
// object is removed.
class HoldingManagement : public engine::TableManagement
{
public:
    HoldingManagement(QString name, std::shared_ptr<void> object) : m_name(std::move(name)), m_object(std::move(object)) {}
    bool detach() override { return false; }
    QString tableName() const override { return m_name; }
    void dropIndices() override {}
    cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    // Null when the management was made with nullptr, as it is for the boxes table.
    std::shared_ptr<void> linkedObject() const override { return m_object; }

private:
    QString m_name;
    std::shared_ptr<void> m_object;
};

// Serves shapefile objects as VirtualShape does for the OGR provider.
class ShapeExtension : public EngineExtension
{
    Q_OBJECT
public:
    // Fills args in the order in which the module takes them and returns the module's name. An
    // empty string means that the object is not served, and args is then left untouched.
    QString acceptingModule(const dp::DataObject &object, QList<QVariant> &args) override
    {
        if (dynamic_cast<const BoxesObject *>(&object)) {
            // An rtree takes an id column followed by pairs of minimum and maximum, so these three
            // names make a one-dimensional index.
            args << QStringLiteral("id") << QStringLiteral("low") << QStringLiteral("high");
            engineService()->registerManagement(std::make_unique<HoldingManagement>(object.name(), nullptr));
            return QStringLiteral("rtree");
        }
        auto *shape = dynamic_cast<const ShapeObject *>(&object);
        if (!shape)
            return QString();
        // Base path, character set and SRID, the same three arguments that the peer's hand-written
        // Create Virtual Table uses. Both sides must agree on them for the rows to be comparable.
        args << shape->base() << QStringLiteral("UTF-8") << 4326;
        // The shared int only has to be a non-null object for linkedObject to return. With
        // holdObjects off no management is registered here at all.
        if (holdObjects)
            engineService()->registerManagement(
                std::make_unique<HoldingManagement>(object.name(), std::make_shared<int>(1)));
        return QStringLiteral("VirtualShape");
    }
    engine::TableLayout tableLayout(const dp::DataObject &object) const override
    {
        if (!dynamic_cast<const ShapeObject *>(&object))
            return {};
        // VirtualShape numbers its PKUID from 1 while shapefile ids start at 0, hence IdPlusOne:
        // id 17 is the row with PKUID 18. The geometry column named here is what obj stands for in
        // dialect queries.
        return {engine::TableLayout::IdPlusOne, QStringLiteral("Geometry"), QString(), QStringLiteral("PKUID")};
    }
    // Reads a flag so that one test can go through both ways of renaming with the same extension.
    bool renameRealized() const override { return realized; }

    bool holdObjects = true;
    bool realized = false;
};

// A table that only has a name (what deepReset reads).
class NamedTable : public dp::Table
{
public:
    // The other members answer with empty results or null, so only the name tells which table is
    // meant.
    explicit NamedTable(const QString &name) { setName(name); }
    dp::TableSchema tableSchema() const override { return {}; }
    std::set<std::type_index> supportedQueries() const override { return {}; }
    bool isSupported(const dp::TableQuery &) const override { return false; }
    quint64 count(const dp::TableQuery &) const override { return 0; }
    dp::CursorPtr select(const dp::TableQuery &, const utils::PageRange &) const override { return nullptr; }
};

// Builds the same text as the SQLite shell's list mode, with a bar between columns and a newline
// between rows, so results can be compared as strings. A null becomes an empty field, there is no
// newline at the end, and a query that failed to run gives an empty string.
QString rowsText(QSqlQuery &query)
{
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// Gives each test its own shapefile, core, engine, catalog and extension. The ours method runs a
// dialect query in the engine, while spatialiteCli and ogrSqlite run plain SQLite on the same file
// from outside it. All three return text in one format, so a test can compare them directly.
class VirtualTablesTest : public ::testing::Test
{
protected:
    // The steps depend on each other: the shapefile is there before anything maps it, and the
    // engine and catalog are in the core before the extension is added, because the assertions at
    // the end expect its dependencies to be resolved at once.
    void SetUp() override
    {
        engine::testing::shippedFactory();
        ASSERT_TRUE(m_dir.isValid());
        // A folder whose path holds an apostrophe and a comma.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("it's, here")));
        // No extension here, since VirtualShape adds it to the base path itself. GDAL needs the
        // full file name, so its callers append ".shp".
        m_base = m_dir.filePath(QStringLiteral("it's, here/points"));
        writeShapefile(m_base + QStringLiteral(".shp"));
        m_engine = Engine::load(&m_core);
        ASSERT_NE(m_engine, nullptr);
        m_core.registerService(&m_catalog);
        m_extension = new ShapeExtension;
        m_core.extensionManager()->addExtension(m_extension);
        ASSERT_TRUE(m_extension->dependencyManager()->isResolved());
        ASSERT_EQ(m_extension->engineService(), m_engine);
        ASSERT_EQ(m_extension->dataCatalog(), &m_catalog);
        ASSERT_EQ(m_extension->core(), &m_core);
    }

    // The comparison is case-sensitive, unlike SQLite's own lookup of table names, so Roads and
    // roads are told apart here. Virtual tables are listed with the type 'table' too, and binding
    // the name lets quotes in it pass unescaped.
    bool tableExists(const QString &name) const
    {
        QSqlQuery query(m_engine->engineDatabase());
        query.prepare(QStringLiteral("Select Count(*) From sqlite_master Where type = 'table' And name = ?"));
        query.addBindValue(name);
        return query.exec() && query.next() && query.value(0).toInt() == 1;
    }
    // Translates the dialect text and runs it on the engine's database. A failure is recorded with
    // both texts and the run goes on with an empty result, because ASSERT cannot be used in a
    // function that returns a value.
    QString ours(const std::string &dialect) const
    {
        const QString sql = m_engine->translate(dialect);
        QSqlQuery query(m_engine->engineDatabase());
        EXPECT_TRUE(query.exec(sql)) << dialect << " -> " << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return rowsText(query);
    }
    // The spatialite CLI over the same file, the table mapped by hand.
    QString spatialiteCli(const QString &table, const QString &sql) const
    {
        QString path = m_base;
        // The path is in double quotes because it holds an apostrophe. All three values go in with
        // one arg call, which does not search inserted text for markers, so percent signs in the
        // SQL, as in Like 'name_1%', stay as they are.
        const QString script = QStringLiteral("Create Virtual Table %1 Using VirtualShape(\"%2\", 'UTF-8', 4326);\n%3;\n")
                                   .arg(engine::quoteIdentifier(table), path, sql);
        QProcess cli;
        // An in-memory database lets each call map the table afresh. List mode without a header
        // prints just the rows, with bars between the columns.
        cli.start(QStringLiteral("spatialite"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-list"),
                                                 QStringLiteral(":memory:")});
        EXPECT_TRUE(cli.waitForStarted(10000));
        cli.write(script.toUtf8());
        // The shell reads its script from standard input and ends at end of file. Without this it
        // would keep waiting for more and waitForFinished would run into its timeout.
        cli.closeWriteChannel();
        EXPECT_TRUE(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("Error"))) << sql.toStdString() << ": " << err.toStdString();
        // Takes off the newline after the last row, which rowsText does not write.
        return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    }
    // OGR's SQLite dialect over the same file.
    QString ogrSqlite(const QString &sql) const
    {
        handles::GdalDataset ds(GDALOpenEx((m_base + QStringLiteral(".shp")).toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                           nullptr, nullptr));
        EXPECT_TRUE(ds);
        OGRLayerH layer = GDALDatasetExecuteSQL(ds.get(), sql.toUtf8().constData(), nullptr, "SQLite");
        EXPECT_NE(layer, nullptr) << sql.toStdString();
        QStringList rows;
        if (!layer)
            return QString();
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        for (OGRFeatureH raw; (raw = OGR_L_GetNextFeature(layer));) {
            handles::OgrFeature feature(raw);
            QStringList values;
            // Only attribute fields are read, so a geometry must be selected as text to show up.
            // Unset and null fields become empty strings, as they do in rowsText.
            for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
                values << (OGR_F_IsFieldSetAndNotNull(feature.get(), i) ? QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), i))
                                                                         : QString());
            rows << values.join(QLatin1Char('|'));
        }
        // The result layer belongs to the dataset and has to be released while that is still open,
        // so this comes before ds goes out of scope.
        GDALDatasetReleaseResultSet(ds.get(), layer);
        return rows.join(QLatin1Char('\n'));
    }

    // Declared first and so destroyed last: the shapefiles stay on disk until the catalog and the
    // core are gone.
    QTemporaryDir m_dir;
    QString m_base;
    Core m_core;
    Engine *m_engine = nullptr;
    dp::DataCatalogWithSelection m_catalog;
    ShapeExtension *m_extension = nullptr;
};

} // namespace

TEST_F(VirtualTablesTest, TablesFollowTheCatalog)
{
    // The extension linked the catalogue when it resolved: objects are mapped as they arrive, and
    // linking again maps nothing twice.
    auto before = std::make_shared<ShapeObject>(m_base, QStringLiteral("before"));
    // Nothing but the add is called, so the table can only come from the extension reacting to the
    // catalog.
    m_catalog.add(before);
    EXPECT_TRUE(tableExists(QStringLiteral("before")));
    m_extension->linkDataCatalog();
    EXPECT_TRUE(tableExists(QStringLiteral("before")));
    auto points = std::make_shared<ShapeObject>(m_base, QStringLiteral("points"));
    m_catalog.add(points);
    ASSERT_TRUE(tableExists(QStringLiteral("points")));
    // Reading all 60 rows shows that the table is mapped to the file and not merely listed in
    // sqlite_master.
    EXPECT_EQ(ours("Select Count(*) From points"), QString::number(FeatureCount));
    EXPECT_EQ(m_engine->tableLayout(QStringLiteral("points")).geometryColumn, QStringLiteral("Geometry"));

    // An object the extension does not serve gets no table.
    class Other : public dp::DataObject
    {
    public:
        Other() { setName(QStringLiteral("other")); }
    };
    // Neither cast in acceptingModule matches this class, so it returns an empty module name.
    m_catalog.add(std::make_shared<Other>());
    EXPECT_FALSE(tableExists(QStringLiteral("other")));
    // A null object has to be accepted quietly; getting past this call is the whole check.
    m_extension->handleDataObject(nullptr);

    // Closing: the table goes when its management holds the object.
    m_catalog.remove(before.get());
    EXPECT_FALSE(tableExists(QStringLiteral("before")));
    // This management has a null linked object, unlike the one that acceptingModule registered for
    // points. Removing the object from the catalog then leaves the table in place.
    m_engine->registerManagement(std::make_unique<HoldingManagement>(QStringLiteral("points"), nullptr));
    m_catalog.remove(points.get());
    EXPECT_TRUE(tableExists(QStringLiteral("points")));
    // Asking by name drops the table even though its management links no object.
    m_extension->unregisterName(QStringLiteral("points"));
    EXPECT_FALSE(tableExists(QStringLiteral("points")));
}

// One object goes from Roads through streets and lanes to paths, taking a different way of
// renaming as the realized flag changes. In each real rename the object gets its new name first
// and rename is called after it.
TEST_F(VirtualTablesTest, RenamesAndResets)
{
    m_extension->linkDataCatalog();
    auto roads = std::make_shared<ShapeObject>(m_base, QStringLiteral("Roads"));
    m_catalog.add(roads);
    ASSERT_TRUE(tableExists(QStringLiteral("Roads")));
    // SQLite sees both spellings as one table, so a change of case alone needs no work. The check
    // that follows is case-sensitive and shows that the old spelling is kept.
    m_extension->rename(QStringLiteral("Roads"), QStringLiteral("roads"));
    EXPECT_TRUE(tableExists(QStringLiteral("Roads")));

    // Drop and create under the new name.
    roads->setName(QStringLiteral("streets"));
    m_extension->rename(QStringLiteral("Roads"), QStringLiteral("streets"));
    EXPECT_FALSE(tableExists(QStringLiteral("Roads")));
    EXPECT_TRUE(tableExists(QStringLiteral("streets")));

    // A module that follows renames (SQLite's rtree does) gets Alter Table.
    m_extension->realized = true;
    auto boxes = std::make_shared<BoxesObject>(QStringLiteral("boxes"));
    m_catalog.add(boxes);
    ASSERT_TRUE(tableExists(QStringLiteral("boxes")));
    QSqlQuery query(m_engine->engineDatabase());
    // This row is the marker: a table dropped and created again would be empty. The values are id
    // 1, low 0 and high 5, and rtree requires low not to exceed high.
    ASSERT_TRUE(query.exec(QStringLiteral("Insert Into boxes Values (1, 0, 5)")));
    boxes->setName(QStringLiteral("crates"));
    m_extension->rename(QStringLiteral("boxes"), QStringLiteral("crates"));
    EXPECT_FALSE(tableExists(QStringLiteral("boxes")));
    EXPECT_TRUE(tableExists(QStringLiteral("crates")));
    // The management is still found under the old name after the rename and reports the new one
    // through newName.
    EXPECT_EQ(m_engine->findManagement(QStringLiteral("boxes"))->newName(), QStringLiteral("crates"));
    // Renamed, not made afresh: the row is still there.
    EXPECT_EQ(ours("Select id From crates"), QStringLiteral("1"));
    // VirtualShape refuses Alter Table: a fresh registration under the new name.
    roads->setName(QStringLiteral("lanes"));
    // The realized flag is still true, so this covers the fallback. The layout check below shows
    // that the fresh registration brought the geometry column along and not just the table.
    m_extension->rename(QStringLiteral("streets"), QStringLiteral("lanes"));
    EXPECT_TRUE(tableExists(QStringLiteral("lanes")));
    EXPECT_EQ(m_engine->tableLayout(QStringLiteral("lanes")).geometryColumn, QStringLiteral("Geometry"));
    roads->setName(QStringLiteral("paths"));
    m_extension->realized = false;
    m_extension->rename(QStringLiteral("lanes"), QStringLiteral("paths"));
    EXPECT_TRUE(tableExists(QStringLiteral("paths")));

    auto table = std::make_shared<NamedTable>(QStringLiteral("paths"));
    // The reset gets an object that shares only its name with the mapped one. Afterwards the table
    // must exist and still read all 60 rows.
    m_extension->deepReset(table);
    EXPECT_TRUE(tableExists(QStringLiteral("paths")));
    EXPECT_EQ(ours("Select Count(*) From paths"), QString::number(FeatureCount));
}

TEST_F(VirtualTablesTest, ModuleArgumentsAreQuotedAsTheModuleReadsThem)
{
    const QSqlDriver &driver = *m_engine->engineDatabase().driver();
    // A plain word or a number is written bare. Slashes, dots, dashes, colons, commas and blanks
    // call for single quotes, and an apostrophe inside switches to double quotes. SQLite splits
    // module arguments at commas outside quotes, so /data/a, b would otherwise arrive as two
    // arguments.
    struct Case
    {
        QVariant value;
        QString written;
    } cases[] = {
        {QStringLiteral("C:/data/roads"), QStringLiteral("'C:/data/roads'")},
        {QStringLiteral("roads_2024"), QStringLiteral("roads_2024")},
        {QStringLiteral("dir/file.tab"), QStringLiteral("'dir/file.tab'")},
        {QStringLiteral("/tmp/tmp.9abc/t.tab"), QStringLiteral("'/tmp/tmp.9abc/t.tab'")},
        {QStringLiteral("/data/it's"), QStringLiteral("\"/data/it's\"")},
        {QStringLiteral("/data/a, b"), QStringLiteral("'/data/a, b'")},
        {QStringLiteral("/data/x\"y"), QStringLiteral("'/data/x\"y'")},
        {QStringLiteral("UTF-8"), QStringLiteral("'UTF-8'")},
        {4326, QStringLiteral("4326")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EngineExtension::formatArg(driver, c.value), c.written) << c.value.toString().toStdString();
    // Arguments are joined by a comma without a blank, and each is quoted on its own: only "b c"
    // needs it here. An empty list gives an empty string.
    EXPECT_EQ(EngineExtension::formatArgs(driver, {QStringLiteral("a"), 1, QStringLiteral("b c")}), QStringLiteral("a,1,'b c'"));
    EXPECT_EQ(EngineExtension::formatArgs(driver, {}), QString());
    EXPECT_TRUE(EngineExtension::moduleArgNeedsFormatting(QStringLiteral("a:b")));
    // Letters beyond ASCII are covered here together with a dot, while ASCII letters, digits and
    // an underscore pass bare in the next line.
    EXPECT_TRUE(EngineExtension::moduleArgNeedsFormatting(QStringLiteral("дорога_1.tab")));
    EXPECT_FALSE(EngineExtension::moduleArgNeedsFormatting(QStringLiteral("roads_1")));

    // The path with an apostrophe and a comma reaches VirtualShape whole.
    m_extension->linkDataCatalog();
    m_catalog.add(std::make_shared<ShapeObject>(m_base, QStringLiteral("points")));
    EXPECT_EQ(ours("Select Count(*) From points"), QString::number(FeatureCount));
}

TEST_F(VirtualTablesTest, DialectQueriesGiveThePeersRows)
{
    m_extension->linkDataCatalog();
    m_catalog.add(std::make_shared<ShapeObject>(m_base, QStringLiteral("points")));
    // Each pair asks one question twice. In the first, name_17 belongs to features 17 and 40 with
    // values 629 and 480, so one row is left. For value 111 the division by 7 gives 15 and Mod
    // gives 6. Select > 5000 starts at feature 50 with 5005 and keeps ten rows. Where name =
    // "name" counts 0 as a string but would count 60 as a column.
    struct Case
    {
        const char *dialect;
        const char *sqlite; // the same question by hand, for both peers
    } cases[] = {
        {"Select name, value From points Where value > 500 And name = 'name_17'",
         "Select name, value From points Where value > 500 And name = 'name_17'"},
        {"Select name From points Where name Like 'name_1%' Order By value", "Select name From points Where name Like 'name_1%' Order By value"},
        {"Select name, Count(*), Sum(value) From points Group By name Having Count(*) > 2 Order By name",
         "Select name, Count(*), Sum(value) From points Group By name Having Count(*) > 2 Order By name"},
        {"Select value \\ 7, value Mod 7 From points Where value Between 100 And 300 Order By 1, 2",
         "Select value / 7, value % 7 From points Where value Between 100 And 300 Order By 1, 2"},
        {"Select name & '-' & value From points Where value < 150 Order By value",
         "Select name || '-' || value From points Where value < 150 Order By value"},
        {"Select `a.b`, `x\"`, `[a]b`, `c;d`, `e'f`, `Select` From points Where `Select` > 5000 Order By 1",
         "Select \"a.b\", \"x\"\"\", \"[a]b\", \"c;d\", \"e'f\", \"Select\" From points Where \"Select\" > 5000 Order By 1"},
        // A double-quoted dialect string is a string even where a column has its name.
        {"Select Count(*) From points Where name = \"name\"", "Select Count(*) From points Where name = 'name'"},
        {"Select rownum, name From points Where value > 800 Order By value Desc",
         "Select row_number() Over (Order By value Desc), name From points Where value > 800 Order By value Desc"},
        {"Select name From points Where value In (Select Max(value) From points)",
         "Select name From points Where value In (Select Max(value) From points)"},
    };
    for (const Case &c : cases) {
        const QString mine = ours(c.dialect);
        // Two empty results would agree and prove nothing, so every query has to give some text,
        // even if only a count of 0.
        EXPECT_FALSE(mine.isEmpty()) << c.dialect;
        EXPECT_EQ(mine.toStdString(), spatialiteCli(QStringLiteral("points"), QString::fromUtf8(c.sqlite)).toStdString()) << c.dialect;
        EXPECT_EQ(mine.toStdString(), ogrSqlite(QString::fromUtf8(c.sqlite)).toStdString()) << c.dialect;
    }
    // "obj" is the module's geometry column, and OGR's.
    const QString geometries = ours("Select ST_AsText(obj), ST_Srid(OBJ) From points Where value > 900 Order By value");
    EXPECT_TRUE(geometries.startsWith(QStringLiteral("POINT("))) << geometries.toStdString();
    EXPECT_EQ(geometries.toStdString(),
              spatialiteCli(QStringLiteral("points"), QStringLiteral("Select ST_AsText(Geometry), ST_Srid(Geometry) From points Where value > 900 Order By value")).toStdString());
    // The SRID is compared with the spatialite CLI only; this query asks OGR just for the points.
    EXPECT_EQ(ours("Select ST_AsText(obj) From points Where value > 900 Order By value").toStdString(),
              ogrSqlite(QStringLiteral("Select ST_AsText(GEOMETRY) From points Where value > 900 Order By value")).toStdString());
}

TEST_F(VirtualTablesTest, SelectionPicksTheSelectedFeaturesOfTheShapefile)
{
    m_extension->linkDataCatalog();
    auto points = std::make_shared<ShapeObject>(m_base, QStringLiteral("points"));
    m_catalog.add(points);
    // Shapefile ids are 0-based record numbers.
    const dp::Selection selection(points, {QVariant(0), QVariant(5), QVariant(17), QVariant(42)});
    engine::SqliteStringBuilder builder(m_engine->engineDatabase(), QString(), nullptr);
    // Must come before the translation, which needs the ids to know what the table name Selection
    // stands for.
    builder.setSelection(selection, m_engine->cache());
    // The selected features have the values 0, 185, 629 and 554, so the condition keeps three and
    // drops feature 42. The Or matters: if the id filter were joined without parentheses, any
    // feature below 200 would slip in, selected or not.
    ASSERT_TRUE(m_engine->tryToTranslate("Select value, `Select` From Selection Where value > 600 Or value < 200 Order By value",
                                         builder, Engine::NoCheck));
    QSqlQuery query(m_engine->engineDatabase());
    ASSERT_TRUE(query.exec(QString::fromStdWString(builder.query()))) << query.lastError().text().toStdString();
    const QString mine = rowsText(query);
    // PKUID counts from 1, so the ids 0, 5, 17 and 42 become 1, 6, 18 and 43.
    EXPECT_EQ(mine.toStdString(),
              spatialiteCli(QStringLiteral("points"), QStringLiteral("Select value, \"Select\" From points Where PKUID In (1, 6, 18, 43) And (value > 600 Or value < 200) Order By value")).toStdString());
    // OGR's rowid is the 0-based feature id, so the numbers are those of the selection itself.
    EXPECT_EQ(mine.toStdString(),
              ogrSqlite(QStringLiteral("Select value, \"Select\" From points Where rowid In (0, 5, 17, 42) And (value > 600 Or value < 200) Order By value")).toStdString());
}

TEST_F(VirtualTablesTest, ADataObjectNamedWithAQuoteAndASemicolon)
{
    // Unless the name is quoted properly, its double quote would end the identifier and its
    // semicolon the statement.
    const QString name = QStringLiteral("odd\"; name");
    auto odd = std::make_shared<ShapeObject>(m_base, name);
    // No management is registered for this table, so the unregisterName call below has to drop it
    // without one.
    m_extension->holdObjects = false;
    // Called directly, without the catalog, so the object is mapped by this call alone.
    m_extension->handleDataObject(odd);
    ASSERT_TRUE(tableExists(name));
    // Between backticks the dialect takes a double quote as it is, while the SQLite text for the
    // peer has to double it.
    const QString mine = ours("Select Count(*), Sum(`x\"`) From `odd\"; name` Where value >= 500");
    EXPECT_EQ(mine.toStdString(),
              spatialiteCli(name, QStringLiteral("Select Count(*), Sum(\"x\"\"\") From \"odd\"\"; name\" Where value >= 500")).toStdString());
    m_extension->unregisterName(name);
    EXPECT_FALSE(tableExists(name));
    // Every other table survived.
    EXPECT_TRUE(tableExists(QStringLiteral("spatial_ref_sys")));
}

namespace {

// Squares of growing size and lines beside them, ids 0..29, in EPSG:4326.
void writeShapes(const QString &path, bool lines)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    handles::GdalDataset ds(GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(srs.get(), 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "shapes", srs.get(), lines ? wkbLineString : wkbPolygon, nullptr);
    handles::OgrFieldDefn id(OGR_Fld_Create("id", OFTInteger));
    ASSERT_EQ(OGR_L_CreateField(layer, id.get(), TRUE), OGRERR_NONE);
    for (int i = 0; i < 30; ++i) {
        // Half the side grows from 0.05 to 0.63 degrees, so thresholds on size split the set, and
        // the centres move east in five rows of latitude. Feature 10 is centred at (33, 50) with h
        // = 0.25 and spans 32.75 to 33.25 by 49.75 to 50.25.
        const double x = 20 + i * 1.3, y = 50 + (i % 5) * 0.9, h = 0.05 + 0.02 * i;
        // The line goes from the lower left corner to the middle of the right side and then
        // straight up. The polygon's four values are left, bottom, right and top; each fills all
        // places with its number, and the ring ends on its first point.
        const QString wkt = lines ? QStringLiteral("LINESTRING(%1 %2,%3 %4,%5 %6)").arg(x - h).arg(y - h).arg(x + h).arg(y).arg(x + h).arg(y + 2 * h)
                                  : QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))").arg(x - h).arg(y - h).arg(x + h).arg(y + h);
        handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGR_F_SetFieldInteger(feature.get(), 0, i);
        QByteArray text = wkt.toUtf8();
        // OGR moves this pointer forward as it parses, so it needs a variable of its own into a
        // writable buffer that lives through the call.
        char *cursor = text.data();
        OGRGeometryH geometry = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkt(&cursor, srs.get(), &geometry), OGRERR_NONE);
        OGR_F_SetGeometryDirectly(feature.get(), geometry);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
}

} // namespace

// The spatial functions and operators of the dialect over shapefiles give the
// rows of SpatiaLite's own functions on the same files (thresholds away from ties).
TEST_F(VirtualTablesTest, SpatialQueriesGiveThePeersRows)
{
    const QString polys = m_dir.filePath(QStringLiteral("it's, here/polys"));
    const QString lines = m_dir.filePath(QStringLiteral("it's, here/lines"));
    // Both files have to be complete before their objects join the catalog, since adding an object
    // maps its table at once.
    writeShapes(polys + QStringLiteral(".shp"), false);
    writeShapes(lines + QStringLiteral(".shp"), true);
    m_extension->linkDataCatalog();
    m_catalog.add(std::make_shared<ShapeObject>(polys, QStringLiteral("polys")));
    m_catalog.add(std::make_shared<ShapeObject>(lines, QStringLiteral("lines")));
    // Spliced into both texts of a pair so that they test the same area. Feature 13, centred at
    // (36.9, 52.7) with its lower edge at 52.39, crosses the upper border at 52.5: it intersects
    // the region but its centroid lies outside.
    const QString region = QStringLiteral("GeomFromText('POLYGON((25 49,45 49,45 52.5,25 52.5,25 49))', 4326)");
    // The trailing 0 in the peer's functions asks for the sphere instead of the ellipsoid, with
    // results in metres, and the divisors turn these into the dialect's units. The pairs also
    // spell out the operators: plain Within and Contains go by the centroid, Partly Within and
    // Contains Part by any intersection, and the Entire forms by the whole shape. In the buffer
    // case 314.159 is pi times 10 squared.
    struct Case
    {
        const char *table;
        QString dialect;
        QString sqlite;
    } cases[] = {
        {"polys", "Select id From polys Where Area(obj, 'sq km') > 400 Order By id",
         "Select id From polys Where ST_Area(Geometry, 0) / 1e6 > 400 Order By id"},
        {"polys", "Select id From polys Where Area(obj, 'hectare') Between 100000 And 300000 Order By id",
         "Select id From polys Where ST_Area(Geometry, 0) / 1e4 Between 100000 And 300000 Order By id"},
        {"polys", "Select id From polys Where Perimeter(obj, 'km') < 150 Order By id",
         "Select id From polys Where ST_Perimeter(Geometry, 0) / 1000 < 150 Order By id"},
        {"lines", "Select id From lines Where ObjectLen(obj, 'mi') > 60 Order By id",
         "Select id From lines Where ST_Length(Geometry, 0) / 1609.344 > 60 Order By id"},
        {"polys", "Select id From polys Where Distance(obj, MakePoint(30, 51, 4326), 'km') < 300 Order By id",
         "Select id From polys Where ST_Distance(Geometry, MakePoint(30, 51, 4326), 0) / 1000 < 300 Order By id"},
        // A buffer by 10 km adds the perimeter times 10 km and a circle of 10 km (Steiner's formula for convex shapes).
        {"polys", "Select id From polys Where Area(Buffer(obj, 48, 10, 'km'), 'sq km') > 900 Order By id",
         "Select id From polys Where ST_Area(Geometry, 0) / 1e6 + ST_Perimeter(Geometry, 0) / 1000 * 10 + 314.159 > 900 Order By id"},
        {"polys", "Select id From polys Where ST_X(Centroid(obj)) > 40 Order By id",
         "Select id From polys Where ST_X(ST_Centroid(Geometry)) > 40 Order By id"},
        {"polys", "Select id From polys Where obj Intersects " + region + " Order By id",
         "Select id From polys Where ST_Intersects(Geometry, " + region + ") Order By id"},
        {"polys", "Select id From polys Where obj Partly Within " + region + " Order By id",
         "Select id From polys Where ST_Intersects(Geometry, " + region + ") Order By id"},
        {"polys", "Select id From polys Where " + region + " Contains Part obj Order By id",
         "Select id From polys Where ST_Intersects(" + region + ", Geometry) Order By id"},
        {"polys", "Select id From polys Where obj Entirely Within " + region + " Order By id",
         "Select id From polys Where ST_Within(Geometry, " + region + ") Order By id"},
        {"polys", "Select id From polys Where " + region + " Contains Entire obj Order By id",
         "Select id From polys Where ST_Contains(" + region + ", Geometry) Order By id"},
        {"polys", "Select id From polys Where obj Within " + region + " Order By id",
         "Select id From polys Where ST_Contains(" + region + ", ST_Centroid(Geometry)) Order By id"},
        {"polys", "Select id From polys Where " + region + " Contains obj Order By id",
         "Select id From polys Where ST_Contains(" + region + ", ST_Centroid(Geometry)) Order By id"},
    };
    for (const Case &c : cases) {
        const QString mine = ours(c.dialect.toStdString());
        // Some rows, not all: the threshold divides the shapes.
        const int rows = mine.isEmpty() ? 0 : mine.count(QLatin1Char('\n')) + 1;
        EXPECT_GT(rows, 0) << c.dialect.toStdString();
        // Thirty is the number of shapes that writeShapes puts in each file, so the two numbers
        // have to change together.
        EXPECT_LT(rows, 30) << c.dialect.toStdString();
        const QString base = QString::fromLatin1(c.table) == QLatin1String("polys") ? polys : lines;
        // The fixture's spatialiteCli maps only the points file, so the shell is run here by hand
        // with the file that belongs to the case.
        QProcess cli;
        cli.start(QStringLiteral("spatialite"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-list"), QStringLiteral(":memory:")});
        // The test body returns void, so ASSERT can be used and ends the whole test at once if the
        // shell cannot be started.
        ASSERT_TRUE(cli.waitForStarted(10000));
        cli.write(QStringLiteral("Create Virtual Table %1 Using VirtualShape(\"%2\", 'UTF-8', 4326);\n%3;\n")
                      .arg(QString::fromLatin1(c.table), base, c.sqlite)
                      .toUtf8());
        // As in spatialiteCli, the end of input is what makes the shell finish.
        cli.closeWriteChannel();
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(mine.toStdString(), QString::fromUtf8(cli.readAllStandardOutput()).trimmed().toStdString()) << c.dialect.toStdString();
    }
}

#include "VirtualTablesTest.moc"
