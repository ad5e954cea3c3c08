/*
 * Opens generated rasters and height matrices through the kit and compares heights, borders,
 * conversions, sheets and error codes with the fixture's cell values or with GDAL and PROJ asked
 * directly. fixture() writes the file, MapFile holds it open for a test, and projPoint() gives the
 * independent coordinates. Plane arguments go northing first in the kit and easting first in PROJ,
 * so the two orders alternate in the checks. Failures leave their code in the calling thread, and
 * it is read straight after the call.
 */
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <norvia/handles/Handles.h>

#include <QDir>
#include <QFile>
#include <QPointF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace norvia;
using norvia::testing::kit::Grid;
namespace kit = norvia::testing::kit;

namespace {

// Radians in one degree. The kit answers in radians and PROJ in degrees, so the kit's angles are
// divided by this.
constexpr double Degree = 0.017453292519943295;

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// Cyrillic folder and names: the library must decode local 8-bit paths.
QString fixture(const QString &name, bool heights, const Grid &grid = {})
{
    const QString dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(kit::writeRmf(path, grid, heights)) << path.toStdString();
    return path;
}

// PROJ's own answer: a point of one system in another (x = longitude for
// geographic); with no target, the first system's own geodetic system.
QPointF projPoint(const QByteArray &from, const char *to, double x, double y)
{
    // Declared first so that it is destroyed last, after the PROJ objects made in it.
    handles::ProjContext context(proj_context_create());
    handles::ProjObject source(proj_create(context.get(), from.constData()));
    handles::ProjObject target(to ? proj_create(context.get(), to) : proj_crs_get_geodetic_crs(context.get(), source.get()));
    handles::ProjObject raw(proj_create_crs_to_crs_from_pj(context.get(), source.get(), target.get(), nullptr, nullptr));
    // Puts easting or longitude first on both sides, whatever axis order the systems define, so x
    // and y keep their meaning.
    handles::ProjObject op(proj_normalize_for_visualization(context.get(), raw.get()));
    PJ_COORD c = proj_coord(x, y, 0, 0);
    c = proj_trans(op.get(), PJ_FWD, c);
    return {c.xy.x, c.xy.y};
}

// The system GDAL reads from a file, as WKT (what gdalinfo and cs2cs would use).
QByteArray gdalSystem(const QString &path)
{
    handles::GdalDataset dataset(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    char *wkt = nullptr;
    OSRExportToWkt(GDALGetSpatialRef(dataset.get()), &wkt);
    // Takes over the text GDAL allocated and frees it on return, after the result has been copied
    // from it. The dataset has to stay open during the export because it owns the spatial
    // reference.
    handles::CplText owned(wkt);
    return QByteArray(wkt);
}

// Closes the map at the end of the scope, also when a check stops the test early. It must not be
// copied, or both copies would close the same handle. A failed open leaves `handle` at 0.
struct MapFile
{
    explicit MapFile(const QString &path, std::int64_t mode = KIT_ACCESS_READ) : handle(mapOpenData(local(path), mode)) {}
    ~MapFile() { mapCloseMap(handle); }
    HMAP handle;
};

} // namespace

TEST(KitRasterMaps, HeightMatrixAnswersAsGdalWroteIt)
{
    const Grid grid;
    const QString path = fixture(QStringLiteral("рельеф.mtw"), true, grid);
    EXPECT_EQ(mapCheckFile(local(path)), KIT_FILE_MTW);
    MapFile map(path);
    ASSERT_NE(map.handle, 0) << mapGetAccessError();
    EXPECT_EQ(QFile::decodeName(mapGetMainName(map.handle)), path);

    // Cell centres, points just inside the edges, and points off the matrix.
    struct Case
    {
        double easting, northing;
        double expected;
    };
    // `n0` is the northern edge and rows count southwards, so 3.5 cells east and 2.5 south is the
    // centre of column 3, row 2. The 8 and 6 in the cases are the default grid's columns and rows
    // and have to follow it.
    const double e0 = grid.west, n0 = grid.north, c = grid.cell;
    const Case cases[] = {
        {e0 + 0.5 * c, n0 - 0.5 * c, kit::cellValue(0, 0)},
        {e0 + 3.5 * c, n0 - 2.5 * c, kit::cellValue(3, 2)},
        {e0 + 8 * c - 0.01, n0 - 6 * c + 0.01, kit::cellValue(7, 5)},
        {e0 + 0.01, n0 - 0.01, kit::cellValue(0, 0)},
        {e0 - 1, n0 - 50, KIT_NO_HEIGHT},
        {e0 + 50, n0 + 1, KIT_NO_HEIGHT},
        {e0 + 8 * c + 1, n0 - 50, KIT_NO_HEIGHT},
        {e0 + 50, n0 - 6 * c - 1, KIT_NO_HEIGHT},
    };
    for (const Case &k : cases)
        EXPECT_DOUBLE_EQ(mapGetHeightValue(map.handle, k.northing, k.easting), k.expected)
            << k.easting << " " << k.northing;

    DFRAME frame{};
    ASSERT_TRUE(mapGetTotalBorder(map.handle, &frame, 3));
    // X is the northing here, so X1 is the southern edge: the north less the height of all rows.
    // Y1 and Y2 are west and east.
    EXPECT_DOUBLE_EQ(frame.X1, n0 - grid.rows * c);
    EXPECT_DOUBLE_EQ(frame.X2, n0);
    EXPECT_DOUBLE_EQ(frame.Y1, e0);
    EXPECT_DOUBLE_EQ(frame.Y2, e0 + grid.columns * c);
}

TEST(KitRasterMaps, PlaneToGeodeticAndDocumentProjectionFollowProj)
{
    const Grid grid;
    const QString path = fixture(QStringLiteral("рельеф.mtw"), true, grid);
    const QByteArray own = gdalSystem(path);
    MapFile map(path);
    ASSERT_NE(map.handle, 0);
    ASSERT_TRUE(mapIsGeoSupported(map.handle));

    // 250 m east and 350 m south of the corner lies in column 2, row 3, the cell whose height is
    // expected again after reprojection.
    const double easting = grid.west + 250, northing = grid.north - 350;
    // Converted in place: northing and easting go in, latitude and longitude come out.
    double b = northing, l = easting;
    ASSERT_TRUE(mapPlaneToGeo(map.handle, &b, &l));
    const QPointF geo = projPoint(own, nullptr, easting, northing);
    EXPECT_NEAR(l / Degree, geo.x(), 1e-9);
    EXPECT_NEAR(b / Degree, geo.y(), 1e-9);

    // In World Mercator the same cell keeps its height, and planes go back to the same place.
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    ASSERT_TRUE(mapGetParametersForEPSG(3395, &reg, &datum, &ellipsoid));
    // From here on the map takes and reports plane coordinates in World Mercator, while its cells
    // stay as they were.
    ASSERT_TRUE(mapSetDocProjection(map.handle, &reg, &datum, &ellipsoid));
    const QPointF mercator = projPoint(own, "EPSG:3395", easting, northing);
    EXPECT_DOUBLE_EQ(mapGetHeightValue(map.handle, mercator.y(), mercator.x()), kit::cellValue(2, 3));
    b = mercator.y();
    l = mercator.x();
    ASSERT_TRUE(mapPlaneToGeo(map.handle, &b, &l));
    EXPECT_NEAR(l / Degree, geo.x(), 1e-8);
    EXPECT_NEAR(b / Degree, geo.y(), 1e-8);
    DFRAME frame{};
    ASSERT_TRUE(mapGetTotalBorder(map.handle, &frame, 3));
    // The top edge need not stay level once projected, so the higher of its two corners is taken.
    // The 1 m tolerance below leaves room for a bend between them.
    const double top = std::max(projPoint(own, "EPSG:3395", grid.west, grid.north).y(),
                                projPoint(own, "EPSG:3395", grid.west + grid.columns * grid.cell, grid.north).y());
    EXPECT_NEAR(frame.X2, top, 1.0);

    // Clearing brings back the file's own system, so the border is again exactly the grid's.
    ASSERT_TRUE(mapClearDocProjection(map.handle));
    ASSERT_TRUE(mapGetTotalBorder(map.handle, &frame, 3));
    EXPECT_DOUBLE_EQ(frame.X2, grid.north);
}

TEST(KitRasterMaps, RasterMapHasNoHeightsAndOneSheet)
{
    const QString path = fixture(QStringLiteral("снимок.rsw"), false);
    EXPECT_EQ(mapCheckFile(local(path)), KIT_FILE_RSW);
    MapFile map(path);
    ASSERT_NE(map.handle, 0) << mapGetAccessError();
    // The point is inside the raster, so the missing height is due to the kind of map and not to
    // the position.
    EXPECT_EQ(mapGetHeightValue(map.handle, Grid{}.north - 50, Grid{}.west + 50), KIT_NO_HEIGHT);
    EXPECT_EQ(mapGetLayerCount(map.handle), 0);
    ASSERT_EQ(mapGetListCount(map.handle), 1);
    char16_t name[64];
    // Sheets count from 1, and the name is the file's name without its extension.
    ASSERT_TRUE(mapGetListNameUn(map.handle, 1, name, 64));
    EXPECT_EQ(QString::fromUtf16(name), QStringLiteral("снимок"));
    // Room for three letters and the closing zero, so the name is cut to "сни" and the call still
    // succeeds.
    char16_t small[4];
    ASSERT_TRUE(mapGetSheetNameUn(map.handle, 1, small, 4));
    EXPECT_EQ(QString::fromUtf16(small), QStringLiteral("сни"));
}

// Contexts hold copies of the view filter: reading one does not tie it to the map, and changing it
// has no effect on the map until it is written back.
TEST(KitRasterMaps, ViewFilterIsCopiedInAndOutOfContexts)
{
    MapFile map(fixture(QStringLiteral("снимок.rsw"), false));
    ASSERT_NE(map.handle, 0);
    const HSELECT context = mapCreateMapSelectContext(map.handle);
    ASSERT_NE(context, 0);
    ASSERT_TRUE(mapGetViewSelect(map.handle, context));
    EXPECT_TRUE(mapCheckList(context, 1));
    // With -1 as the sheet number, sheet 1 is switched off as well, as the check after writing
    // back shows.
    ASSERT_TRUE(mapSelectList(context, -1, 0));
    ASSERT_TRUE(mapSelectLocal(context, 3, 0));
    // The map's own filter changes only when the copy is written back.
    const HSELECT view = mapCreateMapSelectContext(map.handle);
    mapGetViewSelect(map.handle, view);
    EXPECT_TRUE(mapCheckList(view, 1));
    ASSERT_TRUE(mapSetViewSelect(map.handle, context));
    mapGetViewSelect(map.handle, view);
    EXPECT_FALSE(mapCheckList(view, 1));
    EXPECT_FALSE(mapCheckLocal(view, 3));
    // Only local 3 was switched off, so the others stay visible.
    EXPECT_TRUE(mapCheckLocal(view, 2));
    // Reading the filter does not count as a write.
    EXPECT_EQ(mapGetViewSelectWrites(map.handle), 1);
    mapDeleteSelectContext(view);
    mapDeleteSelectContext(context);
    // A deleted context answers false.
    EXPECT_FALSE(mapCheckList(context, 1));
}

TEST(KitRasterMaps, FailuresLeaveTheirCodePerThread)
{
    const QString missing = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("нет.rsw"));
    EXPECT_EQ(mapOpenData(local(missing), KIT_ACCESS_READ), 0);
    EXPECT_EQ(mapGetAccessError(), KIT_NOT_FOUND);
    // The requested access is remembered although the open failed.
    EXPECT_EQ(mapGetLastOpenAccess(), KIT_ACCESS_READ);

    // Starts at -1, so the 0 found below must have come from the thread.
    int other = -1;
    std::thread([&] {
        // Read before the thread makes any other kit call: the failure in the main thread must not
        // show here.
        other = mapGetAccessError();
        QFile text(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("a.map")));
        // Plain text under a map's extension, so opening it fails and leaves a code in this thread
        // alone.
        text.open(QIODevice::WriteOnly);
        text.write("text");
        text.close();
        mapOpenData(local(text.fileName()), KIT_ACCESS_WRITE);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(mapGetAccessError(), KIT_NOT_FOUND);

    // A projection the library cannot place is refused and the map keeps its own.
    MapFile map(fixture(QStringLiteral("снимок.rsw"), false));
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    ASSERT_TRUE(mapGetDocProjection(map.handle, &reg, &datum, &ellipsoid));
    // Only the projection number is spoilt, so the refusal can be pinned on it.
    MAPREGISTEREX bad = reg;
    bad.MapProjection = 999;
    EXPECT_FALSE(mapSetDocProjection(map.handle, &bad, &datum, &ellipsoid));
    EXPECT_EQ(mapGetAccessError(), KIT_PROJECTION_TYPE);
    // A fresh structure, so the projection number compared has to come from the map itself.
    MAPREGISTEREX after{};
    mapGetDocProjection(map.handle, &after, &datum, &ellipsoid);
    EXPECT_EQ(after.MapProjection, reg.MapProjection);
}

// A project lists its maps one to a line after the heading, and the first one named is the map
// that opens. The first case has a blank line, which is skipped, and a second map this test never
// writes, which does no harm. An empty list and a missing first map each give their own code.
TEST(KitRasterMaps, ProjectOpensAsItsFirstMap)
{
    const QString heights = fixture(QStringLiteral("рельеф.mtw"), true);
    // The project names its maps without a folder, so it has to lie beside them.
    const QDir dir = QFileInfo(heights).absoluteDir();
    const struct
    {
        const char *name;
        QByteArray text;
        int error;
    } cases[] = {
        {"проект.mpt", "MPT\n\nрельеф.mtw\nснимок.rsw\n", 0},
        {"пустой.mpt", "MPT\n", KIT_STRUCTURE},
        {"потерянный.mpt", "MPT\nнет.rsw\n", KIT_NOT_FOUND},
    };
    for (const auto &c : cases) {
        QFile project(dir.filePath(QString::fromUtf8(c.name)));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write(c.text);
        project.close();
        MapFile map(project.fileName());
        // Checked for the good project too, where the open must leave 0, and before any other kit
        // call can change it.
        EXPECT_EQ(mapGetAccessError(), c.error) << c.name;
        if (c.error)
            continue;
        ASSERT_NE(map.handle, 0);
        // The main name is that of the map, not of the project file.
        EXPECT_EQ(QFile::decodeName(mapGetMainName(map.handle)), heights);
        EXPECT_EQ(mapGetHeightValue(map.handle, Grid{}.north - 50, Grid{}.west + 50), kit::cellValue(0, 0));
    }
}
