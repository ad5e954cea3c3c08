// TAB tables in the SQL engine with the plug-in loaded as the program loads
// it: the engine bridge loads glendor by its bare name, and every TAB table
// of the catalogue answers the engine's SQL as GDAL reads the same file.

#include <norvia/Render.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExtension.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// A data object of the framework's own, not of the TAB family.
class PlainObject : public dp::DataObject
{
public:
    // Built without a source and given a name, which is all the test needs of an object that the
    // bridge must turn down.
    PlainObject() : dp::DataObject(nullptr) { setName(QStringLiteral("plain")); }
};

// Finds the bridge by the class name in its meta-object and returns it as the base type, so the
// test needs no header of the plug-in's class. Comparing with a QByteArray compares the
// characters, not the pointers. The string must follow any renaming of the class or its namespace;
// otherwise the result is null and SetUp fails.
EngineExtension *engineBridge(const Core &core)
{
    for (plugin::Extension *extension : core.extensionManager()->extensions())
        if (extension->metaObject()->className() == QByteArray("norvia::TorvelEngineExtension"))
            return qobject_cast<EngineExtension *>(extension);
    return nullptr;
}

struct GdalTable
{
    // Stays -1 when GDAL cannot open the file, which keeps a failure apart from an empty table
    // with count 0.
    long long count = -1;
    double area = 0;     // of the polygons, in the file's units
    QStringList polygons; // their FIDs
};

// Reads the first layer once to gather the values the engine is compared with. Polygons and
// multipolygons add to the area and the FID list; points, lines and features without geometry add
// to the count alone.
GdalTable gdalTable(const QString &path)
{
    GdalTable result;
    // The null ends the list of allowed drivers, which limits GDAL to its MapInfo reader.
    const char *const drivers[] = {"MapInfo File", nullptr};
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                                 nullptr, nullptr);
    if (!ds)
        return result;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    // TRUE asks GDAL to count even if it has to scan the layer, instead of answering -1.
    result.count = OGR_L_GetFeatureCount(layer, TRUE);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        // The geometry still belongs to the feature: it is not freed here and must not be used
        // after OGR_F_Destroy.
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        // Flattening drops the Z and M variants, so a polygon with heights counts as a polygon. A
        // feature without geometry is mapped to wkbNone before the type is asked for.
        const auto type = geometry ? wkbFlatten(OGR_G_GetGeometryType(geometry)) : wkbNone;
        if (type == wkbPolygon || type == wkbMultiPolygon) {
            result.area += OGR_G_Area(geometry);
            result.polygons << QString::number(OGR_F_GetFID(feature));
        }
        OGR_F_Destroy(feature);
    }
    // The layer belongs to the dataset and ends with it, so every feature has been destroyed and
    // the results copied out before this point.
    GDALClose(ds);
    return result;
}

// Gives each test a program of its own: the loaded plug-in, an engine and an empty catalogue. A
// test opens a table with open, adds it to the catalogue, which maps it into the engine, and then
// asks for values with scalar or the query service. Opening alone does not make a table visible to
// SQL.
class TabTablesInTheEngine : public ::testing::Test
{
protected:
    // The order matters: the plug-in's extensions exist first, then the engine is loaded, then the
    // catalogue is registered as a service. Only with both services there are the bridge's
    // dependencies resolved, which the last assertion confirms before a test begins.
    void SetUp() override
    {
        nt::shippedFactory();
        render.pluginManager()->setPluginDirectories({QStringLiteral(NORVIA_TAB_PLUGIN_DIR)});
        render.pluginManager()->loadPlugins();
        bridge = engineBridge(render);
        ASSERT_TRUE(bridge);
        engine = Engine::load(&render);
        ASSERT_TRUE(engine);
        render.registerService(&catalog);
        ASSERT_TRUE(bridge->dependencyManager()->isResolved());
    }

    // Opens a file through the provider's JSON opening, as a definition holding nothing but the
    // source path. The checks are EXPECT because ASSERT cannot be used in a function that returns
    // a value. The result is null if the object is not a TabTable.
    std::shared_ptr<TabTable> open(const QString &path)
    {
        dp::DataProvider *provider = render.dataProviderManager()->providerById(QStringLiteral("TabDataProvider"));
        EXPECT_TRUE(provider);
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, path);
        const dp::DataSourcePtr source = provider->openJson(definition);
        EXPECT_TRUE(source);
        // The source is kept until the fixture ends, so it outlives the local pointer whether or
        // not the table holds on to it.
        sources.push_back(source);
        return std::dynamic_pointer_cast<TabTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    }

    // Runs a statement written in the program's dialect after translating it to the engine's SQL,
    // and returns the first column of the first row. With no row, or after a failed statement, the
    // variant is invalid and converts to 0, so the recorded failure is what tells an error from a
    // real zero.
    QVariant scalar(const QString &dialect)
    {
        QSqlQuery query(engine->engineDatabase());
        const QString sql = engine->translate(dialect);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return query.next() ? query.value(0) : QVariant();
    }

    // Members are destroyed in reverse order: the sources go first, then the catalogue, and the
    // core last, after everything that was built on it.
    Render render;
    dp::DataCatalogWithSelection catalog;
    // Neither pointer owns its object. The bridge comes from the core's extension list and the
    // engine from Engine::load, so the fixture does not delete them.
    EngineExtension *bridge = nullptr;
    Engine *engine = nullptr;
    std::vector<dp::DataSourcePtr> sources;
};

// For every sample file the engine's row count has to equal GDAL's, and the summed area of the
// same polygons has to agree, which tests both the module's rows and the geometry it hands to SQL.
TEST_F(TabTablesInTheEngine, EveryTableCountsAndMeasuresAsGdalDoes)
{
    const QDir dir(nt::testDataPath(QStringLiteral("tab")));
    int tables = 0;
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.tab")}, QDir::Files, QDir::Name)) {
        if (file.fileName().startsWith(QLatin1String("view_")))
            continue; // views join tables; the provider opens no table of their own
        SCOPED_TRACE(file.fileName().toStdString());
        const GdalTable gdal = gdalTable(file.absoluteFilePath());
        // A file GDAL cannot open offers nothing to compare with and is left out of the tally.
        if (gdal.count < 0)
            continue;
        const auto table = open(file.absoluteFilePath());
        ASSERT_TRUE(table);
        catalog.add(table);
        // Read after the table was added, so the query uses the name the table has in the
        // catalogue.
        const QString name = table->name();
        EXPECT_EQ(scalar(QStringLiteral("Select Count(*) From %1").arg(name)).toLongLong(), gdal.count);
        // GDAL's polygons (its ellipses and rounded rectangles are polygons of many vertices).
        if (gdal.area > 0) {
            // The FIDs go straight into the rowid filter, which works because the engine's row ids
            // are numbered as GDAL numbers the features. With polygons 1 and 3 the condition reads
            // rowid In (1,3).
            const double ours = scalar(QStringLiteral("Select Sum(CartesianArea(object, 'sq m')) From %1 Where rowid In (%2)")
                                           .arg(name, gdal.polygons.join(QLatin1Char(','))))
                                    .toDouble();
            // The tolerance is a thousandth of GDAL's own area: for 5000 the engine may differ by
            // 5. A relative bound suits tables of very different extent.
            EXPECT_NEAR(ours, gdal.area, 1e-3 * gdal.area);
        }
        ++tables;
    }
    // Without this lower bound the test would pass with nothing compared, for example if the
    // folder were empty or GDAL refused every file.
    EXPECT_GE(tables, 8);
}

// A foreign object must leave the argument list as it was; a TAB table must add exactly one
// argument, its absolute path.
TEST_F(TabTablesInTheEngine, OnlyTabTablesGetTheModuleWithTheirPath)
{
    // Something is in the list beforehand, so that both clearing and appending would be noticed.
    QList<QVariant> args{QStringLiteral("kept")};
    PlainObject plain;
    EXPECT_EQ(bridge->acceptingModule(plain, args), QString());
    EXPECT_EQ(args, QList<QVariant>{QStringLiteral("kept")});

    const QString path = nt::testDataPath(QStringLiteral("tab/first_table.tab"));
    const auto table = open(path);
    ASSERT_TRUE(table);
    // The bridge appends, so the list is emptied for the size check below to count its own
    // argument alone.
    args.clear();
    EXPECT_EQ(bridge->acceptingModule(*table, args), QStringLiteral("Glendor"));
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ(args[0].toString(), QFileInfo(path).absoluteFilePath());
    // Row ids are record numbers plus one, as the comparison by FID in the test above also relies
    // on.
    EXPECT_EQ(bridge->tableLayout(*table).rowIds, engine::TableLayout::IdPlusOne);
}

// Follows a path from the bridge's argument through its written form in SQL to the rows. The
// folders differ in what could upset the quoting: blanks, a part beginning with a digit, commas
// and brackets, Cyrillic letters, an apostrophe with a backslash.
TEST_F(TabTablesInTheEngine, PathsWrittenBareOrQuotedReachTheSameTable)
{
    struct Case
    {
        QString folder;
        bool quoted;
    };
    // A path of letters, digits, blanks, dots and slashes only: under /tmp, since neither the build's
    // nor the scratch folder's path need be so plain.
    const QString plainRoot = QStringLiteral("/tmp/norvia_plain_%1").arg(QCoreApplication::applicationPid());
    // The process id in the root keeps test runs going on at the same time out of each other's
    // folders.
    const Case cases[] = {{QDir(plainRoot).filePath(QStringLiteral("plain dir_1.x")), true},
                          {QDir(plainRoot).filePath(QStringLiteral("tmp.9abc")), true},
                          {QDir(plainRoot).filePath(QStringLiteral("a, b (c)")), true},
                          {QDir(plainRoot).filePath(QStringLiteral("Карты")), true},
                          {QDir(nt::newScratchDir()).filePath(QStringLiteral("it's-a c:\\dir")), true}};
    const QSqlDriver &driver = *engine->engineDatabase().driver();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString &folder = c.folder;
        // Leftovers of an earlier run with the same process id would otherwise mix with the fresh
        // copy.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        nt::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("polygon_without_index"), folder);
        const auto table = open(QDir(folder).filePath(QStringLiteral("polygon_without_index.tab")));
        ASSERT_TRUE(table);
        QList<QVariant> args;
        ASSERT_EQ(bridge->acceptingModule(*table, args), QStringLiteral("Glendor"));
        // Writes the arguments with the engine's own driver, so the text checked is in that
        // driver's quoting; either quote character is accepted.
        const QString written = EngineExtension::formatArgs(driver, args);
        EXPECT_EQ(written.startsWith(QLatin1Char('\'')) || written.startsWith(QLatin1Char('"')), c.quoted)
            << written.toStdString();
        catalog.add(table);
        // Shows that the path is read back correctly, not merely written in quotes. Five files of
        // the same name end up in one catalogue, so the query takes the name from the table
        // instead of a fixed word.
        EXPECT_EQ(scalar(QStringLiteral("Select Count(*) From %1").arg(table->name())).toInt(), 4);
    }
    // The root lies directly under /tmp, outside the scratch folder, so the test clears it itself.
    QDir(plainRoot).removeRecursively();
}

// Counts what GDAL's own SQL returns for a statement. A file that cannot be opened and a statement
// without a result both give -1, which no row count can equal, so a failure on GDAL's side cannot
// pass as agreement.
long long gdalCount(const QString &path, const QString &sql)
{
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                 nullptr);
    if (!ds)
        return -1;
    long long count = -1;
    if (OGRLayerH layer = GDALDatasetExecuteSQL(ds, sql.toUtf8().constData(), nullptr, nullptr)) {
        count = OGR_L_GetFeatureCount(layer, TRUE);
        // A result set has to go back to its dataset before the dataset is closed, and after the
        // count was taken from it.
        GDALDatasetReleaseResultSet(ds, layer);
    }
    GDALClose(ds);
    return count;
}

// A table the module cannot read stays open; it is only absent from SQL.
TEST_F(TabTablesInTheEngine, ATableTheModuleRefusesOpensAndStaysOutOfSql)
{
    // Works on a copy, since the test goes on to delete the .tab file.
    const QString dir = nt::newScratchDir();
    nt::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("first_table"), dir);
    const auto table = open(QDir(dir).filePath(QStringLiteral("first_table.tab")));
    ASSERT_TRUE(table);
    // Removed after opening: the provider has its table, but the module, which reads the saved
    // files, will not find this one when the table is mapped.
    ASSERT_TRUE(QFile::remove(QDir(dir).filePath(QStringLiteral("first_table.tab"))));
    // The failed mapping must neither throw out of the catalogue nor take the table back out of
    // it.
    EXPECT_NO_THROW(catalog.add(table));
    EXPECT_TRUE(catalog.exists(table.get()));
    QSqlQuery query(engine->engineDatabase());
    // The statement is run directly rather than through scalar, which would record the expected
    // failure as an error.
    EXPECT_FALSE(query.exec(QStringLiteral("Select Count(*) From first_table")));
}

// The query service the program runs statements through, over the same tables.
TEST_F(TabTablesInTheEngine, QueriesGiveTheRowsGdalReadsAsTablesOfTheirOwn)
{
    // The join below needs the first two tables; the third serves the counts.
    for (const char *name : {"first_table", "second_table", "polygon_without_index"}) {
        const auto table = open(nt::testDataPath(QStringLiteral("tab/%1.tab").arg(QLatin1String(name))));
        ASSERT_TRUE(table);
        catalog.add(table);
    }
    engine::EngineQueryService service(engine, &catalog);

    // The join GDAL reads as the view of the two tables.
    // Both tables have an object column: the join names the one it takes.
    const auto joined = service.run({QStringLiteral("Select ID, foo, first_table.obj From second_table, first_table Where "
                                                    "second_table.joint_field = first_table.joint_field"),
                                     sql::NorviaDialect},
                                    QStringLiteral("joined"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->name(), QStringLiteral("joined"));
    EXPECT_TRUE(joined->isSpatial());
    // The names come in a different order from the From clause, which lists second_table first.
    EXPECT_EQ(joined->sourceNames(), QStringList({QStringLiteral("first_table"), QStringLiteral("second_table")}));
    // The cursor starts before the first row, so moveNext comes before item. The second moveNext
    // further down proves that the join gave exactly one row.
    dp::CursorPtr rows = joined->select(dp::QuerySelectAll());
    ASSERT_TRUE(rows->moveNext());
    const dp::FeaturePtr row = rows->item();
    EXPECT_EQ(row->getAttribute(QStringLiteral("ID")).toInt(), 100);
    EXPECT_EQ(row->getAttribute(QStringLiteral("foo")).toString(), QStringLiteral("foo"));
    // The object column travels in the variant as a general serializable pointer, so it takes a
    // cast down to a geometry; the assertion catches both an empty value and another type.
    const auto shape = std::dynamic_pointer_cast<geometry::Geometry>(
        row->getAttribute(QStringLiteral("obj")).value<serialization::SerializablePtr>());
    ASSERT_TRUE(shape);
    // Within one step of the table's coordinate grid (about 0.014 for its bounds).
    EXPECT_NEAR(shape->boundingRect().center().x(), 0.99, 0.015);
    EXPECT_NEAR(shape->boundingRect().center().y(), 2.0, 0.015);
    EXPECT_FALSE(rows->moveNext());

    const QString polygons = nt::testDataPath(QStringLiteral("tab/polygon_without_index.tab"));
    const struct
    {
        // Each case pairs our statement and its dialect with the one GDAL runs. The last selects a
        // different column in the two, which is harmless because rows are counted, not values.
        sql::DialectQuery ours;
        QString gdal;
    } counts[] = {
        {{QStringLiteral("Select * From polygon_without_index"), sql::NorviaDialect},
         QStringLiteral("Select * From polygon_without_index")},
        {{QStringLiteral("Select * From polygon_without_index Where Population > 1000"), sql::NorviaDialect},
         QStringLiteral("Select * From polygon_without_index Where Population > 1000")},
        {{QStringLiteral("Select Nom_Commune From polygon_without_index Where Population > 1000"), sql::SqliteDialect},
         QStringLiteral("Select * From polygon_without_index Where Population > 1000")},
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.ours.text.toStdString());
        const auto result = service.run(c.ours, QStringLiteral("counted"));
        // Made signed to match gdalCount, whose -1 for a failure then differs from any real count.
        EXPECT_EQ(qint64(result->count(dp::QuerySelectAll())), gdalCount(polygons, c.gdal));
        EXPECT_EQ(result->query(), c.ours);
    }
    // An empty string means the statement is accepted; otherwise check returns a message. The two
    // refusals below differ in kind: one does not parse, the other parses but names a table that
    // is not there.
    EXPECT_EQ(service.check({QStringLiteral("Select Nom_Commune From polygon_without_index"), sql::NorviaDialect}), QString());
    EXPECT_NE(service.check({QStringLiteral("Select From Where"), sql::NorviaDialect}), QString());
    EXPECT_NE(service.check({QStringLiteral("Select * From no_such_table"), sql::SqliteDialect}), QString());
}

// GDAL's label text of each feature in FID order: the t: of its LABEL style, null without one.
QStringList gdalLabels(const QString &path)
{
    // An unreadable file gives an empty list, which the caller notices when it looks for the known
    // label.
    QStringList labels;
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                 nullptr);
    if (!ds)
        return labels;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    // Captures up to the first quote that is not escaped, treating a backslash and the character
    // after it as one unit. From LABEL(t:"a\"b",...) it takes a\"b, with the backslash kept.
    static const QRegularExpression label(QStringLiteral("LABEL\\(t:\"((?:[^\"\\\\]|\\\\.)*)\""));
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        // The style string belongs to the feature and is copied into a QString before the feature
        // is destroyed. If GDAL gives none, the string is empty and nothing matches.
        const QRegularExpressionMatch match = label.match(QString::fromUtf8(OGR_F_GetStyleString(feature)));
        // A null string marks a feature without a label, to be matched with SQL's NULL further on.
        labels << (match.hasMatch() ? match.captured(1) : QString());
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return labels;
}

// textString gives a text object's text and NULL for every other shape, as GDAL labels the rows.
TEST_F(TabTablesInTheEngine, TextStringGivesTheTextOfTextObjectsOnly)
{
    const QString path = nt::testDataPath(QStringLiteral("tab/all_geoms.tab"));
    const auto table = open(path);
    ASSERT_TRUE(table);
    catalog.add(table);
    const QStringList labels = gdalLabels(path);
    // Makes sure the sample has at least one text object; a list of nulls would otherwise prove
    // little.
    ASSERT_TRUE(labels.contains(QStringLiteral("text")));
    QSqlQuery query(engine->engineDatabase());
    const QString sql = engine->translate(QStringLiteral("Select textString(obj) From all_geoms"));
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    QStringList ours;
    // NULL is turned into a null string explicitly, so it can be told from an empty text.
    while (query.next())
        ours << (query.isNull(0) ? QString() : query.value(0).toString());
    // Asserted, not just expected, because the loop below indexes both lists by the same row.
    ASSERT_EQ(ours.size(), labels.size());
    for (int row = 0; row < labels.size(); ++row) {
        SCOPED_TRACE(row);
        // Qt treats a null and an empty string as equal, so the comparison of the texts alone
        // would miss a NULL returned in place of an empty text.
        EXPECT_EQ(ours[row].isNull(), labels[row].isNull());
        EXPECT_EQ(ours[row], labels[row]);
    }
    // A value that is no geometry.
    EXPECT_TRUE(scalar(QStringLiteral("Select textString('text')")).isNull());
}

// Per-feature expressions give, feature by feature, what the query's Select of them gives row by row.
TEST_F(TabTablesInTheEngine, AnExpressionPerFeatureEqualsTheQuerysColumn)
{
    // Every case is computed two ways, by a Select through the service and by an evaluator fed
    // with the table's features, and the two are walked side by side. The comparison rests on both
    // cursors giving the rows in the same order.
    engine::EngineQueryService service(engine, &catalog);
    const struct
    {
        const char *table;
        QString expression;
    } cases[] = {
        {"polygon_without_index", QStringLiteral("Population / Superficie")},
        {"polygon_without_index", QStringLiteral("Area(obj, 'sq km')")},
        {"all_geoms", QStringLiteral("Area(obj, 'sq km')")},
        {"all_geoms", QStringLiteral("textString(obj)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression.toStdString() + " over " + c.table);
        const QString name = QLatin1String(c.table);
        // Cases share tables, so a table is opened and added on its first use and found in the
        // catalogue afterwards.
        if (!catalog.findDataObject(name)) {
            const auto opened = open(nt::testDataPath(QStringLiteral("tab/%1.tab").arg(name)));
            ASSERT_TRUE(opened);
            catalog.add(opened);
        }
        const auto table = std::dynamic_pointer_cast<dp::Table>(catalog.findDataObject(name));
        ASSERT_TRUE(table);
        const auto selected = service.run({QStringLiteral("Select %1 From %2").arg(c.expression, name), sql::NorviaDialect},
                                          QStringLiteral("column"));
        // The evaluator is made from the table's columns, not from the table itself; the features
        // are passed to it one at a time.
        std::unique_ptr<sql::FeatureExpressionEvaluator> evaluator = service.evaluator(table->tableSchema(), sql::NorviaDialect);
        ASSERT_TRUE(evaluator->setExpression(c.expression)) << evaluator->error().toStdString();
        dp::CursorPtr rows = selected->select(dp::QuerySelectAll());
        // Asks for all columns by name, so each feature carries whatever the expression refers to,
        // including the object.
        dp::CursorPtr features = table->select(dp::QuerySelectAll(table->tableSchema().names()));
        int compared = 0;
        while (features->moveNext()) {
            // Fails as soon as the query has fewer rows than the table; the check after the loop
            // catches the opposite.
            ASSERT_TRUE(rows->moveNext());
            const QVariant ours = evaluator->evaluate(*features->item());
            const QVariant queried = rows->item()->getAttribute(0);
            EXPECT_EQ(ours.isNull(), queried.isNull()) << compared;
            // The type of the queried value picks the comparison. Numbers are compared as doubles,
            // with the few units of rounding that EXPECT_DOUBLE_EQ allows, since the two ways may
            // return different numeric types.
            if (queried.type() == QVariant::Double || queried.type() == QVariant::LongLong)
                EXPECT_DOUBLE_EQ(ours.toDouble(), queried.toDouble()) << compared;
            else
                EXPECT_EQ(ours.toString(), queried.toString()) << compared;
            ++compared;
        }
        EXPECT_FALSE(rows->moveNext());
        // Two empty cursors would agree without comparing anything.
        EXPECT_GT(compared, 0);
    }

    const auto table = std::dynamic_pointer_cast<dp::Table>(catalog.findDataObject(QStringLiteral("polygon_without_index")));
    const auto evaluator = service.evaluator(table->tableSchema(), sql::NorviaDialect);
    // Three ways to be wrong: an unfinished expression, an unknown column, and a whole statement
    // where an expression belongs. The same evaluator is used throughout, so a refusal must not
    // prevent the next attempt.
    for (const QString &refused : {QStringLiteral("Population +"), QStringLiteral("no_such_column * 2"),
                                   QStringLiteral("Select 1")}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(evaluator->setExpression(refused));
        EXPECT_NE(evaluator->error(), QString());
    }
    const auto sqlite = service.evaluator(table->tableSchema(), sql::SqliteDialect);
    const QString written = QDir(nt::newScratchDir()).filePath(QStringLiteral("x.so"));
    // Tried in the SQLite dialect, where load_extension is a function name; the evaluator must
    // refuse it when the expression is set, before any feature is evaluated.
    EXPECT_FALSE(sqlite->setExpression(QStringLiteral("load_extension('%1')").arg(written)));
    // Accepted by the evaluator that has just refused another expression, and with the column in
    // SQLite's double quotes.
    EXPECT_TRUE(sqlite->setExpression(QStringLiteral("\"Population\" > 1000")));
}

// Only one Select runs: statements that write, attach or run code are refused and touch no file.
TEST_F(TabTablesInTheEngine, OnlyOneSelectRunsAndNoStatementReachesTheDisk)
{
    const auto table = open(nt::testDataPath(QStringLiteral("tab/first_table.tab")));
    ASSERT_TRUE(table);
    catalog.add(table);
    engine::EngineQueryService service(engine, &catalog);
    const QDir dir(nt::newScratchDir());
    // Both targets lie in a fresh scratch folder, so a statement that did write a file would show
    // up in its listing.
    const QString attached = dir.filePath(QStringLiteral("attached.db"));
    const QString vacuumed = dir.filePath(QStringLiteral("vacuumed.db"));
    // Covers statements of other kinds, a second statement hidden behind a valid Select, and
    // Selects that call functions reaching for files. Delete is tried in both dialects, since each
    // takes its own way into the service.
    const sql::DialectQuery refused[] = {
        {QStringLiteral("Attach Database '%1' As x").arg(attached), sql::SqliteDialect},
        {QStringLiteral("Vacuum Into '%1'").arg(vacuumed), sql::SqliteDialect},
        {QStringLiteral("Create Table t(a)"), sql::SqliteDialect},
        {QStringLiteral("Delete From first_table"), sql::SqliteDialect},
        {QStringLiteral("Select 1; Attach Database '%1' As y").arg(attached), sql::SqliteDialect},
        {QStringLiteral("Select load_extension('%1')").arg(dir.filePath(QStringLiteral("x.so"))), sql::SqliteDialect},
        {QStringLiteral("Select BlobToFile(x'00', '%1')").arg(vacuumed), sql::SqliteDialect},
        {QStringLiteral("Delete From first_table"), sql::NorviaDialect},
    };
    for (const sql::DialectQuery &query : refused) {
        SCOPED_TRACE(query.text.toStdString());
        // The two entry points have to agree: run throws for the statements for which check
        // returns a message.
        EXPECT_THROW(service.run(query, QStringLiteral("refused")), std::runtime_error);
        EXPECT_NE(service.check(query), QString());
    }
    // The folder must still be empty after all refusals, which looks at the effect on disk and not
    // just at the error.
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList());
    // A plain Select still runs after the refusals. The 1 is the number of result rows, as a
    // Count(*) without grouping gives one row, and not the number of records in the table.
    EXPECT_EQ(service.run({QStringLiteral("Select Count(*) From first_table"), sql::SqliteDialect}, QStringLiteral("n"))
                  ->count(dp::QuerySelectAll()),
              1u);
}

// What reaches Qt's message handler while a scope runs.
struct CapturedMessages
{
    // Installing a handler returns the one before it, which the destructor puts back; scopes
    // therefore have to end in the reverse order of their start.
    CapturedMessages() { previous = qInstallMessageHandler(&CapturedMessages::handle); }
    ~CapturedMessages() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Messages of other levels are dropped while the scope lasts, as they are not passed on to
        // the previous handler.
        if (type == QtCriticalMsg)
            critical() << text;
    }
    // Qt takes a plain function as handler, without an object, so the texts are kept in a static
    // list. It outlives the scope and has to be cleared before a new capture.
    static QStringList &critical()
    {
        static QStringList texts;
        return texts;
    }
    QtMessageHandler previous;
};

// Without a usable engine the bridge raises nothing and says why once, at critical level;
// a TAB table then fails where the engine creates its virtual table.
TEST_F(TabTablesInTheEngine, AFailedLoadIsReportedOnceAndHarmsNothingElse)
{
    // Opened while the engine still exists, but deliberately not added to the catalogue, so it has
    // not been mapped yet.
    const auto table = open(nt::testDataPath(QStringLiteral("tab/first_table.tab")));
    ASSERT_TRUE(table);
    // The bridge was resolved in SetUp, so calling onResolved again below repeats its loading
    // step, this time without an engine.
    Engine::unload(&render);
    {
        // The scope restores Qt's handler before the second half of the test, whose messages are
        // not captured.
        CapturedMessages messages;
        CapturedMessages::critical().clear();
        EXPECT_NO_THROW(bridge->onResolved());
        // Asserted so that reading the first message cannot go past the end of an empty list; more
        // than one report would fail as well.
        ASSERT_EQ(CapturedMessages::critical().size(), 1);
        EXPECT_TRUE(CapturedMessages::critical()[0].contains(QStringLiteral("Не инициализировано")))
            << CapturedMessages::critical()[0].toStdString();
    }
    try {
        // Unlike onResolved, this call lets the exception out to its caller. Returning normally is
        // the failure, which the next line records.
        bridge->handleDataObject(table);
        ADD_FAILURE() << "the virtual table cannot be made";
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // The text has to name the bridge's class, so the report shows which extension the failed
        // registration belongs to.
        EXPECT_TRUE(text.contains(QStringLiteral("Регистрация модуля базы данных: norvia::TorvelEngineExtension")))
            << e.what();
    }
}

} // namespace
