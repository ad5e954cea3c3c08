// Windows of point shapefiles are read from the files themselves, not
// through GDAL's filtered loop: every window must select what that loop
// selects, in its order, each feature with the values GDAL's feature gives,
// and count as many.

#include "../support/FeatureComparison.h"
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/dp/Cursor.h>
#include <norvia/dp/TransactionalTable.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// A 40 x 40 grid of points half a degree apart, so that window edges fall on points.
constexpr int GridSide = 40;
constexpr int RowCount = GridSide * GridSide;

struct FieldSpec
{
    const char *name;
    OGRFieldType type;
    int width;
    int precision;
};
const FieldSpec fieldSpecs[] = {
    {"i", OFTInteger, 9, 0}, {"big", OFTInteger64, 18, 0}, {"r", OFTReal, 24, 8}, {"s", OFTString, 24, 0}};

// Field texts as other programs leave them in the DBF file, one row each,
// padded with spaces to the field's width: blanks, asterisks, signs,
// exponents, commas, numbers OGR reads only in part, zero bytes, bytes of
// a one-byte code page, a text that fills its field.
const std::string rawRows[][4] = {
    {"*********", "******************", "  *", "*"},
    {"", "", "", ""},
    {"   +17", "99999999999", "1e3", "  lead and trail  "},
    {"12abc", "  -1e5", "  .5", std::string("\0hidden", 7)},
    {"-0", "-00000000000000001", "1,5", std::string("ab\0cd", 5)},
    {"  0012", "922337203685477580", "-0", "\xe9t\xe9 \xc0\xff"},
    {"-99999999", "0x10", "nan", "      x"},
    {" 1 2", "1.9", "1.#INF", "exactly twenty-four char"},
    {"999999999", "-5", "-1.25e-300", "\t tab"},
};

// DBF field `field` of `record` overwritten with `text`, padded with spaces.
void writeField(QFile &dbf, int record, int field, const std::string &text)
{
    dbf.seek(0);
    const QByteArray header = dbf.read(32 + 32 * 4);
    const int headerSize = uchar(header[8]) | uchar(header[9]) << 8;
    const int recordSize = uchar(header[10]) | uchar(header[11]) << 8;
    int offset = 1;
    for (int i = 0; i < field; ++i)
        offset += uchar(header[32 + 32 * i + 16]);
    const int width = uchar(header[32 + 32 * field + 16]);
    ASSERT_LE(int(text.size()), width);
    QByteArray bytes(text.data(), int(text.size()));
    bytes.append(QByteArray(width - int(text.size()), ' '));
    dbf.seek(qint64(headerSize) + qint64(record) * recordSize + offset);
    dbf.write(bytes);
}

struct FileCase
{
    const char *name;
    bool raw;     // field texts of other programs in some rows
    bool deleted; // records marked deleted
    bool index;   // a ".qix"
};

const FileCase fileCases[] = {
    {"written by GDAL", false, false, false},
    {"written by GDAL, with a .qix", false, false, true},
    {"raw field texts and deleted records", true, true, false},
    {"raw field texts and deleted records, with a .qix", true, true, true},
};

// Points of the grid, some rows without a shape and some at the same place as another.
QString makePoints(const QString &path, const FileCase &c)
{
    {
        handles::GdalDataset dataset = nt::createDataset("ESRI Shapefile", path);
        OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(wgs84, 4326);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "points", wgs84, wkbPoint, nullptr);
        OSRRelease(wgs84);
        for (const FieldSpec &spec : fieldSpecs) {
            handles::OgrFieldDefn field(OGR_Fld_Create(spec.name, spec.type));
            OGR_Fld_SetWidth(field.get(), spec.width);
            OGR_Fld_SetPrecision(field.get(), spec.precision);
            EXPECT_EQ(OGR_L_CreateField(layer, field.get(), TRUE), OGRERR_NONE);
        }
        for (int k = 0; k < RowCount; ++k) {
            handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            OGR_F_SetFieldInteger(feature.get(), 0, k - 800);
            OGR_F_SetFieldInteger64(feature.get(), 1, GIntBig(k) << 30);
            OGR_F_SetFieldDouble(feature.get(), 2, k / 7.0);
            OGR_F_SetFieldString(feature.get(), 3, QByteArray("row ").append(QByteArray::number(k)).constData());
            const int place = k % 13 == 6 ? k - 1 : k;
            if (k % 11 != 5) {
                handles::OgrGeometry point(OGR_G_CreateGeometry(wkbPoint));
                OGR_G_SetPoint_2D(point.get(), 0, (place % GridSide) * 0.5, (place / GridSide) * 0.5);
                OGR_F_SetGeometry(feature.get(), point.get());
            }
            EXPECT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
        }
    }
    QFile dbf(QFileInfo(path).path() + QStringLiteral("/points.dbf"));
    EXPECT_TRUE(dbf.open(QIODevice::ReadWrite));
    for (int k = 0; c.raw && k < RowCount; k += 5)
        for (int field = 0; field < 4; ++field)
            writeField(dbf, k, field, rawRows[(k / 5) % std::size(rawRows)][field]);
    for (int k = 4; c.deleted && k < RowCount; k += 9) {
        dbf.seek(0);
        const QByteArray header = dbf.read(12);
        dbf.seek(qint64(uchar(header[8]) | uchar(header[9]) << 8) + qint64(k) * (uchar(header[10]) | uchar(header[11]) << 8));
        dbf.write("*", 1);
    }
    dbf.close();
    if (c.index)
        nt::runGdalProgram(QStringLiteral("ogrinfo"), {path, QStringLiteral("-sql"), QStringLiteral("CREATE SPATIAL INDEX ON points")});
    EXPECT_EQ(QFileInfo::exists(QFileInfo(path).path() + QStringLiteral("/points.qix")), c.index);
    return path;
}

// Windows with edges on points, on a single column, inside one cell, over
// everything and beside everything.
const QRectF windows[] = {
    QRectF(2, 3, 4.5, 2.5), QRectF(0, 0, 7.5, 19.5), QRectF(5.5, 0, 0, 19.5), QRectF(3.1, 3.1, 0.3, 0.3),
    QRectF(-1, -1, 30, 30), QRectF(100, 100, 1, 1), QRectF(19.5, 19.5, 5, 5),
};

class OgrShapefileWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
    }

    std::shared_ptr<OgrTable> open(const QString &path, std::shared_ptr<OgrDataSource> &source)
    {
        source = std::make_shared<OgrDataSource>(std::make_shared<OgrFileDefinition>(path), m_provider.get());
        return std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    }

    // The window as GDAL's loop selects it on a handle of its own, each feature as the source makes it.
    static std::vector<dp::FeaturePtr> gdalWindow(const OgrDataSource &source, const OgrTable &table, const QString &path,
                                                  const QRectF &window)
    {
        nt::rawShapefileText();
        const handles::GdalDataset dataset(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        EXPECT_TRUE(dataset);
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        OGR_L_SetSpatialFilterRect(layer, window.left(), window.top(), window.right(), window.bottom());
        std::vector<dp::FeaturePtr> features;
        for (const handles::OgrFeature &feature : nt::readFeatures(layer))
            features.push_back(source.featureFromOgr(feature.get(), table.tableSchema(), nullptr));
        return features;
    }

    static void expectWindowAsGdal(const OgrDataSource &source, const OgrTable &table, const QString &path, const QRectF &window)
    {
        SCOPED_TRACE(QStringLiteral("window %1 %2 %3 %4").arg(window.left()).arg(window.top()).arg(window.right()).arg(window.bottom()).toStdString());
        const std::vector<dp::FeaturePtr> expected = gdalWindow(source, table, path, window);
        const dp::QuerySelectInMbr query(dp::GeoRect(window, table.coordSystem()), table.tableSchema().names());
        const dp::CursorPtr cursor = table.select(query);
        size_t i = 0;
        while (cursor->moveNext()) {
            ASSERT_LT(i, expected.size()) << "more features than GDAL selects";
            nt::expectSameFeature(*cursor->item(), *expected[i++]);
        }
        EXPECT_EQ(i, expected.size());
        EXPECT_EQ(table.count(query), expected.size());
    }

    std::unique_ptr<OgrDataProvider> m_provider;
};

TEST_F(OgrShapefileWindowTest, EveryWindowSelectsWhatGdalsFilteredLoopSelects)
{
    for (const FileCase &c : fileCases) {
        SCOPED_TRACE(c.name);
        const QString path = makePoints(QDir(nt::newScratchDir()).filePath(QStringLiteral("points.shp")), c);
        std::shared_ptr<OgrDataSource> source;
        const auto table = open(path, source);
        ASSERT_TRUE(table);
        for (const QRectF &window : windows)
            expectWindowAsGdal(*source, *table, path, window);
        // Most windows select something: the comparison is not of empty lists.
        EXPECT_GT(gdalWindow(*source, *table, path, windows[0]).size(), 40u);
    }
}

// A save rewrites the file set: the next window reads the new files.
TEST_F(OgrShapefileWindowTest, AfterASaveWindowsReadTheSavedFiles)
{
    const QString path = makePoints(QDir(nt::newScratchDir()).filePath(QStringLiteral("points.shp")), fileCases[1]);
    std::shared_ptr<OgrDataSource> source;
    const auto table = open(path, source);
    ASSERT_TRUE(table);
    const QRectF window = windows[0];
    expectWindowAsGdal(*source, *table, path, window);

    const auto transactional =
        std::make_shared<dp::TransactionalTable>(std::static_pointer_cast<dp::EditableTable>(table->shared_from_this()));
    const auto geometry = dp::attributePlan<OgrGeometryAttributeDefinition>(table->tableSchema())->front();
    const QString geometryName = table->tableSchema().attribute(geometry.position).name();
    const auto pointAt = [&](double x, double y) {
        handles::OgrFeature feature = nt::MemoryLayer(wkbPoint).newFeature();
        handles::OgrGeometry point(OGR_G_CreateGeometry(wkbPoint));
        OGR_G_SetPoint_2D(point.get(), 0, x, y);
        OGR_F_SetGeometry(feature.get(), point.get());
        return geometry.definition->readValue(feature.get(), OgrReadContext{false, table->codec(), nullptr});
    };
    // One feature moved in, one out of the window, one deleted in it, one inserted.
    const dp::CursorPtr outside = table->select(dp::QuerySelectById({qlonglong(1500)}, table->tableSchema().names()));
    ASSERT_TRUE(outside->moveNext());
    const dp::FeaturePtr movedIn = outside->item();
    movedIn->setAttribute(geometryName, pointAt(4, 4));
    transactional->modifyFeature(movedIn);
    const dp::CursorPtr inside = table->select(dp::QuerySelectById({qlonglong(6 + 8 * GridSide)}, table->tableSchema().names()));
    ASSERT_TRUE(inside->moveNext());
    const dp::FeaturePtr movedOut = inside->item();
    movedOut->setAttribute(geometryName, pointAt(15, 15));
    transactional->modifyFeature(movedOut);
    transactional->deleteFeature(QVariant(qlonglong(5 + 7 * GridSide)));
    auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
    added->setAttribute(geometryName, pointAt(3.25, 4.75));
    added->setAttribute(QStringLiteral("s"), QStringLiteral("new"));
    transactional->insertFeature(added);
    transactional->saveChanges();

    expectWindowAsGdal(*source, *table, path, window);
}

} // namespace
