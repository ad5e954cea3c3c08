/*
 * Checks how OgrTable selects, counts and pages features by comparing it with GDAL reading the
 * same files. Most tests convert a small CSV grid to a file of some format, open it through
 * OgrDataSource, and compare what the cursors give with a second GDAL handle, with ogrinfo or with
 * fixed numbers. Counts are tested beside selections because both must answer a query alike. The
 * remaining tests cover rejected and unsupported queries, text encoding, coordinate systems, large
 * ids, threads and damaged records.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Cursor.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/testing/QtPrinters.h>

#include <QRegularExpression>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <thread>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// 20 points on a 5 x 4 grid; num is 0..19, names are Cyrillic.
QByteArray gridCsv()
{
    QByteArray csv = "wkt,num,name\n";
    // The column is i % 5 and the row i / 5, so i = 7 gives "POINT (2 1)",7,Точка 7. The tests'
    // window from 0.5 to 2.5 on both axes therefore holds exactly nums 6, 7, 11 and 12.
    for (int i = 0; i < 20; ++i)
        csv += "\"POINT (" + QByteArray::number(i % 5) + " " + QByteArray::number(i / 5) + ")\"," + QByteArray::number(i)
               + ",Точка " + QByteArray::number(i) + "\n";
    return csv;
}
// One type per column of gridCsv, in the same order. Integer makes num a number, so that the
// condition num > 14 compares by value and not as text.
const QByteArray gridCsvt = "WKT,Integer,String";

// One output format to run the comparison on; the options are added to the conversion arguments
// after -a_srs.
struct Fixture
{
    const char *driver;
    const char *file;
    QStringList options;
};

// The shapefile names its encoding because the one-byte default cannot hold the Cyrillic names.
// The file geodatabase is told its geometry type because its layers need a definite one, which the
// CSV does not declare.
const Fixture fixtures[] = {
    {"ESRI Shapefile", "grid.shp", {"-lco", "ENCODING=UTF-8"}},
    {"GeoJSON", "grid.geojson", {}},
    {"LIBKML", "grid.kml", {}},
    {"GML", "grid.gml", {}},
    {"FlatGeobuf", "grid.fgb", {}},
    {"OpenFileGDB", "grid.gdb", {"-nlt", "POINT"}},
    {"GPKG", "grid.gpkg", {}},
};

// Our reader keeps two dimensions (LIBKML gives Z = 0).
QString comparableWkt(const QString &wkt)
{
    // Both sides of a comparison pass through here, so they are also written by the same GDAL
    // formatter and differ only if the coordinates do.
    handles::OgrGeometry geometry = nt::gdalGeometry(wkt);
    OGR_G_FlattenTo2D(geometry.get());
    return nt::gdalWkt(geometry.get());
}

// WKT of the first attribute that holds a geometry, or an empty string if there is none.
// Attributes are told apart by type, since the geometry column's name differs between formats.
QString wktOf(const dp::Feature &feature)
{
    for (int i = 0; i < feature.count(); ++i) {
        // A copy, because convert() changes the variant in place. Values that cannot become a
        // serializable object, or become one that is no geometry, are passed over.
        QVariant value = feature.getAttribute(i);
        if (!value.convert(dp::serializableMetaType()))
            continue;
        if (const auto *g = dynamic_cast<const geometry::Geometry *>(value.value<serialization::SerializablePtr>().get()))
            return comparableWkt(geometry::GeometryFactory::toWkt(*g));
    }
    return {};
}

// Drains the cursor in its own order. moveNext() comes before the first item() too, and an empty
// selection gives an empty list.
QVector<dp::FeaturePtr> all(dp::CursorPtr cursor)
{
    QVector<dp::FeaturePtr> features;
    while (cursor->moveNext())
        features.append(cursor->item());
    return features;
}

// Ids stay in reading order and repeats are kept, so comparing two such lists checks order and
// duplicates as well as membership.
QList<qlonglong> fids(const QVector<dp::FeaturePtr> &features)
{
    QList<qlonglong> result;
    for (const auto &feature : features)
        result.append(feature->id().toLongLong());
    return result;
}

QList<qlonglong> fids(const std::vector<nt::GdalRow> &rows)
{
    QList<qlonglong> result;
    for (const auto &row : rows)
        result.append(row.fid);
    return result;
}

// "Feature Count: N" of ogrinfo -so with the given filter arguments.
long long ogrinfoCount(const QString &path, const QString &layer, const QStringList &filter)
{
    const QByteArray out = nt::runGdalProgram(QStringLiteral("ogrinfo"),
                                              QStringList{QStringLiteral("-so"), QStringLiteral("-ro")} << filter << path << layer);
    // If the line is absent the failure is recorded with ogrinfo's output, and the empty capture
    // then converts to 0.
    const auto match = QRegularExpression(QStringLiteral("Feature Count: (\\d+)")).match(QString::fromUtf8(out));
    EXPECT_TRUE(match.hasMatch()) << out.toStdString();
    return match.captured(1).toLongLong();
}

class OgrTableQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    // Without a codec the definition is left as it is, so the source has to settle the encoding
    // itself.
    std::shared_ptr<OgrDataSource> open(const QString &path, const char *codec = nullptr)
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        if (codec)
            definition->setCodecByName(codec);
        return std::make_shared<OgrDataSource>(definition, m_provider.get());
    }

    // The cast gives null for anything but an OgrTable. ASSERT cannot be used in a function that
    // returns a value, so a failure is only recorded here and the null is still returned.
    std::shared_ptr<OgrTable> table(const std::shared_ptr<OgrDataSource> &source, const QString &name = QString())
    {
        auto table = std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(name)));
        EXPECT_TRUE(table);
        return table;
    }

    // Sources receive this as a raw pointer, so it must outlive them. They are locals of the test
    // bodies, gone before the fixture is destroyed.
    std::unique_ptr<OgrDataProvider> m_provider;
    QDir m_dir;
};

TEST_F(OgrTableQueryTest, SelectionsAndCountsAgreeWithGdal)
{
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.driver);
        const QString path = nt::makeFromCsv(m_dir.filePath(QString::fromLatin1(fixture.file)), QString::fromLatin1(fixture.driver),
                                             gridCsv(), gridCsvt, QStringList{"-a_srs", "EPSG:4326"} << fixture.options);
        const auto source = open(path);
        const auto ogr = table(source);
        ASSERT_TRUE(ogr);
        // Taken from the source because the layer's name depends on the driver; ogrinfo needs it
        // below.
        const QString layer = source->layers().front().first;
        const auto peer = nt::openPeer(path);
        const std::vector<nt::GdalRow> peerRows = peer->rows();
        // Must stop the test on failure: rows are indexed below, up to peerRows[5] and beyond.
        ASSERT_EQ(peerRows.size(), 20u);

        // All features: ids, decoded text and geometries as GDAL reads them.
        const QVector<dp::FeaturePtr> features = all(ogr->select(dp::QuerySelectAll(ogr->tableSchema().names())));
        // Also fatal, because the loop pairs features and peer rows by index.
        ASSERT_EQ(fids(features), fids(peerRows));
        for (size_t i = 0; i < peerRows.size(); ++i) {
            EXPECT_EQ(wktOf(*features[int(i)]), comparableWkt(peerRows[i].wkt)) << i;
            for (auto field = peerRows[i].fields.begin(); field != peerRows[i].fields.end(); ++field) {
                // Only the CSV's own columns are compared. Drivers may add fields, as LIBKML does,
                // or change the case of a name.
                if (field.key().compare(QLatin1String("num"), Qt::CaseInsensitive) == 0
                    || field.key().compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
                    EXPECT_EQ(features[int(i)]->getAttribute(field.key()).toString().trimmed(), field.value()) << field.key().toStdString();
                }
            }
        }
        EXPECT_EQ(ogr->count(dp::QuerySelectAll()), 20u);

        // A page: positioned at 10, at most 5.
        EXPECT_EQ(fids(all(ogr->select(dp::QuerySelectAll(), utils::PageRange(10, 5)))), fids(peerRows).mid(10, 5));
        // A page size of 0 means no features, not an unlimited page.
        EXPECT_TRUE(all(ogr->select(dp::QuerySelectAll(), utils::PageRange(0, 0))).isEmpty());

        // A rectangle, paged or not, gives every match.
        const QRectF window(0.5, 0.5, 2, 2);
        const dp::QuerySelectInMbr inMbr(dp::GeoRect(window, ogr->coordSystem()));
        // Position 10 lies past the four matches, so a page applied here would leave the list
        // empty.
        EXPECT_EQ(fids(all(ogr->select(inMbr, utils::PageRange(10, 5)))), fids(peer->window(window)));
        // QRectF takes width and height, -spat takes the far corner: 0.5 + 2 = 2.5.
        EXPECT_EQ(ogr->count(inMbr), ogrinfoCount(path, layer, {"-spat", "0.5", "0.5", "2.5", "2.5"}));
        // The fixed number catches the case where both sides are wrong in the same way.
        EXPECT_EQ(ogr->count(inMbr), 4u);

        // An object: the window as a polygon.
        const std::shared_ptr<const geometry::Geometry> polygon(
            geometry::GeometryFactory::fromWkt(QStringLiteral("POLYGON ((0.5 0.5,2.5 0.5,2.5 2.5,0.5 2.5,0.5 0.5))"), ogr->coordSystem()));
        const dp::QuerySelectInObject inObject(polygon);
        EXPECT_EQ(fids(all(ogr->select(inObject))), fids(peer->window(window)));
        EXPECT_EQ(ogr->count(inObject), 4u);

        // A condition.
        const dp::QuerySelectWithFilter filter(QStringLiteral("num > 14"));
        // The filter stays on the peer's layer until it is cleared, so rows() gives only nums 15
        // to 19 here. It is reset once the comparison is done.
        OGR_L_SetAttributeFilter(peer->layer(), "num > 14");
        EXPECT_EQ(fids(all(ogr->select(filter))), fids(peer->rows()));
        OGR_L_SetAttributeFilter(peer->layer(), nullptr);
        EXPECT_EQ(ogr->count(filter), ogrinfoCount(path, layer, {"-where", "num > 14"}));

        // Ids: a repeated id twice, a text and a missing id skipped.
        const qlonglong five = peerRows[5].fid;
        const dp::QuerySelectById byId({five, QStringLiteral("x"), five, 999999});
        EXPECT_EQ(fids(all(ogr->select(byId))), (QList<qlonglong>{five, five}));
        EXPECT_EQ(ogr->count(byId), 2u);

        // Some formats do not declare a plain point layer even though every feature is a point;
        // the content types are then expected to be empty.
        const bool points = OGR_L_GetGeomType(peer->layer()) == wkbPoint;
        EXPECT_EQ(ogr->contentTypes(), points ? QList<int>{1} : QList<int>{});
    }
}

// A condition OGR rejects must not select everything.
TEST_F(OgrTableQueryTest, RejectedConditionThrowsGdalsMessage)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("grid.shp")), QStringLiteral("ESRI Shapefile"), gridCsv(), gridCsvt);
    const auto ogr = table(open(path));
    const dp::QuerySelectWithFilter bad(QStringLiteral("nosuchfield = 1"));
    EXPECT_THROW(ogr->count(bad), std::runtime_error);
    try {
        // count() lets the error through as a runtime_error, while select() wraps it in a
        // QueryRuntimeError with GDAL's message in the nested cause.
        ogr->select(bad);
        FAIL() << "a rejected condition selected";
    } catch (const err::QueryRuntimeError &e) {
        try {
            // Returns normally when nothing is nested, so the FAIL after it is reached only if the
            // cause was lost.
            std::rethrow_if_nested(e);
            FAIL() << "nothing nested";
        } catch (const std::runtime_error &cause) {
            EXPECT_TRUE(QString::fromUtf8(cause.what()).contains(QLatin1String("nosuchfield"))) << cause.what();
        }
    }
    // The filter is gone afterwards.
    EXPECT_EQ(ogr->count(dp::QuerySelectAll()), 20u);
}

// Text stored in Windows-1251 matches a condition written in Unicode.
TEST_F(OgrTableQueryTest, ConditionIsEncodedWithTheTablesCodec)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("cyr.shp")), QStringLiteral("ESRI Shapefile"), gridCsv(),
                                         gridCsvt, {"-lco", "ENCODING=CP1251"});
    const auto source = open(path);
    // Qt hands out one object per codec, so comparing pointers is enough. No codec was passed to
    // open(): the source found it from the file.
    ASSERT_EQ(source->dataSourceCodec(), QTextCodec::codecForName("Windows-1251"));
    const auto ogr = table(source);
    // Equality matches the whole text, so Точка 17 is not selected and exactly one row remains.
    const dp::QuerySelectWithFilter filter(QStringLiteral("name = 'Точка 7'"), ogr->tableSchema().names());
    EXPECT_EQ(ogr->count(filter), 1u);
    const auto features = all(ogr->select(filter));
    ASSERT_EQ(features.size(), 1);
    EXPECT_EQ(features.front()->getAttribute(QStringLiteral("name")).toString(), QStringLiteral("Точка 7"));
}

// Counts bring the query into the table's system as the selections do.
TEST_F(OgrTableQueryTest, CountsInAnotherSystemEqualSelections)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("grid.gpkg")), QStringLiteral("GPKG"), gridCsv(), gridCsvt,
                                         {"-a_srs", "EPSG:4326"});
    const auto ogr = table(open(path));
    ASSERT_TRUE(ogr->coordSystem());
    const cs::CoordSystemPtr mercator = nt::shippedOrvexFactory()->coordSystemEpsg3857();
    // In metres the window's x runs from about 55660 to 278299, while the grid's coordinates are 0
    // to 4. A query used without conversion would find nothing instead of 4.
    const dp::GeoRect inMercator = dp::GeoRect(QRectF(0.5, 0.5, 2, 2), ogr->coordSystem()).transformedToCoordSystem(mercator);
    const dp::QuerySelectInMbr inMbr(inMercator);
    EXPECT_EQ(ogr->count(inMbr), 4u);
    EXPECT_EQ(all(ogr->select(inMbr)).size(), 4);

    const std::shared_ptr<const geometry::Geometry> polygon(
        geometry::GeometryFactory::fromWkt(QStringLiteral("POLYGON ((0.5 0.5,2.5 0.5,2.5 2.5,0.5 2.5,0.5 0.5))"), ogr->coordSystem())
            ->transformed(mercator));
    // Stops before a failed transformation could hand the query a null geometry.
    ASSERT_TRUE(polygon);
    const dp::QuerySelectInObject inObject(polygon);
    EXPECT_EQ(ogr->count(inObject), 4u);
    EXPECT_EQ(all(ogr->select(inObject)).size(), 4);
}

// GeoPackage numbers features with 64 bits.
TEST_F(OgrTableQueryTest, SixtyFourBitFeatureIds)
{
    const QString path = m_dir.filePath(QStringLiteral("big.gpkg"));
    // 2^40 has only zeros in its low 32 bits, so an id cut to 32 bits would come back as 0.
    const qlonglong big = qlonglong(1) << 40;
    {
        // The inner scope closes the dataset, which finishes writing the file before the table
        // opens it.
        handles::GdalDataset dataset = nt::createDataset("GPKG", path);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "big", nullptr, wkbPoint, nullptr);
        for (const qlonglong fid : {qlonglong(3), big}) {
            handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            OGR_F_SetFID(feature.get(), fid);
            // The feature takes ownership of the geometry, hence release().
            OGR_F_SetGeometryDirectly(feature.get(), nt::gdalPoint(1, 2).release());
            ASSERT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
        }
    }
    const auto ogr = table(open(path));
    EXPECT_EQ(fids(all(ogr->select(dp::QuerySelectAll()))), (QList<qlonglong>{3, big}));
    EXPECT_EQ(fids(all(ogr->select(dp::QuerySelectById({big})))), QList<qlonglong>{big});
    const dp::FeatureIdComparator less = ogr->featureIdComparator();
    // With ids cut to 32 bits this would compare 3 with 0 and fail.
    EXPECT_TRUE(less(qlonglong(3), big));
    EXPECT_FALSE(less(big, qlonglong(1) << 33));
}

// Two layers of one dataset read from two threads: the dataset lock serialises them.
TEST_F(OgrTableQueryTest, TwoThreadsReadTwoLayersOfOneDataset)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("two.gpkg")), QStringLiteral("GPKG"), gridCsv(), gridCsvt);
    // -update with a new layer name adds to the existing file instead of replacing it, which
    // leaves the layers "data" and "second".
    nt::makeFromCsv(path, QStringLiteral("GPKG"), gridCsv(), gridCsvt, {"-update", "-nln", "second"});
    const auto source = open(path);
    ASSERT_EQ(source->layers().size(), 2);
    const auto first = table(source, QStringLiteral("data"));
    const auto second = table(source, QStringLiteral("second"));
    // Each thread adds to a total of its own: 50 rounds of 4 matches give 200. The thread keeps
    // its own copy of the table pointer. An exception leaving this lambda would end the whole test
    // program.
    auto reader = [](const std::shared_ptr<OgrTable> &t, int *total) {
        for (int i = 0; i < 50; ++i)
            *total += all(t->select(dp::QuerySelectInMbr(dp::GeoRect(QRectF(0.5, 0.5, 2, 2), t->coordSystem())))).size();
    };
    int a = 0;
    int b = 0;
    std::thread one(reader, first, &a);
    std::thread two(reader, second, &b);
    // Both joins must come before a and b are read, otherwise the reads would race with the
    // additions.
    one.join();
    two.join();
    EXPECT_EQ(a, 200);
    EXPECT_EQ(b, 200);
}

// A record GDAL fails to read: reading goes on, the failure is logged with the record number.
TEST_F(OgrTableQueryTest, ReadFailureIsLoggedWithTheRecordNumber)
{
    QByteArray csv = "wkt,num\n";
    for (int i = 0; i < 10; ++i)
        csv += "\"LINESTRING (" + QByteArray::number(i) + " 0," + QByteArray::number(i) + " 1)\"," + QByteArray::number(i) + "\n";
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("lines.shp")), QStringLiteral("ESRI Shapefile"), csv,
                                         "WKT,Integer");
    {
        // Record 3 claims more points than it holds.
        QFile shx(m_dir.filePath(QStringLiteral("lines.shx")));
        ASSERT_TRUE(shx.open(QIODevice::ReadOnly));
        // The index has a 100-byte header and 8 bytes per record, so record 3, counted from 0, has
        // its entry at byte 124.
        shx.seek(100 + 3 * 8);
        const QByteArray offset = shx.read(4);
        // The offset is big endian and counts 16-bit words. Each two-point line takes 88 bytes
        // with its header, so record 3 starts at 100 + 3 * 88 = 364, stored as 182.
        const qint64 record = qint64((uchar(offset[0]) << 24) | (uchar(offset[1]) << 16) | (uchar(offset[2]) << 8) | uchar(offset[3])) * 2;
        QFile shp(path);
        ASSERT_TRUE(shp.open(QIODevice::ReadWrite));
        // Skips the record header (8), shape type (4), bounding box (32) and part count (4) to
        // reach the point count, here at byte 412. Both files close at the end of the block,
        // before the table reads them.
        shp.seek(record + 8 + 4 + 32 + 4);
        shp.write(QByteArray::fromHex("a0860100")); // 100000, little endian
    }
    const auto ogr = table(open(path));
    log::LogCapture capture;
    QVector<dp::FeaturePtr> features;
    {
        nt::GdalQuietErrors quiet;
        features = all(ogr->select(dp::QuerySelectAll(ogr->tableSchema().names())));
    }
    // The damaged record still yields a feature, so none of the ten is missing.
    EXPECT_EQ(features.size(), 10);
    EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("Ошибка чтения данных (порядковый номер записи: 11) Corrupted .shp file")))
        << capture.messages(log::Level::Error).join('\n').toStdString();
    // GDAL keeps its last error per thread; one left set could be taken by a later check for its
    // own.
    EXPECT_EQ(CPLGetLastErrorType(), CE_None);

    // The failed record still takes its place in a page.
    nt::GdalQuietErrors quiet;
    // Shapefile ids start at 0, so the page from position 2 holds the damaged record 3 in its
    // middle.
    EXPECT_EQ(fids(all(ogr->select(dp::QuerySelectAll(), utils::PageRange(2, 3)))), (QList<qlonglong>{2, 3, 4}));
}

TEST_F(OgrTableQueryTest, ContentKinds)
{
    struct Case
    {
        OGRwkbGeometryType type;
        QList<int> expected;
    };
    const Case cases[] = {
        {wkbPoint, {1}}, {wkbMultiPoint, {1}}, {wkbLineString, {2}}, {wkbMultiLineString, {2}},
        {wkbPolygon, {3}}, {wkbMultiPolygon, {3}}, {wkbGeometryCollection, {3}}, {wkbPoint25D, {}},
        {wkbUnknown, {}}, {wkbNone, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(OGRGeometryTypeToName(c.type));
        const QString path = m_dir.filePath(QStringLiteral("kind%1.gpkg").arg(n++));
        {
            handles::GdalDataset dataset = nt::createDataset("GPKG", path);
            GDALDatasetCreateLayer(dataset.get(), "k", nullptr, c.type, nullptr);
        }
        const auto ogr = table(open(path));
        ASSERT_TRUE(ogr);
        EXPECT_EQ(ogr->contentTypes(), c.expected);
    }
}

TEST_F(OgrTableQueryTest, UnsupportedQueryKind)
{
    // A query class the table cannot know, to reach the branch for unsupported kinds.
    struct Other : dp::TableQuery
    {
        QString description() const override { return QStringLiteral("other"); }
    };
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("grid.geojson")), QStringLiteral("GeoJSON"), gridCsv(), gridCsvt);
    const auto ogr = table(open(path));
    EXPECT_THROW(ogr->count(Other()), err::UnsupportedQuery);
    try {
        ogr->select(Other());
        FAIL();
    } catch (const err::QueryRuntimeError &e) {
        // As with a rejected condition, count() throws the error itself and select() nests it. If
        // nothing were nested, no exception would come out and this check would fail.
        EXPECT_THROW(std::rethrow_if_nested(e), err::UnsupportedQuery);
    }
}

} // namespace
