// Selections hold their features as compact rows, converted on worker
// threads (GeoPackage through its Arrow stream): every feature must come out
// as the feature-by-feature read of the same row (by id) gives it.

#include "../support/FeatureComparison.h"
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/Cursor.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/render/Style.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

using namespace norvia;
namespace nt = norvia::testing;
using nt::describe;
using nt::expectSameFeature;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// More rows than two batches of the conversion, so that workers convert them.
constexpr int RowCount = 5000;
// Enough rows for a whole shapefile to be read in parts.
constexpr int PartedRowCount = 140000;

// Must return void for ASSERT_EQ to compile; a failure leaves this helper but not makeLayer. Calls
// append, so their order fixes the field indices.
void addField(OGRLayerH layer, const char *name, OGRFieldType type, OGRFieldSubType subType = OFSTNone)
{
    handles::OgrFieldDefn field(OGR_Fld_Create(name, type));
    OGR_Fld_SetSubType(field.get(), subType);
    ASSERT_EQ(OGR_L_CreateField(layer, field.get(), TRUE), OGRERR_NONE);
}

// Rows of every field kind, nulls among them; for a shapefile points and
// empty shapes only, elsewhere also lines, polygons and one-member
// multi-polygons. A boolean field keeps GeoPackage from its Arrow stream.
QString makeLayer(const QString &path, const char *driver, bool mixed, bool flag, int rowCount)
{
    // The handle goes out of scope on return, so the data set is closed before the caller patches
    // or opens the file.
    handles::GdalDataset dataset = nt::createDataset(driver, path);
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "rows", wgs84, mixed ? wkbUnknown : wkbPoint, nullptr);
    // Drops this function's own reference; the layer holds what it needs of the coordinate system.
    OSRRelease(wgs84);
    // The order of these calls gives the indices 0 to 7 that the setters in the row loop use.
    addField(layer, "i", OFTInteger);
    addField(layer, "big", OFTInteger64);
    addField(layer, "r", OFTReal);
    addField(layer, "s", OFTString);
    if (mixed) {
        // The column exists either way and only its subtype changes, so the later indices stay the
        // same.
        addField(layer, "flag", OFTInteger, flag ? OFSTBoolean : OFSTNone);
        addField(layer, "small", OFTInteger, OFSTInt16);
        addField(layer, "single", OFTReal, OFSTFloat32);
        addField(layer, "bytes", OFTBinary);
    }
    // One transaction around the loop spares GeoPackage a commit per inserted row.
    EXPECT_EQ(OGR_L_StartTransaction(layer), OGRERR_NONE);
    for (int k = 0; k < rowCount; ++k) {
        handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        // Rows 3, 10, 17 and so on have null in all fields but may still have a geometry. The
        // cycle of 7 is independent of the cycle of 11 for missing geometries, so row 38 is the
        // first with neither.
        if (k % 7 == 3) {
            for (int f = 0; f < OGR_F_GetFieldCount(feature.get()); ++f)
                OGR_F_SetFieldNull(feature.get(), f);
        } else {
            OGR_F_SetFieldInteger(feature.get(), 0, k - 2500);
            // Passes the 32-bit range from row 1 on (8589934592), so a value narrowed to int would
            // show up.
            OGR_F_SetFieldInteger64(feature.get(), 1, GIntBig(k) << 33);
            OGR_F_SetFieldDouble(feature.get(), 2, k / 7.0 - 100);
            // Texts go in cycles of five: row 5 is empty but not null, row 6 is Cyrillic, and row
            // 7 is "pé7", which mixes one-byte and two-byte characters.
            const QByteArray text = k % 5 == 0 ? QByteArray() : k % 5 == 1 ? QString::fromUtf8("Точка %1").arg(k).toUtf8()
                                                                           : "p\xc3\xa9" + QByteArray::number(k);
            OGR_F_SetFieldString(feature.get(), 3, text.constData());
            if (mixed) {
                OGR_F_SetFieldInteger(feature.get(), 4, k % 2);
                // The remainder keeps the value within -15000 to 14999, which fits 16 bits for any
                // row count.
                OGR_F_SetFieldInteger(feature.get(), 5, k % 30000 - 15000);
                // Quarters are exact in single precision at this size (row 4999 gives 1249.75), so
                // storing them as Float32 rounds nothing.
                OGR_F_SetFieldDouble(feature.get(), 6, k * 0.25);
                // A zero byte in the middle shows whether the length is honoured; a reader that
                // stops at the zero would lose the final "x".
                const QByteArray bytes = QByteArray::number(k).append('\0').append("x");
                OGR_F_SetFieldBinary(feature.get(), 7, bytes.size(), reinterpret_cast<const GByte *>(bytes.constData()));
            }
        }
        // A grid with 100 points to a line: row 250 lies at x 40, y 41.2. The window of the test
        // is laid over this grid.
        const double x = 20 + (k % 100) * 0.4, y = 40 + (k / 100) * 0.6;
        QByteArray wkt = "POINT (" + QByteArray::number(x, 'g', 17) + " " + QByteArray::number(y, 'g', 17) + ")";
        // The first match wins: row 221 divides by both 13 and 17 and becomes a polygon, as does
        // row 0.
        if (mixed && k % 13 == 0)
            wkt = QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %2))").arg(x).arg(y).arg(x + 0.3).arg(y + 0.3).toUtf8();
        else if (mixed && k % 17 == 0)
            wkt = QStringLiteral("MULTIPOLYGON (((%1 %2,%3 %2,%3 %4,%1 %2)))").arg(x).arg(y).arg(x + 0.2).arg(y + 0.2).toUtf8();
        else if (mixed && k % 19 == 0)
            wkt = QStringLiteral("LINESTRING (%1 %2,%3 %4)").arg(x).arg(y).arg(x + 1).arg(y + 1).toUtf8();
        // Rows 5, 16, 27 and so on are written without a geometry but keep their place and their
        // fields.
        if (k % 11 != 5)
            OGR_F_SetGeometry(feature.get(), nt::geometryFromWkt(wkt.constData()).get());
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
    EXPECT_EQ(OGR_L_CommitTransaction(layer), OGRERR_NONE);
    return path;
}

// Marks DBF records deleted, as other programs leave them: the first,
// every 1000th and runs about the middle, where the parts of a read meet.
// Answers how many.
int deleteRecords(const QString &shapefile, int rowCount)
{
    // Expects the finished table beside the shapefile, so makeLayer must have returned first. The
    // changes are flushed when the file object is destroyed at the end.
    QFile dbf(QFileInfo(shapefile).path() + QLatin1Char('/') + QFileInfo(shapefile).completeBaseName() +
              QStringLiteral(".dbf"));
    EXPECT_TRUE(dbf.open(QIODevice::ReadWrite));
    const QByteArray header = dbf.read(12);
    // Both sizes are little-endian 16-bit numbers; the cast to uchar keeps bytes above 127 from
    // turning negative.
    const int headerSize = uchar(header[8]) | uchar(header[9]) << 8;
    const int recordSize = uchar(header[10]) | uchar(header[11]) << 8;
    int deleted = 0;
    for (int k = 0; k < rowCount; ++k) {
        // For 140000 rows this marks 172 records: row 0, 140 rows ending in 999, 23 about row
        // 70000 and 9 about row 46666, less row 69999, which matches twice but is counted once.
        if (k == 0 || k % 1000 == 999 || std::abs(k - rowCount / 2) < 12 || std::abs(k - rowCount / 3) < 5) {
            // The first byte of a DBF record is its deletion mark. Overwriting it leaves the other
            // records where they are, so their numbers do not shift.
            dbf.seek(qint64(headerSize) + qint64(k) * recordSize);
            dbf.write("*", 1);
            ++deleted;
        }
    }
    return deleted;
}

// One data set and the way it is selected. Here flag matters only together with mixed, and window
// chooses a rectangle instead of the whole table.
struct Case
{
    const char *name;
    const char *driver;
    const char *file;
    bool mixed;
    bool flag;
    bool window;
    int rows = RowCount;
    bool deleted = false;
};

// File names must differ, because the cases share one scratch directory.
const Case cases[] = {
    {"GeoPackage, whole (its Arrow stream)", "GPKG", "rows.gpkg", true, false, false},
    {"GeoPackage with a boolean, whole", "GPKG", "rows-flag.gpkg", true, true, false},
    {"GeoPackage, window", "GPKG", "rows-window.gpkg", true, false, true},
    {"shapefile, whole", "ESRI Shapefile", "rows.shp", false, false, false},
    {"shapefile, window", "ESRI Shapefile", "rows-window.shp", false, false, true},
    {"shapefile, whole, read in parts", "ESRI Shapefile", "parts.shp", false, false, false, PartedRowCount},
    {"shapefile with deleted records, whole, read in parts", "ESRI Shapefile", "deleted.shp", false, false, false,
     PartedRowCount, true},
};

// Each case is read twice: first to collect ids and check their number and order, then side by
// side with a selection by those ids.
TEST(OgrHeldRows, EveryFeatureOfASelectionIsWhatItsOwnReadGives)
{
    registerOgrTypes();
    nt::shippedOrvexFactory();
    // Lives outside the loop because the data sources are handed its address.
    OgrDataProvider provider{QDir(shippedData)};
    const QDir dir(nt::newScratchDir());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeLayer(dir.filePath(QString::fromLatin1(c.file)), c.driver, c.mixed, c.flag, c.rows);
        const int deleted = c.deleted ? deleteRecords(path, c.rows) : 0;
        const auto source = std::make_shared<OgrDataSource>(std::make_shared<OgrFileDefinition>(path), &provider);
        const auto table =
            std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        ASSERT_TRUE(table);
        const QStringList names = table->tableSchema().names();
        const dp::CursorPtr cursor =
            c.window ? table->select(dp::QuerySelectInMbr(dp::GeoRect(QRectF(25, 41, 10, 20), table->coordSystem()), names))
                     : table->select(dp::QuerySelectAll(names));

        // Compared as they come, so that the cursor refills its feature; every
        // 97th is held on to and must stay as it was.
        QVector<dp::FeaturePtr> held;
        QList<dp::FeatureId> ids;
        std::vector<std::string> heldAsRead;
        while (cursor->moveNext()) {
            const dp::FeaturePtr feature = cursor->item();
            ids.append(feature->id());
            // Counted after the append, so the 97th, 194th and later features are kept; the others
            // are let go before the cursor moves on.
            if (ids.size() % 97 == 0) {
                held.append(feature);
                // The text is taken at reading time, giving a later change of the held feature
                // something to be compared with.
                heldAsRead.push_back(describe(feature->getAttribute(feature->count() - 1)) + describe(feature->id()));
            }
        }
        // Keeps an almost empty selection from passing. The window covers 25 grid columns and at
        // least 33 lines, some 825 rows, of which about one in eleven has no geometry. For a whole
        // read the bound leaves room for that eleventh: 4545 of 5000.
        ASSERT_GT(ids.size(), c.window ? 500 : c.rows - c.rows / 11 - 1);
        EXPECT_LT(ids.size(), c.rows + 1);
        // Every record not deleted, once, in the file's order.
        if (!c.window && std::string(c.driver) == "ESRI Shapefile") {
            // Sorting a copy and finding it unchanged proves ascending order; equal ids would then
            // be neighbours, which the next check rules out.
            QList<dp::FeatureId> sorted = ids;
            std::sort(sorted.begin(), sorted.end(), [](const QVariant &a, const QVariant &b) { return a.toLongLong() < b.toLongLong(); });
            EXPECT_EQ(sorted, ids);
            EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
            // With deleted records this is 140000 - 172 = 139828.
            EXPECT_EQ(ids.size(), c.rows - deleted);
        }
        // Checked after the cursor has run to its end, when any reuse of a held feature would have
        // altered it.
        for (int i = 0; i < held.size(); ++i)
            EXPECT_EQ(describe(held[i]->getAttribute(held[i]->count() - 1)) + describe(held[i]->id()), heldAsRead[size_t(i)]);

        // Ids in the table's order, every feature as the read by id gives it.
        const dp::CursorPtr again = c.window ? table->select(dp::QuerySelectInMbr(
                                                   dp::GeoRect(QRectF(25, 41, 10, 20), table->coordSystem()), names))
                                             : table->select(dp::QuerySelectAll(names));
        // Relies on the selection by id answering in the order of the given list, since both
        // cursors advance in step.
        const dp::CursorPtr byId = table->select(dp::QuerySelectById(ids, names));
        int compared = 0;
        while (again->moveNext()) {
            ASSERT_TRUE(byId->moveNext());
            expectSameFeature(*again->item(), *byId->item());
            ++compared;
        }
        // The selection by id must end together with the second read; one feature more means that
        // the second read came up short.
        EXPECT_FALSE(byId->moveNext());
        EXPECT_EQ(compared, ids.size());
    }
}

} // namespace
