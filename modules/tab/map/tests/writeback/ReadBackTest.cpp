// What we write, our reader reads back: every kind on grid-snapped
// coordinates, the records of collections, and closing a writer through
// its base class.

#include "../common/StyledWriteTest.h"

#include <norvia/Logger.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>


#include <functional>

namespace norvia {
namespace {

using geometry::Geometry;
using testing::StyledGeometry;

// Each test writes geometry to a scratch .map file, opens that file with a new MapReadFile and
// compares what comes back with what went in. The free functions below build the inputs;
// sameGeometry() judges whole geometries, while recordOf() exposes a collection's fields as
// stored. Reading depends on position: a seek, or a step to the next id, selects the object that
// readCurrGeometry() then returns. The coordinate system comes from the base fixture.
class ReadBackTest : public testing::StyledWriteTest
{
};

// Takes the points as given and closes nothing: polygon callers repeat the first point at the end,
// line callers do not.
QPolygonF ring(std::initializer_list<QPointF> points) { return QPolygonF(QVector<QPointF>(points)); }

// An 80 by 60 rectangle with its corner at (x, y) and a triangular hole inside it. In a collection
// record the hole counts as a section of its own, so one such polygon gives two region sections.
std::shared_ptr<geometry::PolygonImpl> polygonWithHole(cs::CoordSystemPtr cs, double x, double y)
{
    auto p = std::make_shared<geometry::PolygonImpl>(
        cs, ring({{x, y}, {x + 80, y}, {x + 80, y + 60}, {x, y + 60}, {x, y}}));
    p->addInterior(ring({{x + 10, y + 10}, {x + 20, y + 10}, {x + 20, y + 20}, {x + 10, y + 10}}));
    return p;
}

// Pen and brush for the area cases; the line cases reuse its pen through peripheryStyle().
std::shared_ptr<TorvelPolygonStyle> areaStyle()
{
    return testing::areaStyle(testing::penDef(3, 5, 0x123456), testing::brushDef(4, 0xAA5500, 0x00FF00));
}

// A picture symbol whose every field survives the file (an unset colour reads back as black).
std::shared_ptr<PictureSymbolStyle> pictureSymbol()
{
    auto picture = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 24),
                                                        QStringLiteral("PIN1.BMP"));
    picture->setColor(QColor(0x33, 0x66, 0x99));
    picture->setApplyColor(true);
    picture->setShowBackGround(true);
    return picture;
}

std::shared_ptr<FontSymbolStyle> fontSymbol()
{
    // As the point style of a collection, this symbol must be stored with symbolKind 1, which
    // CollectionRecordsHoldOnlyTheirParts checks.
    return std::make_shared<FontSymbolStyle>(testing::symbolDef(66, 18, 0xFF0000), QStringLiteral("Norvia MI MapSymbols"));
}

// Kinds with their own equality compare by it; the others as GEOS shapes.
bool sameGeometry(const Geometry &a, const Geometry &b)
{
    // Everything below relies on this check: the casts of b to a's type throw, or give a null
    // pointer that is then dereferenced, if the kinds differ.
    if (a.class_id() != b.class_id())
        return false;
    // Tested ahead of the plain rectangle and without returning true: matching radii only let the
    // comparison go on to the checks below, which decide about the rest of the shape.
    if (auto round = dynamic_cast<const geometry::RoundRectangleImpl *>(&a)) {
        auto &other = dynamic_cast<const geometry::RoundRectangleImpl &>(b);
        if (round->xRadius() != other.xRadius() || round->yRadius() != other.yRadius())
            return false;
    }
    if (auto r = dynamic_cast<const geometry::RectangleImpl *>(&a))
        return r->isEqual(dynamic_cast<const geometry::RectangleImpl &>(b));
    if (auto e = dynamic_cast<const geometry::EllipseImpl *>(&a))
        return e->isEqual(dynamic_cast<const geometry::EllipseImpl &>(b));
    if (auto arc = dynamic_cast<const geometry::ArcImpl *>(&a))
        return arc->isEqual(dynamic_cast<const geometry::ArcImpl &>(b));
    // Parts are compared in order and recursively, so the same parts in another order do not
    // match. Comparing counts first keeps the index within both collections; two empty collections
    // are equal.
    if (auto c = dynamic_cast<const geometry::MultiGeometryImpl *>(&a)) {
        auto d = dynamic_cast<const geometry::MultiGeometryImpl *>(&b);
        if (c->count() != d->count())
            return false;
        for (int i = 0; i < c->count(); ++i)
            if (!sameGeometry(*c->geometryAt(i), *d->geometryAt(i)))
                return false;
        return true;
    }
    return a.isGeometryEqual(b);
}

// Fifteen objects go into one file for each of the four combinations of version and compression,
// and each is then fetched by id. Sharing a file also shows that neighbouring records of different
// kinds do not disturb each other.
TEST_F(ReadBackTest, EveryKindReadsBackExactly)
{
    auto cs = system;
    auto text = std::make_shared<geometry::TextImpl>(cs);
    text->setText(QStringLiteral("Подпись"));
    text->defineByMBR(QRectF(600, 600, 120, 20), 0, 20);
    text->setLineEndPoint(QPointF(700, 650));
    auto multiLine = std::make_shared<geometry::MultiLineStringImpl>(cs);
    multiLine->addLineString(ring({{10, 300}, {20, 310}, {30, 300}}));
    multiLine->addLineString(ring({{40, 300}, {50, 320}}));
    auto multiPolygon = std::make_shared<geometry::MultiPolygonImpl>(cs);
    // The collection takes ownership through unique_ptr, so the shared polygon is copied into a
    // new one.
    multiPolygon->addPolygon(std::make_unique<geometry::PolygonImpl>(*polygonWithHole(cs, 100, 400)));
    multiPolygon->addPolygon(std::make_unique<geometry::PolygonImpl>(cs, ring({{300, 400}, {340, 400}, {320, 440}, {300, 400}})));
    auto multiPoint = std::make_shared<geometry::MultiPointImpl>(cs);
    for (int i = 0; i < 5; ++i)
        multiPoint->addPoint(QPointF(800 + 10 * i, 800 - 5 * i));
    auto collection = std::make_shared<geometry::MultiGeometryImpl>(cs);
    collection->addGeometry(std::make_unique<geometry::PolygonImpl>(*polygonWithHole(cs, 900, 100)));
    collection->addGeometry(std::make_unique<geometry::LineStringImpl>(cs, ring({{900, 300}, {950, 320}, {990, 300}})));
    // Fractional coordinates show that more than whole units survives the integer grid.
    collection->addGeometry(std::make_unique<geometry::PointImpl>(cs, 905.5, 410.25));
    collection->addGeometry(std::make_unique<geometry::PointImpl>(cs, 915, 420));

    // The styles are set by the name of the part they apply to: area, line and point parts each
    // get their own.
    auto collectionStyle = std::make_shared<TorvelCollectionStyle>();
    collectionStyle->setStyle(QStringLiteral("Polygonal"), areaStyle());
    collectionStyle->setStyle(QStringLiteral("Linear"), areaStyle()->peripheryStyle());
    collectionStyle->setStyle(QStringLiteral("Point"), fontSymbol());

    const mimap::TABSymbolDef old = testing::symbolDef(35, 12, 0x0000FF);
    // The order matters: an object's place in this array, counted from 1, is the id it is read
    // back by. A null style means that only the geometry is compared.
    const struct
    {
        const char *kind;
        StyledGeometry object;
    } cases[] = {
        {"font symbol", {std::make_shared<geometry::PointImpl>(cs, 10.5, 20.25), fontSymbol()}},
        {"3.0 symbol", {std::make_shared<geometry::PointImpl>(cs, 30, 40), std::make_shared<Torvel3SymbolStyle>(old)}},
        {"picture symbol", {std::make_shared<geometry::PointImpl>(cs, 50, 60), pictureSymbol()}},
        {"line", {std::make_shared<geometry::LineImpl>(cs, QLineF(100, 100, 150, 120)), areaStyle()->peripheryStyle()}},
        {"polyline", {std::make_shared<geometry::LineStringImpl>(cs, ring({{0, 200}, {10, 220}, {30, 205}})), nullptr}},
        {"multi-polyline", {multiLine, nullptr}},
        {"region with a hole", {polygonWithHole(cs, 100, 200), areaStyle()}},
        {"multi-region", {multiPolygon, areaStyle()}},
        {"rectangle", {std::make_shared<geometry::RectangleImpl>(cs, QRectF(400, 100, 50, 30)), areaStyle()}},
        {"rounded rectangle",
         {std::make_shared<geometry::RoundRectangleImpl>(cs, QRectF(400, 200, 60, 40), 10, 5), areaStyle()}},
        {"ellipse", {std::make_shared<geometry::EllipseImpl>(cs, QRectF(400, 300, 80, 40)), areaStyle()}},
        {"arc", {std::make_shared<geometry::ArcImpl>(cs, QRectF(500, 100, 100, 60), 30, 250), nullptr}},
        {"text", {text, nullptr}},
        {"multipoint", {multiPoint, fontSymbol()}},
        {"collection", {collection, collectionStyle}},
    };
    std::vector<StyledGeometry> objects;
    // Keeps the order of the cases, which the id counter in the reading loop depends on.
    for (const auto &c : cases)
        objects.push_back(c.object);
    // Version 800 stores sections and collections in their wider layout.
    for (const int lowestVersion : {300, 800}) {
        for (const bool compression : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "version " << lowestVersion << ", compression " << compression);
            const QString map = testing::newScratchDir() + "/kinds.map";
            testing::writeObjects(map, cs, objects, lowestVersion, compression);
            map::MapReadFile file(map);
            file.open();
            int id = 0;
            for (const auto &c : cases) {
                SCOPED_TRACE(c.kind);
                // Advanced before any check, so the first case is id 1 and the last, the
                // collection, is id 15.
                ++id;
                // A missing object or geometry ends the whole test, since nothing after it could
                // be compared; a mere mismatch is recorded and the loop goes on.
                ASSERT_TRUE(file.seek(id));
                const map::GeometryWithRender read = file.readCurrGeometry();
                ASSERT_TRUE(read.geometry);
                EXPECT_TRUE(sameGeometry(*c.object.geometry, *read.geometry))
                    << read.geometry->class_id().toStdString();
                // Collection styles are left out here; the next test checks their pens, brushes
                // and symbols in the record instead. The style read may be null, which the failure
                // message allows for.
                if (c.object.style && !std::dynamic_pointer_cast<TorvelCollectionStyle>(c.object.style)) {
                    EXPECT_TRUE(c.object.style->isEqual(read.style.get()))
                        << (read.style ? read.style->class_id().toStdString() : "no style");
                }
            }
        }
    }
}

// The record of object `id`, read as the file stores it.
template <class Record>
std::unique_ptr<Record> recordOf(map::MapReadFile &file, int id)
{
    // The seek has to come first: the block, the address and the header type used below all
    // describe the engine's current object.
    if (!file.seek(id))
        return nullptr;
    mimap::SpatialFile &engine = *file.access().file;
    auto header = file.access().makeCurrentObjectHeaderInfo();
    mimap::ObjectBlock *block = engine.curObjBlock();
    // Bytes taken by the type and the id at the start of a record. The header object is already
    // made for the type, so reading starts behind them: a record at 1024 is read from 1029.
    const int typeAndId = 5;
    // The engine calls answer 0 on success. The order matters: the pointers are tested before use,
    // and the block is positioned before readObj() reads from it.
    if (!header || !block || block->gotoByteInFile(engine.curObjAddress() + typeAndId) != 0
        || header->readObj(*block) != 0)
        return nullptr;
    return std::unique_ptr<Record>(dynamic_cast<Record *>(header.release()));
}

TEST_F(ReadBackTest, CollectionRecordsHoldOnlyTheirParts)
{
    auto cs = system;
    auto onePoint = std::make_shared<geometry::MultiGeometryImpl>(cs);
    onePoint->addGeometry(std::make_unique<geometry::PointImpl>(cs, 10, 10));
    auto ellipse = std::make_shared<geometry::MultiGeometryImpl>(cs);
    const auto shape = std::make_unique<geometry::EllipseImpl>(cs, QRectF(100, 100, 80, 40));
    // A clone goes in because the original is needed at the end, to work out how many points its
    // approximation has.
    ellipse->addGeometry(shape->clone());
    auto all = std::make_shared<geometry::MultiGeometryImpl>(cs);
    // Two region sections, outer ring and hole, which is why the cases with all three parts expect
    // 2 regions from one polygon.
    all->addGeometry(std::make_unique<geometry::PolygonImpl>(*polygonWithHole(cs, 200, 200)));
    all->addGeometry(std::make_unique<geometry::LineStringImpl>(cs, ring({{200, 300}, {250, 320}})));
    all->addGeometry(std::make_unique<geometry::PointImpl>(cs, 205, 205));
    auto styled = std::make_shared<TorvelCollectionStyle>();
    styled->setStyle(QStringLiteral("Polygonal"), areaStyle());
    styled->setStyle(QStringLiteral("Linear"), areaStyle()->peripheryStyle());
    styled->setStyle(QStringLiteral("Point"), fontSymbol());

    const struct
    {
        const char *name;
        StyledGeometry object;
        std::shared_ptr<Geometry> readBack; // none: the ellipse, approximated
        int lowestVersion;
        int code; // uncompressed
        int regions, lines, points;
        // Whether the parts present must refer to stored pens, brushes and symbols.
        bool tools;
        // Whether writing must log the style conversion error. An area style given to a collection
        // does so; a null style does not.
        bool styleError;
    } cases[] = {
        {"one point", {onePoint, styled}, onePoint, 300, 0x38, 0, 0, 1, true, false},
        {"an ellipse", {ellipse, styled}, nullptr, 300, 0x38, 1, 0, 0, true, false},
        {"all three parts", {all, styled}, all, 300, 0x38, 2, 1, 1, true, false},
        {"all three parts, version 800", {all, styled}, all, 800, 0x47, 2, 1, 1, true, false},
        {"points without a collection style", {all, areaStyle()}, all, 300, 0x38, 2, 1, 1, false, true},
        {"no points, no style", {ellipse, nullptr}, nullptr, 300, 0x38, 1, 0, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString map = testing::newScratchDir() + "/c.map";
        // Has to exist before the write, because the message is logged while the object is being
        // written.
        log::LogCapture capture;
        testing::writeObjects(map, cs, {c.object}, c.lowestVersion);
        EXPECT_EQ(capture.contains(log::Level::Error, QObject::tr("Ошибка приведения стиля")), c.styleError);

        map::MapReadFile file(map);
        file.open();
        // This also leaves the reader on object 1, and the readCurrGeometry() below relies on
        // that.
        const auto record = recordOf<mimap::ObjCollection>(file, 1);
        ASSERT_TRUE(record);
        // Folds the compressed code onto the uncompressed one, so the check holds whichever the
        // writer chose. Both 0x37 (55) and 0x38 (56) give 18 * 3 + 2 = 56; 0x46 and 0x47 both give
        // 23 * 3 + 2 = 71, which is 0x47.
        EXPECT_EQ(record->geomType() / 3 * 3 + 2, c.code);
        EXPECT_EQ(record->numRegSections, c.regions);
        EXPECT_EQ(record->numPLineSections, c.lines);
        EXPECT_EQ(record->numMultiPoints, c.points);
        // A part without sections must have no data size either, and a part with sections must
        // have one.
        EXPECT_EQ(record->regionDataSize > 0, c.regions > 0);
        EXPECT_EQ(record->polylineDataSize > 0, c.lines > 0);
        // With tools and regions both pen and brush must be set. Otherwise the two must not both
        // be set, so a part that is absent carries no full set of tools.
        EXPECT_EQ(c.tools && c.regions, record->regionPenId != 0 && record->regionBrushId != 0);
        EXPECT_EQ(c.tools && c.lines, record->polylinePenId != 0);
        EXPECT_EQ(c.tools && c.points, record->symbolKind == 1 && record->multiPointSymbolId != 0);

        const map::GeometryWithRender read = file.readCurrGeometry();
        ASSERT_TRUE(read.geometry);
        if (c.readBack) {
            EXPECT_TRUE(sameGeometry(*c.readBack, *read.geometry)) << read.geometry->class_id().toStdString();
            continue;
        }
        // The ellipse goes in as the polygon that approximates it.
        auto parts = std::dynamic_pointer_cast<geometry::MultiGeometryImpl>(read.geometry);
        // A result that is not a collection gives a null pointer and fails here, before the part
        // is touched.
        ASSERT_TRUE(parts && parts->count() == 1) << read.geometry->class_id().toStdString();
        auto polygon = dynamic_cast<const geometry::PolygonImpl *>(parts->geometryAt(0));
        ASSERT_TRUE(polygon);
        // The expected count is taken from the kept shape rather than written down as a number.
        // Only the number of points is compared, not their positions.
        EXPECT_EQ(polygon->constExteriorRing().pointCount(),
                  shape->approximate(QSizeF(-1, -1)).front()->constExteriorRing().pointCount());
    }
}

// A nested collection has no place in the record and is refused; an empty
// one is stored without the inverted box its parts would start from.
TEST_F(ReadBackTest, NestedAndEmptyCollections)
{
    auto inner = std::make_unique<geometry::MultiGeometryImpl>(system);
    inner->addGeometry(std::make_unique<geometry::PointImpl>(system, 1, 1));
    auto outer = std::make_shared<geometry::MultiGeometryImpl>(system);
    // A storable point comes before the nested collection, so the refusal has to work for a part
    // that is not the first.
    outer->addGeometry(std::make_unique<geometry::PointImpl>(system, 2, 2));
    outer->addGeometry(std::move(inner));
    const QString map = testing::newScratchDir() + "/n.map";
    {
        // The enclosing block destroys the writer before the reader opens the same file.
        map::MapWriteFile file(QFileInfo(map), system, testing::NonEarthBounds);
        file.open();
        // The throw must leave the writer usable, as object 2 is written through it straight
        // afterwards.
        EXPECT_THROW(file.writeGeometry(outer, nullptr, 1), std::runtime_error);
        file.writeGeometry(std::make_shared<geometry::MultiGeometryImpl>(system), nullptr, 2);
        file.sync();
    }
    map::MapReadFile file(map);
    file.open();
    const auto record = recordOf<mimap::ObjCollection>(file, 2);
    ASSERT_TRUE(record);
    // Read back, an inverted box would span the whole grid.
    EXPECT_LE(int64_t(record->mbr.xmax) - record->mbr.xmin, 0);
    EXPECT_LE(int64_t(record->mbr.ymax) - record->mbr.ymin, 0);
    EXPECT_EQ(record->numRegSections + record->numPLineSections + record->numMultiPoints, 0);
}

// Closing through the base class must flush the buffered points as the writer's own close does.
TEST_F(ReadBackTest, CloseThroughTheBaseKeepsBufferedPoints)
{
    const QString map = testing::newScratchDir() + "/p.map";
    {
        map::MapWriteFile writer(QFileInfo(map), system, testing::NonEarthBounds);
        writer.open();
        // No sync() follows, so the points still buffered after this loop depend on close() alone.
        for (int id = 1; id <= 50; ++id)
            writer.writeGeometry(std::make_shared<geometry::PointImpl>(system, id * 10.0, 500), nullptr, id);
        // The call below sees only the base type, so it must still reach the writer's own
        // flushing.
        map::MapFile &file = writer;
        EXPECT_TRUE(file.close());
        EXPECT_FALSE(writer.isOpen());
    }
    map::MapReadFile file(map);
    file.open();
    int found = 0;
    // -1 both starts the walk and ends it. Each step also makes the returned object current, so no
    // seek is needed before reading.
    for (int id = file.getNextFeatureId(-1); id != -1; id = file.getNextFeatureId(id)) {
        auto point = std::dynamic_pointer_cast<geometry::PointImpl>(file.readCurrGeometry().geometry);
        ASSERT_TRUE(point);
        // The expected position follows from the id (id 7 lies at 70, 500), so the order in which
        // ids are returned does not matter.
        EXPECT_EQ(point->point(), QPointF(id * 10.0, 500));
        ++found;
    }
    // The loop checks only points that are there; if none had been flushed it would not run at
    // all, and this count is what fails.
    EXPECT_EQ(found, 50);
}

} // namespace
} // namespace norvia
