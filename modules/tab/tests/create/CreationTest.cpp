// Creating TAB tables: the file set GDAL reads with the same schema, the
// header's coordinate-system record and code page, the replacement of an
// existing table only once the new one exists, and failures at any file
// operation leaving the old state.

#include "CreateSupport.h"

#include "../tabread/TabReadSupport.h"

#include <norvia/tab/provider/TabJson.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/Logger.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/dp/Json.h>
#include <norvia/utils/FaultInjection.h>

#include <QJsonArray>
#include <QTextCodec>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Used where a test needs a table with geometry but does not examine the system itself. Passing a
// null system to tabSchema instead gives a table without geometry.
const char *const LatLon = "CoordSys Earth Projection 1, 104";

// Order matters to the callers: the checks address "name" as item 0 and "price" as item 4, and the
// GDAL part drops "big" with removeLast(), so it must stay last. The first nine follow the order
// of gdalFieldsOfEveryType. Each call builds new definitions, so a caller may change its list
// freely.
dp::AttributeList everyFieldType()
{
    using T = dp::TabFieldType;
    return {tabField("name", T::Char, 30),     tabField("count", T::Integer),    tabField("small", T::SmallInt),
            tabField("ratio", T::Float),       tabField("price", T::Decimal, 12, 2), tabField("day", T::Date),
            tabField("flag", T::Logical),      tabField("at", T::Time),          tabField("moment", T::DateTime),
            tabField("big", T::LargeInt)};
}

// Reads the header text directly, without opening the table, so a test sees what was written
// rather than what TabTable makes of it. The check does not stop the test: after a failed parse
// the parser is still returned, and the caller's own comparisons run against it.
TorvelTabFileParser parsedHeader(const QString &path)
{
    TorvelTabFileParser parser;
    EXPECT_TRUE(parser.parse(path)) << path.toStdString();
    return parser;
}

} // namespace

TEST(TabCreation, EveryFieldTypeOpensInGdalWithTheSameSchema)
{
    for (const bool spatial : {true, false}) {
        SCOPED_TRACE(spatial ? "with geometry" : "without geometry");
        const QString path = QDir(newScratchDir()).filePath(QStringLiteral("types.tab"));
        const CreatedTab created = createTab(path, tabSchema(everyFieldType(), spatial ? clauseSystem(LatLon) : nullptr));
        ASSERT_NE(created.table, nullptr);
        // Once its table exists, the source lists that one table and offers no further creation.
        // Before the creation it is the other way round: no contents, but options.
        EXPECT_TRUE(created.source->contents().size() == 1 && !created.source->dataObjectCreationOptions());

        QStringList expectedNames;
        for (const auto &field : everyFieldType())
            expectedNames.append(field->name());
        if (spatial)
            expectedNames << QStringLiteral("object") << QStringLiteral("tr$$_rendition");
        // The table just made and the file reopened have the schema asked for.
        const auto reopened = openTab(path);
        const dp::AttributeList asked = everyFieldType();
        // Renders each plain field as "name type (length, precision)", for example "price 5 (12,
        // 2)", so that two tables compare as string lists. The plan picks out
        // TabSimpleAttributeDefinition only; "object" and the rendition are left out, which is why
        // the size must equal that of the ten fields asked for, even with geometry.
        const auto fieldsOf = [](const TabTable &table) {
            QStringList fields;
            for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(table.tableSchema()))
                fields.append(QStringLiteral("%1 %2 (%3, %4)")
                                  .arg(item.definition->name())
                                  .arg(int(item.definition->tabType()))
                                  .arg(item.definition->length())
                                  .arg(item.definition->precision()));
            return fields;
        };
        for (const auto &table : {created.table, reopened.table}) {
            EXPECT_EQ(table->tableSchema().names(), expectedNames);
            EXPECT_EQ(table->isSpatial(), spatial);
        }
        const QStringList fields = fieldsOf(*reopened.table);
        EXPECT_EQ(fieldsOf(*created.table), fields);
        ASSERT_EQ(fields.size(), asked.size());
        // Only name and type are compared with the request, because tabField constructs a field
        // without a length with 254, which the stored table need not repeat. Lengths are checked
        // below for the two fields that state one.
        for (int i = 0; i < asked.size(); ++i) {
            const auto &field = static_cast<const TabSimpleAttributeDefinition &>(*asked[i]);
            EXPECT_TRUE(fields[i].startsWith(QStringLiteral("%1 %2 ").arg(field.name()).arg(int(field.tabType()))))
                << fields[i].toStdString();
        }
        EXPECT_EQ(fields[0], QStringLiteral("name 1 (30, 0)"));
        EXPECT_EQ(fields[4], QStringLiteral("price 5 (12, 2)"));
        // Dates, times and 64-bit integers need a version 900 header.
        EXPECT_EQ(parsedHeader(path).version(), 900);

        // GDAL 3.6 knows every type but the 64-bit integer.
        dp::AttributeList gdalTypes = everyFieldType();
        // Takes off "big", the last of the list, leaving the nine fields GDAL is expected to
        // report. They go into a second table, as the first one holds the 64-bit column.
        gdalTypes.removeLast();
        const QString gdalPath = QDir(newScratchDir()).filePath(QStringLiteral("gdal.tab"));
        ASSERT_NE(createTab(gdalPath, tabSchema(gdalTypes, spatial ? clauseSystem(LatLon) : nullptr)).table, nullptr);
        const GdalTab gdal(gdalPath);
        // The header text is printed on failure, since a null layer alone does not tell what GDAL
        // refused.
        ASSERT_NE(gdal.layer(), nullptr) << readFile(gdalPath).toStdString();
        // The 30 is the length given to "name" in everyFieldType; the other widths are fixed in
        // the expected list.
        EXPECT_EQ(gdalFields(gdal.layer()), gdalFieldsOfEveryType(30));
        EXPECT_EQ(OGR_L_GetFeatureCount(gdal.layer(), TRUE), 0);
    }
}

TEST(TabCreation, FileSetFollowsTheGeometryAndTheSuffixCase)
{
    struct Case
    {
        const char *label;
        const char *fileName;
        bool spatial;
        QStringList expected;
    };
    // Neither t.tab nor t.dat is among them: the creation meets stray companion files, not a
    // complete table.
    const QStringList leftovers{QStringLiteral("t.map"), QStringLiteral("t.id"), QStringLiteral("t.ind"),
                                QStringLiteral("t.dbf")};
    // The expected lists are in name order, as entryNames sorts them. In the spatial case t.map
    // and t.id are there again as files of the new table, t.ind is gone and t.dbf has stayed.
    for (const Case &c : {Case{"spatial", "t.tab", true, {"t.dat", "t.dbf", "t.id", "t.map", "t.tab"}},
                          Case{"capital suffix", "T.TAB", true, {"T.DAT", "T.ID", "T.MAP", "T.TAB"}},
                          // A MAP, ID and index of an earlier table go; a DBF of the name may be a shapefile's.
                          Case{"without geometry over an earlier table", "t.tab", false, {"t.dat", "t.dbf", "t.tab"}}}) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        // The capital-suffix case starts from an empty folder, so its list shows just the files
        // the creation made and the case it gave their suffixes.
        if (QString::fromLatin1(c.fileName) == QLatin1String("t.tab")) {
            for (const QString &name : leftovers)
                writeFile(QDir(dir).filePath(name), "earlier table");
        }
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.fileName));
        const CreatedTab created = createTab(path, tabSchema({tabField("a", dp::TabFieldType::Integer)},
                                                             c.spatial ? clauseSystem(LatLon) : nullptr));
        ASSERT_NE(created.table, nullptr);
        EXPECT_EQ(entryNames(dir), c.expected);
        EXPECT_EQ(created.table->isSpatial(), c.spatial);
        // A name in the listing would also be there if the file had been rewritten, so the bytes
        // are compared too.
        if (c.expected.contains(QStringLiteral("t.dbf"))) {
            EXPECT_EQ(readFile(QDir(dir).filePath(QStringLiteral("t.dbf"))), QByteArray("earlier table"));
        }
        const GdalTab gdal(path);
        EXPECT_NE(gdal.layer(), nullptr);
    }
}

TEST(TabCreation, HeaderRecordsTheFormTheSystemWasDefinedIn)
{
    shippedFactory();
    struct Case
    {
        const char *label;
        cs::CoordSystemPtr system;
        QString type;   // item 1, empty: no item
        QString text;   // item 0
        bool bounds;    // numeric bounds in the clause parameters
    };
    const cs::CoordSystemPtr epsg = shippedFactory()->createFromEpsg(3857);
    const cs::CoordSystemPtr nonEarth =
        clauseSystem("CoordSys NonEarth Units \"m\" Bounds (-1000, -2000) (3000, 4000)");
    // Only the system made from an EPSG code leaves its type and code in the header. A system made
    // from a clause is held by the clause parameters alone, so both items are expected to be
    // empty.
    for (const Case &c : {Case{"EPSG", epsg, QStringLiteral("epsg"), QStringLiteral("3857"), false},
                          Case{"clause", clauseSystem(LatLon), QString(), QString(), false},
                          Case{"non-earth clause", nonEarth, QString(), QString(), true}}) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.system, nullptr);
        const QString path = QDir(newScratchDir()).filePath(QStringLiteral("cs.tab"));
        const CreatedTab created = createTab(path, tabSchema({tabField("a", dp::TabFieldType::Char, 10)}, c.system));
        ASSERT_NE(created.table, nullptr);
        const TorvelTabFileParser header = parsedHeader(path);
        // Qt treats a null and an empty QString as equal, so a missing item matches the empty
        // strings of the clause cases.
        EXPECT_EQ(header.readMetadata(dp::TabMetaKey::CoordSysType), c.type);
        EXPECT_EQ(header.readMetadata(dp::TabMetaKey::CoordSysText), c.text);
        // The description must be missing in exactly two situations: there is no type item at all,
        // or the system has no description to record.
        EXPECT_EQ(header.readMetadata(dp::TabMetaKey::CoordSysDescription).isNull(),
                  c.type.isEmpty() || c.system->description().isEmpty());
        // For the non-earth clause the two corners give a rectangle 4000 wide and 6000 high. The
        // other cases must yield a default QRectF, which means that no bounds were written.
        EXPECT_EQ(header.coordSystemParams().bounds,
                  c.bounds ? QRectF(QPointF(-1000, -2000), QPointF(3000, 4000)) : QRectF());
        const auto reopened = openTab(path);
        ASSERT_NE(reopened.table->coordSystem(), nullptr);
        EXPECT_TRUE(reopened.table->coordSystem()->isEqual(c.system));
        // Equality alone would not show that the form survived, as a system read from a clause may
        // equal one made from a code. The source type must match as well.
        EXPECT_EQ(reopened.table->coordSystem()->sourceData().type, c.system->sourceData().type);
    }
}

TEST(TabCreation, NamesAreWrittenInTheSpecsCodePageOrWindows1251)
{
    // Both code pages contain these letters but at different positions: the first one is byte F3
    // in Windows-1251 and E3 in ISO 8859-5. The bytes found in the files therefore tell which page
    // was used.
    const QString name = QString::fromUtf8("улица");
    for (const char *codecName : {static_cast<const char *>(nullptr), "ISO 8859-5"}) {
        SCOPED_TRACE(codecName ? codecName : "no code page");
        QTextCodec *codec = codecName ? QTextCodec::codecForName(codecName) : nullptr;
        QTextCodec *expected = codec ? codec : QTextCodec::codecForName("Windows-1251");
        const QString dir = newScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("names.tab"));
        auto field = tabField("x", dp::TabFieldType::Char, 20);
        field->setName(name);
        ASSERT_NE(createTab(path, tabSchema({field}, nullptr), codec).table, nullptr);
        EXPECT_TRUE(readFile(path).contains(expected->fromUnicode(name)));
        // The name is stored twice, in the header and in the field descriptors of the DAT, and
        // both must use the same page. Its five letters take five bytes in either page, short
        // enough for a DBF field name.
        EXPECT_TRUE(readFile(QDir(dir).filePath(QStringLiteral("names.dat"))).contains(expected->fromUnicode(name)));
        const auto reopened = openTab(path);
        EXPECT_EQ(reopened.table->tableSchema().names(), QStringList{name});
        const GdalTab gdal(path);
        ASSERT_NE(gdal.layer(), nullptr);
        EXPECT_EQ(gdalFields(gdal.layer()).at(0).name, name);
    }
}

TEST(TabCreation, ExistingTableStaysUntilTheNewOneIsCreated)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 5);
    // Adds an index file to the set, so the snapshot also shows that it survives the dropped
    // source, and the listing at the end that it goes with the replaced table.
    writeFile(QDir(dir).filePath(QStringLiteral("t.ind")), "old index");
    const auto before = folderSnapshot(dir);

    // A source for a new table, dropped without creating (a cancelled dialog).
    {
        // createDataSource treats the path as a place for a new table: although a table is there,
        // the contents are empty and one schema spec is offered. The block ends the source's life
        // before the folder is compared.
        const auto source = tabProvider().createDataSource(std::make_shared<TabFileDefinition>(path));
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->contents().isEmpty());
        ASSERT_TRUE(source->dataObjectCreationOptions().has_value());
        EXPECT_EQ(source->dataObjectCreationOptions()->size(), 1u);
        EXPECT_NE(dynamic_cast<TabSchemaSpec *>(source->dataObjectCreationOptions()->front().get()), nullptr);
    }
    EXPECT_EQ(folderSnapshot(dir), before);

    const CreatedTab created = createTab(path, tabSchema({tabField("other", dp::TabFieldType::Float)}, clauseSystem(LatLon)));
    ASSERT_NE(created.table, nullptr);
    // The list has no t.ind: an index left from the old table would not describe the new rows. The
    // single field and the zero count below show that nothing of the old five points remains.
    EXPECT_EQ(entryNames(dir), QStringList({"t.dat", "t.id", "t.map", "t.tab"}));
    const GdalTab gdal(path);
    ASSERT_NE(gdal.layer(), nullptr);
    EXPECT_EQ(gdalFields(gdal.layer()), std::vector<GdalField>({{"other", OFTReal, OFSTNone, 0, 0}}));
    EXPECT_EQ(OGR_L_GetFeatureCount(gdal.layer(), TRUE), 0);
}

TEST(TabCreation, FailureAtAnyFileOperationKeepsTheOldStateAndLeavesNothingBehind)
{
    namespace fault = utils::fault;
    const dp::TableSchema schema = tabSchema(everyFieldType(), clauseSystem(LatLon));
    for (const bool overExisting : {true, false}) {
        SCOPED_TRACE(overExisting ? "over an existing table" : "new file");
        // Each run needs a folder of its own, because a creation that succeeds changes the state
        // the next one would start from.
        const auto prepare = [overExisting] {
            const QString dir = newScratchDir();
            if (overExisting)
                writePointTable(dir, QStringLiteral("t"), 3);
            return dir;
        };
        // How many file operations a creation takes.
        const QString counted = prepare();
        // Operations are numbered from 1, so arming 0 makes none of them fail and the run only
        // counts. The count then bounds the loop below.
        fault::arm(0, fault::Mode::Error);
        createTab(QDir(counted).filePath(QStringLiteral("t.tab")), schema);
        const int operations = fault::count();
        fault::disarm();
        ASSERT_GT(operations, 3);

        int failures = 0;
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE(k);
            const QString dir = prepare();
            // Taken anew for each folder. For a new file it is empty, so the comparison after a
            // failure demands that not even a hidden or temporary entry remains.
            const auto before = folderSnapshot(dir);
            const QString path = QDir(dir).filePath(QStringLiteral("t.tab"));
            bool failed = false;
            // Lives inside the loop and starts before the creation, so an error message from an
            // earlier k cannot satisfy the check for this one.
            log::LogCapture capture;
            fault::arm(k, fault::Mode::Error);
            try {
                createTab(path, schema);
            } catch (const std::exception &) {
                failed = true;
            }
            // The result is read while the fault is still armed; disarming comes before the
            // checks, so that the snapshot and the reopening run without faults.
            const bool fired = fault::fired();
            fault::disarm();
            // Holds only if a creation takes the same number of operations each time; otherwise
            // the last k would never be reached.
            EXPECT_TRUE(fired);
            if (failed) {
                ++failures;
                EXPECT_EQ(folderSnapshot(dir), before);
                EXPECT_FALSE(capture.messages(log::Level::Error).isEmpty());
            } else {
                // A fault the creation may pass over (the removal of a temporary
                // directory) still leaves a complete new table.
                const auto reopened = openTab(path);
                // Twelve attributes: the ten fields, "object" and the rendition.
                EXPECT_EQ(reopened.table->tableSchema().count(), schema.count());
            }
        }
        // Without this the test could pass by the lenient branch alone, never having compared a
        // folder after a failure.
        EXPECT_GT(failures, 0);
    }
}

TEST(TabCreation, FromJsonDefinitionsAndAttributeLists)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("json.tab"));
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    std::shared_ptr<dp::DataSource> source;
    // An empty source path creates nothing and leaves the result alone.
    EXPECT_FALSE(tabProvider().createDataSourceFromJson(dp::JsonDefinition(), source));
    EXPECT_EQ(source, nullptr);

    // The two fields used here ask for no particular version, so the 1200 found in the header at
    // the end can only come from this setting.
    TabJsonController::setTabVersion(json, 1200);
    ASSERT_TRUE(tabProvider().createDataSourceFromJson(json, source));
    ASSERT_NE(source, nullptr);
    // The attribute list is produced by the driver's own saving code, so the test also covers that
    // what it writes is accepted by createDataObjectFromJson.
    const QJsonArray attributes = TabSchemaDriver::instance().saveSchemaToJson(
        tabSchema({tabField("title", dp::TabFieldType::Char, 40), tabField("n", dp::TabFieldType::Integer)}, nullptr));
    const auto table = std::dynamic_pointer_cast<TabTable>(source->createDataObjectFromJson(QStringLiteral("Roads"), attributes));
    ASSERT_NE(table, nullptr);
    // The table takes the name passed to the creation, not the base name of the file, which is
    // "json".
    EXPECT_EQ(table->name(), QStringLiteral("Roads"));
    EXPECT_EQ(table->tableSchema().names(), QStringList({"title", "n"}));
    EXPECT_TRUE(readFile(path).contains("title Char (40);"));
    EXPECT_EQ(parsedHeader(path).version(), 1200);
}

TEST(TabCreation, SourceOfAnExistingFileOffersNoCreation)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("t"), 2);
    // openDataSource goes by what is on disk: an existing file gives contents and no options, a
    // missing one gives options and no contents. createDataSource, by contrast, offers creation
    // over an existing file too.
    const auto existing = tabProvider().openDataSource(std::make_shared<TabFileDefinition>(path));
    EXPECT_FALSE(existing->dataObjectCreationOptions().has_value());
    EXPECT_EQ(existing->contents().size(), 1);

    const auto missing =
        tabProvider().openDataSource(std::make_shared<TabFileDefinition>(QDir(dir).filePath(QStringLiteral("new.tab"))));
    EXPECT_TRUE(missing->contents().isEmpty());
    ASSERT_TRUE(missing->dataObjectCreationOptions().has_value());
    // A spec of another kind creates nothing.
    struct OtherSpec : dp::DataObjectSpec
    {
        QString displayText() const override { return QStringLiteral("raster"); }
    };
    // The refusal is a null result, not an exception, and the listing below shows that no file of
    // "new" was begun.
    EXPECT_EQ(missing->createDataObject(std::make_unique<OtherSpec>()), nullptr);
    EXPECT_EQ(entryNames(dir), QStringList({"t.dat", "t.id", "t.map", "t.tab"}));
}

TEST(TabCreation, DirectoryOfTheNameOfAFileOfTheSetIsNeverReplaced)
{
    // The first name blocks the header itself, the second a companion file. "t.MAP" differs in
    // case from the t.map of the new set and must still count as occupied.
    for (const char *occupied : {"t.tab", "t.MAP"}) {
        SCOPED_TRACE(occupied);
        const QString dir = newScratchDir();
        QDir(dir).mkdir(QString::fromLatin1(occupied));
        // The file inside makes the directory non-empty, and the recursive snapshot shows that its
        // content is kept as well.
        writeFile(QDir(dir).filePath(QString::fromLatin1(occupied) + QStringLiteral("/inside")), "kept");
        const auto before = folderSnapshot(dir);
        EXPECT_THROW(createTab(QDir(dir).filePath(QStringLiteral("t.tab")),
                               tabSchema({tabField("a", dp::TabFieldType::Integer)}, clauseSystem(LatLon))),
                     std::exception);
        EXPECT_EQ(folderSnapshot(dir), before);
    }
}

namespace {

// The projection record of a MAP header.
mimap::TABProjInfo mapProjection(const QString &mapPath, double &gridStep)
{
    QFile file(mapPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    mimap::HeaderBlock header(QIODevice::ReadOnly);
    EXPECT_EQ(header.readFromFile(file, 0, mimap::HeaderBlock::Size), 0);
    mimap::TABProjInfo info;
    header.projInfo(&info);
    gridStep = 1.0 / header.xScale;
    return info;
}

// A GDAL table of one point in the EPSG system.
QString gdalEpsgTable(const QString &dir, int epsg)
{
    const QString path = QDir(dir).filePath(QStringLiteral("gdal.tab"));
    // Zero sizes, no bands and an unknown pixel type are GDAL's way of asking for a vector
    // dataset.
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MapInfo File"), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "gdal", srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH field = OGR_Fld_Create("a", OFTString);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    // Closing writes the files out, so the MAP header can be read only after this. No feature is
    // added; the caller needs just the projection record.
    GDALClose(ds);
    return path;
}

} // namespace

TEST(TabCreation, GdalReadsOurTablesInTheSystemWeReadThemIn)
{
    shippedFactory();
    struct Case
    {
        const char *label;
        cs::CoordSystemPtr system;
        QPointF point;
        int epsg; // a GDAL table of that code has the same projection record; 0: none compared
    };
    // The first two points are the same place, 10 degrees east and 50 north: in EPSG 3857 the x is
    // 6378137 * 10 * pi / 180 = 1113194.9. The third lies within the bounds of its clause.
    for (const Case &c :
         {Case{"EPSG 3857", shippedFactory()->createFromEpsg(3857), QPointF(1113194.9, 6446275.8), 3857},
          Case{"clause", clauseSystem(LatLon), QPointF(10, 50), 0},
          Case{"non-earth clause", clauseSystem("CoordSys NonEarth Units \"m\" Bounds (-1000, -2000) (3000, 4000)"),
               QPointF(125.5, -730.25), 0}}) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("cs.tab"));
        ASSERT_NE(createTab(path, tabSchema({tabField("a", dp::TabFieldType::Char, 10)}, c.system)).table, nullptr);
        {
            const auto opened = openTab(path);
            TabTable &table = *opened.table;
            const auto feature = std::make_shared<dp::Feature>(table.tableSchema(), dp::makeTransientFeatureId());
            const QString wkt = QStringLiteral("POINT (%1 %2)").arg(c.point.x(), 0, 'f', 6).arg(c.point.y(), 0, 'f', 6);
            feature->setAttribute(table.tableSchema().names().at(0), QStringLiteral("p"));
            // The geometry is made in the table's own system, so its numbers are stored without a
            // change of system. It is converted to a pointer to Serializable first because a
            // QVariant remembers the exact type it was given.
            feature->setAttribute(QStringLiteral("object"),
                                  QVariant::fromValue(std::shared_ptr<serialization::Serializable>(
                                      geometry::GeometryFactory::fromWkt(wkt, table.coordSystem()))),
                                  true);
            dp::SaveInfo info;
            // No changes or deletions, one inserted feature: the save has only the new point to
            // write. The enclosing block then closes the table before its files are read by
            // others.
            dp::HistorySnapshot::Modifications none{dp::FeatureIdLess()};
            info.snapshot = dp::HistorySnapshot(std::move(none), {feature});
            table.save(info);
        }
        double step = 0;
        const mimap::TABProjInfo ours = mapProjection(QDir(dir).filePath(QStringLiteral("cs.map")), step);
        if (c.epsg) {
            // GDAL reads only the MAP header's record: it must be the one GDAL writes for the code.
            double unused = 0;
            const QString gdalTab = gdalEpsgTable(newScratchDir(), c.epsg);
            const mimap::TABProjInfo theirs = mapProjection(QFileInfo(gdalTab).absolutePath() + "/gdal.map", unused);
            EXPECT_EQ(int(ours.projectionId), int(theirs.projectionId));
            EXPECT_EQ(int(ours.ellipsoidId), int(theirs.ellipsoidId));
            EXPECT_EQ(int(ours.unitsId), int(theirs.unitsId));
            EXPECT_EQ(ours.datumId, theirs.datumId);
            // The parameters are compared one by one, with the index printed, since a single wrong
            // one would shift the system without changing its projection id.
            for (int i = 0; i < 6; ++i)
                EXPECT_DOUBLE_EQ(ours.projectionParams[i], theirs.projectionParams[i]) << i;
            const GdalPeer ourTable(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
            ASSERT_TRUE(ourTable.isOpen());
            const handles::OgrSpatialReference code(OSRNewSpatialReference(nullptr));
            ASSERT_EQ(OSRImportFromEPSG(code.get(), c.epsg), OGRERR_NONE);
            EXPECT_TRUE(OSRIsSame(OGR_L_GetSpatialRef(ourTable.layer()), code.get())) << gdalSrsWkt(ourTable.layer());
        }
        const GdalPeer gdal(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
        ASSERT_TRUE(gdal.isOpen());
        const auto rows = gdal.rows();
        ASSERT_EQ(rows.size(), 1u);
        // A MAP file keeps coordinates as whole grid units, so the point may come back off by up
        // to one step of this file's grid. The envelope of a point is the point itself, so its
        // minimum corner is enough.
        EXPECT_NEAR(rows[0].envelope.MinX, c.point.x(), step);
        EXPECT_NEAR(rows[0].envelope.MinY, c.point.y(), step);
    }
}
