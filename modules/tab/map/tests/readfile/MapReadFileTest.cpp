// The read access over real engine files: opening, the coordinate system of
// the header, walking with the spatial filter against GDAL's id lists, the
// fine filter, and the wrapper's checks and closed answers.

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapStoreGrid.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>

#include <cpl_error.h>
#include <ogr_api.h>

#include <gtest/gtest.h>


#include <stdexcept>

namespace norvia {
namespace {

// Opens fixture tables with MapReadFile and holds its answers against GDAL's rows or fixed values.
// A walk starts from id -1, feeds each returned id back in and ends at -1; the object it stops on
// is then read through getCurrGeometry(). Two filters shape a walk: a spatial window and a fine
// filter called with the object's geometry. The other tests ask files that failed to open, a
// moved-from file and the tree of blocks under the wrapper.
QString fixture(const QString &name) { return QStringLiteral(NORVIA_TEST_AREA_DIR "/../fixtures/") + name; }

class MapReadFileTest : public cs::testing::ShippedFactoryTest
{
};

// The same -1 serves as the start and as the end of the walk. Sorting drops the order in which the
// file yields objects but keeps repeats, so an object returned twice still makes the comparison
// fail.
std::vector<int> ourIds(map::MapReadFile &file)
{
    std::vector<int> ids;
    for (int id = file.getNextFeatureId(-1, 1); id != -1; id = file.getNextFeatureId(id, 1))
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A null window asks for the whole table. Rows without geometry are left out on GDAL's side, and
// the ids are sorted like those of ourIds() so that the two vectors can be compared directly.
std::vector<int> gdalIds(const QString &tab, const QRectF *window)
{
    std::vector<int> ids;
    const testing::GdalPeer gdal(tab);
    if (!gdal.dataset())
        return ids;
    for (const testing::GdalRow &row : window ? gdal.window(*window) : gdal.rows())
        if (row.hasGeometry())
            ids.push_back(int(row.fid));
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(MapReadFileTest, WalksWhatGdalReadsWithAndWithoutWindows)
{
    const struct
    {
        const char *name;
        std::vector<QRectF> windows;
    } cases[] = {
        {"shapes", {QRectF(-10, -10, 30, 30), QRectF(490, 490, 30, 30), QRectF(-400, -400, 200, 200), QRectF(800, 800, 5, 5)}},
        {"shapes_q3", {QRectF(-30, -30, 25, 25), QRectF(0, 0, 1, 1)}},
        {"latlong", {QRectF(35, 50, 10, 10), QRectF(-180, -90, 10, 10)}},
        {"big", {QRectF(15, 15, 10, 10), QRectF(45, 45, 10, 10), QRectF(0, 0, 130, 3)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tab = fixture(QString::fromLatin1(c.name) + ".tab");
        map::MapReadFile file(fixture(QString::fromLatin1(c.name) + ".map"));
        file.open();
        file.setFineFilterAny();
        EXPECT_EQ(ourIds(file), gdalIds(tab, nullptr));
        for (const QRectF &w : c.windows) {
            SCOPED_TRACE(w.x());
            // GDAL keeps what really meets the window: the R-tree and an exact fine filter.
            const auto window = std::make_shared<geometry::RectangleImpl>(file.coordSystem(), w);
            ASSERT_TRUE(file.setSpatialFilter(w));
            // The lambda keeps a reference to `window`, so its walk has to end within this turn of
            // the loop; the next turn installs a filter of its own before walking.
            file.resetFineFilter([&](const map::GeometryWithRender &g) { return geometry::Intersects(*g.geometry, *window); });
            EXPECT_EQ(ourIds(file), gdalIds(tab, &w));
        }
    }
}

TEST_F(MapReadFileTest, CoordSystemAndGeometriesOfTheHeader)
{
    map::MapReadFile latlong(fixture("latlong.map"));
    latlong.open();
    ASSERT_TRUE(latlong.coordSystem());
    EXPECT_TRUE(latlong.coordSystem()->isLatLong());
    EXPECT_EQ(latlong.recordCount(), 3);
    ASSERT_EQ(latlong.getNextFeatureId(-1), 1);
    const auto &point = latlong.getCurrGeometry();
    ASSERT_TRUE(point.geometry);
    EXPECT_EQ(point.geometry->coordSystem(), latlong.coordSystem());
    EXPECT_EQ(point.geometry->boundingRect().topLeft(), QPointF(37.6173, 55.7558));
    EXPECT_TRUE(latlong.getCurrStyle());
    EXPECT_TRUE(latlong.storeGrid());

    map::MapReadFile nonEarth(fixture("shapes.map"));
    nonEarth.open();
    ASSERT_TRUE(nonEarth.coordSystem());
    EXPECT_FALSE(nonEarth.coordSystem()->isLatLong());
    EXPECT_TRUE(nonEarth.coordSystem()->prjStr().contains(QLatin1String("NonEarth"), Qt::CaseInsensitive));
    const auto types = nonEarth.contentTypes();
    EXPECT_EQ(types, (std::vector<int>{3, 2, 1, 3, 0}));
}

// Every ring and line of a geometry of the plain kinds, with its own system.
void collectSystems(const geometry::Geometry &g, std::vector<cs::CoordSystemPtr> &systems)
{
    // The geometry's own system comes first, then those of its parts: a polygon with two holes
    // gives 4 entries (itself, the exterior ring, two interiors). A geometry that matches neither
    // cast gives one.
    systems.push_back(g.coordSystem());
    if (const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(&g)) {
        systems.push_back(polygon->constExteriorRing().coordSystem());
        for (int i = 0; i < polygon->interiorsCount(); ++i)
            systems.push_back(polygon->interiorAt(i).coordSystem());
    } else if (const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(&g)) {
        for (int i = 0; i < collection->count(); ++i)
            collectSystems(*collection->geometryAt(i), systems);
    }
}

// Every polygon, ring and line of every object is in the file's system, the
// rings and lines of big objects made on worker threads too ("big" holds a
// region of 1030 rings and a polyline of 130 sections, "parts" a region of
// 700 polygons and 350 holes). More parts than `fewest` in all.
TEST_F(MapReadFileTest, EveryPartOfAnObjectIsInTheFilesSystem)
{
    // The floors follow from the counts above: 1030 + 130 = 1160 for "big", and 700 * 2 + 350 =
    // 1750 for "parts", where a polygon counts once for itself and once for its exterior ring. The
    // entry of the whole object comes on top, so a strict comparison holds.
    const std::pair<const char *, std::size_t> files[] = {
        {"shapes", 1}, {"latlong", 1}, {"utm", 1}, {"big", 1160}, {"parts", 1750}};
    for (const auto &[name, fewest] : files) {
        SCOPED_TRACE(name);
        map::MapReadFile file(fixture(QString::fromLatin1(name) + ".map"));
        file.open();
        ASSERT_TRUE(file.coordSystem());
        std::size_t parts = 0;
        for (int id = file.getNextFeatureId(-1, 1); id != -1; id = file.getNextFeatureId(id, 1)) {
            const auto &geometry = file.getCurrGeometry().geometry;
            if (!geometry)
                continue;
            std::vector<cs::CoordSystemPtr> systems;
            collectSystems(*geometry, systems);
            parts += systems.size();
            for (std::size_t i = 0; i < systems.size(); ++i)
                EXPECT_EQ(systems[i], file.coordSystem()) << "object " << id << ", part " << i;
        }
        // Without this count the test would pass on a walk that yields nothing or on geometries
        // that lost their parts.
        EXPECT_GT(parts, fewest);
    }
}

TEST_F(MapReadFileTest, FineFilterSteppingAndFailures)
{
    map::MapReadFile file(fixture("shapes.map"));
    file.open();
    file.resetFineFilter([](const map::GeometryWithRender &) { return false; });
    // A step of 0 gives back the id it was given even though the filter refuses every object,
    // while a step of 1 finds no match and runs to the end.
    EXPECT_EQ(file.getNextFeatureId(5, 0), 5);
    EXPECT_EQ(file.getNextFeatureId(-1, 1), -1);

    // Steps count matching objects only.
    file.resetFineFilter([](const map::GeometryWithRender &g) { return bool(dynamic_cast<const geometry::PointImpl *>(g.geometry.get())); });
    // Both walks start from the beginning: a step of 3 lands on the third point and passes the
    // other kinds without counting them. Its id is expected to be larger than the first point's.
    const int first = file.getNextFeatureId(-1, 1);
    const int third = file.getNextFeatureId(-1, 3);
    EXPECT_GT(third, first);
    EXPECT_TRUE(dynamic_cast<const geometry::PointImpl *>(file.getCurrGeometry().geometry.get()));
}

TEST_F(MapReadFileTest, ThrowingFilterRecordsErrorOnCurrentObject)
{
    map::MapReadFile file(fixture("shapes.map"));
    file.open();
    int calls = 0;
    file.resetFineFilter([&calls](const map::GeometryWithRender &) -> bool {
        if (++calls == 1)
            throw std::runtime_error("filter broke");
        return true;
    });
    // The first object is passed over; the second matches.
    const int id = file.getNextFeatureId(-1, 1);
    EXPECT_NE(id, -1);
    EXPECT_EQ(calls, 2);
    // A filter that always throws lets nothing through; the last object read keeps the error.
    file.resetFineFilter([](const map::GeometryWithRender &) -> bool { throw std::runtime_error("filter broke"); });
    EXPECT_EQ(file.getNextFeatureId(-1, 1), -1);
    EXPECT_EQ(file.getCurrGeometry().message, QStringLiteral("filter broke"));
    EXPECT_EQ(file.getCurrGeometry().code, -1);
}

TEST_F(MapReadFileTest, SuffixExistenceAndClosedAnswers)
{
    // Nothing has to exist at these paths: the check looks at the suffix alone and takes all three
    // spellings.
    for (const char *suffix : {"MAP", "Map", "map"}) {
        map::MapReadFile file(QStringLiteral("/nowhere/a.") + suffix);
        EXPECT_NO_THROW(file.checkIsMapFile());
    }
    map::MapReadFile tab(QStringLiteral("/nowhere/a.tab"));
    try {
        tab.checkIsMapFile();
        ADD_FAILURE();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Расширение файла должно быть 'map' (обнаружено 'tab')");
    }
    map::MapReadFile missing(QStringLiteral("/nowhere/a.map"));
    // A failed open leaves an object that can still be asked. The closed answers differ by method:
    // -1 for counts, sizes and ids, but 127 for the current type and 800 for the version.
    EXPECT_THROW(missing.open(), std::logic_error);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.recordCount(), -1);
    EXPECT_EQ(missing.blockCount(), -1);
    EXPECT_EQ(missing.blockSize(), -1);
    EXPECT_EQ(missing.currFeatureId(), -1);
    EXPECT_EQ(missing.access().currType(), 127);
    EXPECT_EQ(missing.mapVersion(), 800);
    EXPECT_EQ(missing.getNextFeatureId(-1, 1), -1);
    EXPECT_EQ(missing.readCurrGeometry().code, -1);

    map::MapReadFile moved(fixture("shapes.map"));
    moved.open();
    // The open file passes to `target`. `moved` is asked afterwards on purpose: it must answer as
    // a closed file, without a coordinate system.
    map::MapReadFile target(std::move(moved));
    EXPECT_TRUE(target.isOpen());
    EXPECT_FALSE(moved.isOpen());
    EXPECT_FALSE(moved.coordSystem());
}

// Opens with the mode it is given, to see the message.
class ModeMapFile : public map::MapFile
{
public:
    using map::MapFile::MapFile;
    // Hands the chosen mode straight to open_impl(). The missing file then shows up as a
    // runtime_error, not as the logic_error of checkExists().
    void open() override { open_impl(mode); }
    QIODevice::OpenMode mode = QIODevice::NotOpen;
};

TEST(MapFileChecks, OpenFailureNamesPathAndMode)
{
    ModeMapFile missing(QStringLiteral("/nowhere/a.map"));
    try {
        missing.checkExists();
        ADD_FAILURE();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Файл '/nowhere/a.map' отсутствует");
    }
    for (const auto &[mode, text] : {std::pair{QIODevice::OpenMode(QIODevice::NotOpen), "'x'"},
                                     std::pair{QIODevice::OpenMode(QIODevice::ReadOnly), "'rb'"}}) {
        missing.mode = mode;
        try {
            missing.open();
            ADD_FAILURE();
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(std::string("в режиме ") + text), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/nowhere/a.map"), std::string::npos);
        }
    }
}

TEST_F(MapReadFileTest, FilterKeptWhenTheWindowIsUnknownAndErasingNothing)
{
    map::MapReadFile file(fixture("shapes.map"));
    file.open();
    ASSERT_TRUE(file.setSpatialFilter(QRectF(0, 0, 10, 10)));
    const QRectF before = file.spatialFilter();
    EXPECT_NEAR(before.width(), 10, 1e-3);
    EXPECT_FALSE(file.setSpatialFilter(dp::GeoRect::unknown()));
    EXPECT_EQ(file.spatialFilter(), before);
    EXPECT_TRUE(file.clearSpatialFilter());
    // Clearing widens the filter to the file's whole bounds; normalized() removes a negative width
    // or height before the comparison.
    EXPECT_EQ(file.spatialFilter().normalized(), file.rect());

    // GDAL's last error is sticky: without the reset, an earlier failure would be taken for one of
    // the two erases. Ids 0 and 100000 name no object here, so both calls must pass silently and
    // leave all 17 records.
    CPLErrorReset();
    file.access().eraseGeometry(0);
    file.access().eraseGeometry(100000);
    EXPECT_EQ(CPLGetLastErrorNo(), 0);
    EXPECT_EQ(file.recordCount(), 17);
}

TEST(MapFileChecks, BlockWalk)
{
    // A plain TEST has no fixture class to install the shipped factory, so it is set by hand
    // before the file is opened.
    cs::OrvexFactory::setDefaultOrvexFactory(cs::testing::shippedFactory());
    map::MapReadFile file(fixture("shapes.map"));
    file.open();
    const auto root = file.rootEntry();
    ASSERT_GT(root.address, 0);
    const auto children = file.childEntries(root.address);
    EXPECT_TRUE(children.kind == 1 || children.kind == 2);
    EXPECT_FALSE(children.entries.empty());
    for (auto kind : {mimap::HeaderBlockType, mimap::CoordBlockType, mimap::ToolBlockType, mimap::GarbageBlockType})
        EXPECT_EQ(file.nextBlock(root.address + 1, kind), -1);
    // The header lies at address 0, so 0 is a valid block address and -1 means that there is none.
    // The root and the tool block must lie further on, hence their checks for more than 0.
    EXPECT_EQ(file.firstBlock(mimap::HeaderBlockType), 0);
    EXPECT_EQ(file.blockType(root.address), children.kind);
    const int tools = file.firstBlock(mimap::ToolBlockType);
    ASSERT_GT(tools, 0);
    EXPECT_EQ(file.blockType(tools), 5);
    EXPECT_EQ(file.childEntries(tools).kind, 255);
    EXPECT_TRUE(file.childEntries(tools).entries.empty());
}

} // namespace
} // namespace norvia
