// The export: a GDAL-made shapefile exported into a TAB table equals GDAL's
// own conversion of it feature by feature; an empty cursor changes nothing.

#include "RewriteSupport.h"

#include <norvia/NotificationManager.h>
#include <norvia/render/CursorStyleAdapter.h>

#include <QCoreApplication>
#include <QProcess>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The ASSERT macros return from the function they stand in, so they need a void function and leave
// only this helper: the caller goes on with the failure already recorded. A program that cannot be
// started also ends in the first check, because waitForFinished returns false then.
void run(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ogr2ogr"), args);
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

struct ShapeCase
{
    // Used three ways: as the base name of the .shp file, as its layer name and as the trace label
    // of a failing case.
    const char *name;
    OGRwkbGeometryType type;
    QStringList wkts;
};

// A shapefile in EPSG 4326 with a text, an integer and a real field.
QString writeShapefile(const QString &dir, const ShapeCase &shape)
{
    const QString path = QDir(dir).filePath(QString::fromLatin1(shape.name) + QStringLiteral(".shp"));
    // The spec takes the raw pointer from srs.get(), so this handle has to live until
    // writeGdalTable has run.
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.driver = "ESRI Shapefile";
    spec.layerName = shape.name;
    spec.srs = srs.get();
    spec.geometryType = shape.type;
    // The order matters: shapefileFeatures reads these fields back by position 0, 1 and 2, not by
    // name.
    spec.fields = {{"name", OFTString, 16}, {"num", OFTInteger}, {"val", OFTReal, 12, 3}};
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < shape.wkts.size(); ++i) {
        handles::OgrGeometry geometry = gdalGeometry(shape.wkts[i]);
        // EXPECT rather than ASSERT, since ASSERT does not compile in a function that returns a
        // value.
        EXPECT_TRUE(geometry) << shape.wkts[i].toStdString();
        // The values follow from the index, so a swapped or shifted row shows: feature 1 is "f1",
        // 7 and 1.25.
        features.push_back({{QStringLiteral("f%1").arg(i), QString::number(i * 7), QString::number(i * 1.25)},
                            std::move(geometry)});
    }
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features)));
    return path;
}

// The shapefile's features as our features: the three fields and "geom".
QVector<dp::FeaturePtr> shapefileFeatures(const QString &path, const cs::CoordSystemPtr &system, dp::TableSchema &schema)
{
    // The schema is handed back through the reference, because the caller needs the same one for
    // contextFor. Its first three attributes keep the order of the shapefile's fields, and the
    // geometry comes last, as in the value list below.
    schema = dp::TableSchema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("name", QMetaType::QString, 16)),
                              dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("num", QMetaType::Int)),
                              dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("val", QMetaType::Double, 12, 3)),
                              dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl("geom", system))});
    QVector<dp::FeaturePtr> features;
    const GdalPeer gdal(path);
    // OGR gives each feature to the caller to free; the owning handle does so at the end of every
    // pass. A null feature ends the loop.
    while (const handles::OgrFeature owned{OGR_L_GetNextFeature(gdal.layer())}) {
        OGRFeatureH feature = owned.get();
        // The FID becomes the feature's id. A shapefile counts from 0, so the ids are 0, 1 and so
        // on, the same as the record numbers in a table filled from empty.
        features.append(std::make_shared<dp::Feature>(
            schema, QVariant(qlonglong(OGR_F_GetFID(feature))),
            QVector<QVariant>{QString::fromUtf8(OGR_F_GetFieldAsString(feature, 0)), OGR_F_GetFieldAsInteger(feature, 1),
                              OGR_F_GetFieldAsDouble(feature, 2), wktValue(gdalWkt(OGR_F_GetGeometryRef(feature)), system)}));
    }
    return features;
}

// Builds the mapping an export needs: for each target column, in target order, the index of the
// source column with the same name. With the same schema on both sides this is the identity 0, 1,
// 2 and so on. The shapefile calls its geometry "geom" while the table's is "object", so equal
// names are not what brings those two together.
dp::ProviderExportContext contextFor(const dp::TableSchema &source, const dp::TableSchema &target)
{
    dp::ProviderExportContext context;
    context.sourceSchema = source;
    QVector<int> from;
    for (const QString &name : target.names())
        from.append(source.tryIndexOf(name));
    context.setTargetSchema(dp::ModifiedTableSchema(target.attributes(), from));
    return context;
}

} // namespace

TEST(TabExport, AShapefileEqualsGdalsOwnConversionFeatureByFeature)
{
    // Each kind has two features, so order is tested as well as content. The points include
    // negative coordinates, and the first polygon has a hole, whose ring must survive the export
    // too.
    const ShapeCase cases[] = {
        {"points", wkbPoint, {QStringLiteral("POINT (30.5 60.25)"), QStringLiteral("POINT (-3 -4)")}},
        {"lines", wkbLineString,
         {QStringLiteral("LINESTRING (0 0,1 1,2 0.5)"), QStringLiteral("LINESTRING (10 10,10.5 11)")}},
        {"areas", wkbPolygon,
         {QStringLiteral("POLYGON ((0 0,0 4,4 4,4 0,0 0),(1 1,2 1,2 2,1 2,1 1))"),
          QStringLiteral("POLYGON ((10 10,10 12,13 10,10 10))")}},
    };
    for (const ShapeCase &shape : cases) {
        SCOPED_TRACE(shape.name);
        // A new directory per case, since gdal.tab and ours.tab have the same names in every pass.
        const QString dir = newScratchDir();
        const QString shp = writeShapefile(dir, shape);
        const QString theirs = QDir(dir).filePath(QStringLiteral("gdal.tab"));
        const QString ours = QDir(dir).filePath(QStringLiteral("ours.tab"));
        // ogr2ogr takes the destination before the source.
        run({QStringLiteral("-f"), QStringLiteral("MapInfo File"), theirs, shp});
        // An empty table of the same schema and system, filled by our export.
        run({QStringLiteral("-f"), QStringLiteral("MapInfo File"), ours, shp, QStringLiteral("-where"), QStringLiteral("1=0")});

        // Declared outside the block so that it outlives the table, which is closed at the end of
        // the block before GDAL reads the files.
        dp::FeatureIdMap ids;
        {
            const auto opened = openTab(ours);
            dp::TableSchema schema;
            auto features = shapefileFeatures(shp, opened.table->coordSystem(), schema);
            dp::InMemorySequence cursor(features);
            ids = opened.table->exportCursor(cursor, contextFor(schema, opened.table->tableSchema()));
            EXPECT_EQ(opened.table->exportFailures(), 0);
        }
        // The shapefile's ids are the new record numbers: nothing to pair.
        EXPECT_EQ(ids, dp::FeatureIdMap());

        const auto expected = gdalRows(theirs);
        const auto actual = gdalRows(ours);
        // This one must be an ASSERT: the loop below indexes both lists by the size of one.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].fid, expected[i].fid);
            EXPECT_EQ(actual[i].fields, expected[i].fields);
            // No style comes with a shapefile: each writer gives its own default symbol and brush.
            const auto a = coordinates(actual[i].wkt);
            const auto e = coordinates(expected[i].wkt);
            // The text before the first space is the geometry's type, such as "POINT" from "POINT
            // (30.5 60.25)"; the numbers are compared separately.
            EXPECT_EQ(actual[i].wkt.section(QLatin1Char(' '), 0, 0), expected[i].wkt.section(QLatin1Char(' '), 0, 0));
            ASSERT_EQ(a.size(), e.size()) << actual[i].wkt.toStdString() << " / " << expected[i].wkt.toStdString();
            // Numbers are compared within a tolerance and not as text: TAB keeps coordinates as
            // scaled integers, so two writers may round the same point differently.
            for (size_t k = 0; k < a.size(); ++k)
                EXPECT_NEAR(a[k], e[k], 1e-6);
        }
    }
}

TEST(TabExport, AnEmptyCursorChangesNothingAndOldRecordsAreReplaced)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 4);
    // Taken before the table is opened, and compared after it is closed, so opening and closing
    // must leave the bytes alone as well.
    const auto before = directoryBytes(dir);
    {
        const auto opened = openTab(path);
        dp::InMemorySequence empty;
        // The default context has no schemas set: with nothing in the cursor, none are needed.
        EXPECT_EQ(opened.table->exportCursor(empty, dp::ProviderExportContext()), dp::FeatureIdMap());
    }
    EXPECT_EQ(directoryBytes(dir), before);

    // Two features of another table's schema replace the four records.
    const auto opened = openTab(path);
    const dp::TableSchema schema = opened.table->tableSchema();
    QVector<dp::FeaturePtr> features;
    for (int i = 0; i < 2; ++i) {
        // The ids 100 and 101 differ from the record numbers 0 and 1 on purpose, so here the
        // export has pairs to return.
        auto feature = std::make_shared<dp::Feature>(schema, QVariant(100 + i));
        feature->setAttribute(QStringLiteral("name"), QStringLiteral("x%1").arg(i));
        feature->setAttribute(QStringLiteral("num"), i);
        feature->setAttribute(QStringLiteral("object"), wktValue(QStringLiteral("POINT (%1 1)").arg(i + 5), opened.table->coordSystem()), true);
        features.append(feature);
    }
    dp::InMemorySequence cursor(features);
    const auto ids = opened.table->exportCursor(cursor, contextFor(schema, schema));
    EXPECT_EQ(ids, (dp::FeatureIdMap{{QVariant(100), QVariant(0)}, {QVariant(101), QVariant(1)}}));
    // The table is still open here, so the export itself must have brought the files to a readable
    // state, without waiting for the close.
    const auto rows = gdalRows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].fields.value(QStringLiteral("name")), QStringLiteral("x1"));
    // The second feature has i = 1, which gives x = 1 + 5 = 6.
    EXPECT_EQ(rows[1].wkt, QStringLiteral("POINT (6 1)"));
    // The export must leave no working directory beside the table.
    EXPECT_EQ(subdirectories(dir), QStringList());
    // GDAL wrote version 300; an export writes at least 800, and says so in the header.
    EXPECT_TRUE(readFile(path).contains("!version 800")) << readFile(path).toStdString();
}

TEST(TabExport, FeaturesThatFailAreCountedAndReported)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 1);
    const auto opened = openTab(path);
    const dp::TableSchema schema = opened.table->tableSchema();
    QVector<dp::FeaturePtr> features;
    for (int i = 0; i < 3; ++i) {
        auto feature = std::make_shared<dp::Feature>(schema, QVariant(i));
        // The middle one carries a number that is no number.
        feature->setAttribute(QStringLiteral("num"), i == 1 ? QVariant(QStringLiteral("many")) : QVariant(i), true);
        feature->setAttribute(QStringLiteral("object"), wktValue(QStringLiteral("POINT (1 1)"), opened.table->coordSystem()),
                              true);
        features.append(feature);
    }
    QStringList pushed;
    // Connected before the export, so that a notification sent during it is caught.
    QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                     [&pushed](const Notification &n) { pushed.append(n.text()); });
    dp::InMemorySequence cursor(features);
    opened.table->exportCursor(cursor, contextFor(schema, schema));
    // Lets notifications that wait in the event loop arrive before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.table->exportFailures(), 1);
    // The text ends with the number of failed features, the same 1 that exportFailures returns.
    EXPECT_TRUE(pushed.contains(QStringLiteral("Не удалось экспортировать объектов: 1"))) << pushed.join('|').toStdString();
    // A failure costs only its own feature: the first and the third are written, and the old
    // record is gone.
    EXPECT_EQ(gdalRows(path).size(), 2u);
}

TEST(TabExport, FeaturesWithoutGeometryLeaveNoOldObjectBehind)
{
    const QString dir = newScratchDir();
    const QString path = writePointTable(dir, QStringLiteral("points"), 4);
    const auto opened = openTab(path);
    // The source has a name and no geometry attribute at all, unlike the table, whose four records
    // each have a point.
    const dp::TableSchema plain({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("name", QMetaType::QString, 20))});
    QVector<dp::FeaturePtr> features;
    for (int i = 0; i < 2; ++i)
        features.append(std::make_shared<dp::Feature>(plain, QVariant(i), QVector<QVariant>{QStringLiteral("plain%1").arg(i)}));
    dp::InMemorySequence cursor(features);
    // The plain schema is both source and target, so the mapping is the single index 0 and no
    // geometry is mentioned.
    opened.table->exportCursor(cursor, contextFor(plain, plain));
    const auto rows = gdalRows(path);
    ASSERT_EQ(rows.size(), 2u);
    // Records 0 and 1 had points before the export; a leftover link to an old object would show
    // here as a geometry.
    for (const GdalRow &row : rows)
        EXPECT_TRUE(row.wkt.isEmpty()) << row.wkt.toStdString();
    EXPECT_EQ(rows[1].fields.value(QStringLiteral("name")), QStringLiteral("plain1"));
}

TEST(TabExport, GeometriesOfAnotherSystemArriveAsGdalReprojectsThem)
{
    const QString dir = newScratchDir();
    // The coordinates are metres, although writeShapefile labels every file as EPSG 4326; the next
    // ogr2ogr call puts the right label on them.
    const ShapeCase shape{"metres", wkbLineString,
                          {QStringLiteral("LINESTRING (3395000 8361000,3396000 8362500)"),
                           QStringLiteral("LINESTRING (-20000 10000,-25000 15000)")}};
    // The same features in Web Mercator, for the export; GDAL reprojects its own conversion.
    const QString shp = writeShapefile(dir, shape);
    const QString mercator = QDir(dir).filePath(QStringLiteral("mercator.shp"));
    // -a_srs only assigns a system and moves no coordinate, whereas -t_srs below does reproject.
    run({QStringLiteral("-a_srs"), QStringLiteral("EPSG:3857"), mercator, shp});
    const QString theirs = QDir(dir).filePath(QStringLiteral("gdal.tab"));
    const QString ours = QDir(dir).filePath(QStringLiteral("ours.tab"));
    run({QStringLiteral("-f"), QStringLiteral("MapInfo File"), QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326"), theirs,
         mercator});
    run({QStringLiteral("-f"), QStringLiteral("MapInfo File"), QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326"), ours,
         mercator, QStringLiteral("-where"), QStringLiteral("1=0")});
    {
        const auto opened = openTab(ours);
        dp::TableSchema schema;
        // The features carry 3857 while the table is in 4326, so the export has to reproject them
        // itself. The first vertex, 3395000 8361000, becomes roughly 30.5 59.8 degrees.
        auto features = shapefileFeatures(mercator, shippedFactory()->createFromEpsg(3857), schema);
        dp::InMemorySequence cursor(features);
        opened.table->exportCursor(cursor, contextFor(schema, opened.table->tableSchema()));
        EXPECT_EQ(opened.table->exportFailures(), 0);
    }
    const auto expected = gdalRows(theirs);
    const auto actual = gdalRows(ours);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const auto a = coordinates(actual[i].wkt);
        const auto e = coordinates(expected[i].wkt);
        ASSERT_EQ(a.size(), e.size());
        // The tolerance is in degrees here: 1e-6 is about 0.1 metre on the ground at the equator.
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], e[k], 1e-6);
    }
}
