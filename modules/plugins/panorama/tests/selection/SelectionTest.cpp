// Selection of a vector kit map's objects: three objects stacked in two
// layers under one click, a point and a line elsewhere.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/render/Viewport.h>

#include <QDir>

#include <gtest/gtest.h>

#include <set>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// A closed ring about a centre: %1 and %3 are the west and east sides, %2 and %4 the south and
// north ones, and each arg() fills all places of its marker. A centre of (7300500, 6200500) with
// half 400 gives corners from 7300100.0 6200100.0 to 7300900.0 6200900.0.
QString square(double east, double north, double half)
{
    return QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
        .arg(east - half, 0, 'f', 1)
        .arg(north - half, 0, 'f', 1)
        .arg(east + half, 0, 'f', 1)
        .arg(north + half, 0, 'f', 1);
}

// The south-west corner, in metres, of the 1000 metre field in which all objects, clicks and the
// drawn scene are placed by their offsets.
constexpr double East = 7300000, North = 6200000;

// Writes the map to a new folder and opens it, so every test starts with its own file and an empty
// selection. The constructor uses expectations because the fatal assertions of GoogleTest can't
// stand in a constructor.
struct StackedMap
{
    StackedMap()
    {
        norvia::testing::shippedFactory();
        kit::VectorMap map;
        map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги")};
        map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {1, 200, 1, QStringLiteral("Площадь"), -1}};
        // In drawing order: 10 (layer 0) under 20 (layer 1) under 30 (layer 0).
        map.objects = {
            {square(East + 500, North + 500, 400), 10, 1, 0, 100, 1, QString(), {QStringLiteral("Название=Озеро")}},
            {square(East + 500, North + 500, 300), 20, 1, 1, 200, 1, QString(), {}},
            {square(East + 500, North + 500, 200), 30, 1, 0, 100, 1, QString(), {}},
            {QStringLiteral("POINT(%1 %2)").arg(East + 950).arg(North + 50), 5, 1, 0, 100, 2, QString(), {}},
            {QStringLiteral("LINESTRING(%1 %3,%2 %3)").arg(East + 50).arg(East + 950).arg(North + 950), 4, 1, 1, 200, 0,
             QString(), {}},
        };
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("стопка.map"));
        EXPECT_TRUE(kit::writeVectorMap(path, map));
        EXPECT_TRUE(kitMap.openMapFile(path));
        kitMap.coordSystemFromMap();
    }
    // Closes the map however the test ends, also when an assertion leaves it early.
    ~StackedMap() { kitMap.closeMap(); }

    // A set holds only which keys are selected: the order in which the kit returns the records
    // doesn't count in the comparisons.
    std::set<int> selected() const
    {
        std::set<int> keys;
        for (const PanoramaObjectParameter &record : kitMap.getSelectedGeometries(nullptr))
            keys.insert(record.key);
        return keys;
    }
    // Clears first and then adds key by key, so an empty set simply leaves nothing selected. It
    // goes by key and not by polygon, which lets a case start from any selection.
    void select(const std::set<int> &keys)
    {
        kitMap.clearSelection();
        for (int key : keys)
            kitMap.selectObjectByKey(key, true);
    }
    // A small square about a plane point (metres).
    static QVector<QPointF> click(double east, double north)
    {
        return {{east - 5, north - 5}, {east + 5, north - 5}, {east + 5, north + 5}, {east - 5, north + 5}};
    }

    QString path;
    PanoramaInterface kitMap;
};

} // namespace

TEST(KitSelection, ModesOverStackedObjects)
{
    StackedMap m;
    const QVector<QPointF> stack = StackedMap::click(East + 500, North + 500);
    // The largest square ends at 900 metres east, the point lies at 50 north and the line at 950
    // north, so a click at (950, 500) meets nothing.
    const QVector<QPointF> empty = StackedMap::click(East + 950, North + 500);
    using render::RasterSelectionMode;
    // One call of selectionInObject(): the selection before, the click and its mode, the selection
    // after, and the returned number. That number is the count of selected objects, or -1 when
    // cycling has come round to the top.
    struct Case
    {
        const char *what;
        std::set<int> before;
        QVector<QPointF> polygon;
        RasterSelectionMode mode;
        std::set<int> after;
        int result;
    };
    const Case cases[] = {
        {"a click selects the top object", {}, stack, render::RasterSelectReplace, {30}, 1},
        {"a selected object stays", {30}, stack, render::RasterSelectReplace, {30}, 1},
        {"another object is replaced", {5}, stack, render::RasterSelectReplace, {30}, 1},
        {"the top object's layer", {}, stack, render::RasterSelectLayer, {10, 30}, 2},
        {"a toggle takes a selected object out", {30}, stack, render::RasterSelectToggle, {}, 0},
        {"a toggle adds one of the same layer", {5}, stack, render::RasterSelectToggle, {5, 30}, 2},
        {"a toggle follows the selection's layer", {4}, stack, render::RasterSelectToggle, {4, 20}, 2},
        {"toggle and layer add the layer's objects", {5}, stack, render::RasterSelectToggle | render::RasterSelectLayer,
         {5, 10, 30}, 3},
        {"layer: the selection's own when it meets", {20}, stack, render::RasterSelectLayer, {20}, 1},
        {"layer: the found one's when it does not", {5}, stack, render::RasterSelectLayer, {10, 30}, 2},
        {"cycling goes down", {30}, stack, render::RasterSelectCycle, {20}, 1},
        {"cycling goes further down", {20}, stack, render::RasterSelectCycle, {10}, 1},
        {"cycling wraps round to the top", {10}, stack, render::RasterSelectCycle, {30}, -1},
        {"cycling starts at the bottom", {5}, stack, render::RasterSelectCycle, {10}, 1},
        {"a miss clears", {30}, empty, render::RasterSelectReplace, {}, 0},
        {"a miss keeps a toggled selection", {30}, empty, render::RasterSelectToggle, {30}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m.select(c.before);
        EXPECT_EQ(m.kitMap.selectionInObject(c.polygon, c.mode, false), c.result);
        EXPECT_EQ(m.selected(), c.after);
    }
}

TEST(KitSelection, SavedSelectionInfoSearchesAndRecords)
{
    StackedMap m;
    const QVector<QPointF> stack = StackedMap::click(East + 500, North + 500);
    // Before any polygon selection a key selects too.
    EXPECT_EQ(m.kitMap.selectObjectByKey(5, false), 1);
    EXPECT_EQ(m.kitMap.selectionInObject(stack, render::RasterSelectReplace, false), 1);
    EXPECT_EQ(m.selected(), std::set<int>{30});
    // Undoes the polygon selection just made: the point 5, chosen by key before it, comes back in
    // place of 30.
    m.kitMap.restorePreviousSelection();
    EXPECT_EQ(m.selected(), std::set<int>{5});
    // Only the point 5 is selected, an object of layer 0, so layer 1 has to answer no.
    EXPECT_TRUE(m.kitMap.hasSelectionInLayer(0));
    EXPECT_FALSE(m.kitMap.hasSelectionInLayer(1));

    // The information search leaves the selection alone; its records read the kit's values.
    const PanoramaObjectParameterList found = m.kitMap.selectionForInfo(stack, false);
    EXPECT_EQ(m.selected(), std::set<int>{5});
    ASSERT_EQ(found.size(), 3);
    // The records begin with the bottom object, 10, although a click selects the top one, 30.
    EXPECT_EQ(found[0].key, 10);
    EXPECT_EQ(found[0].name, QStringLiteral("Озеро"));
    EXPECT_EQ(found[0].local, 1);
    ASSERT_EQ(found[0].semantics.size(), 1);
    EXPECT_EQ(found[0].semantics[0].first, QStringLiteral("Название"));
    EXPECT_EQ(found[0].semantics[0].second.toString(), QStringLiteral("Озеро"));
    ASSERT_EQ(found[0].parts.size(), 1);
    // The square of half 400 about 500 runs from 100 to 900 in both directions, which makes it 800
    // wide.
    EXPECT_EQ(found[0].parts[0].boundingRect(), QRectF(East + 100, North + 100, 800, 800));

    // A geodetic search about the same place finds the same objects.
    QVector<QPointF> degrees;
    for (const QPointF &p : stack) {
        double b = p.y(), l = p.x();
        // Replaces both values in place, metres by radians. The northing goes in first and comes
        // out as latitude, the easting second and comes out as longitude.
        ASSERT_TRUE(mapPlaneToGeo(m.kitMap.mapHandle(), &b, &l));
        // The factor is 180 divided by pi, for degrees. The order turns round here: longitude is x
        // and latitude is y.
        degrees << QPointF(l * 57.29577951308232, b * 57.29577951308232);
    }
    const PanoramaObjectParameterList geographic = m.kitMap.selectionForInfo(degrees, true);
    ASSERT_EQ(geographic.size(), 3);
    // Zone 7 lies about 39 degrees east, the map about 56 north.
    const QPointF corner = geographic[0].parts[0].first();
    // The records of a geodetic search carry their outlines in degrees as well. The bounds are
    // wide, but they would catch swapped axes, metres or radians.
    EXPECT_GT(corner.x(), 33);
    EXPECT_LT(corner.x(), 45);
    EXPECT_GT(corner.y(), 50);
    EXPECT_LT(corner.y(), 60);

    // The layer filter of the searches.
    m.kitMap.enableSelectLayer(0, false);
    // With layer 0 switched off just before, 10 and 30 drop out of the search and only 20 of layer
    // 1 is left.
    const PanoramaObjectParameterList roads = m.kitMap.selectionForInfo(stack, false);
    ASSERT_EQ(roads.size(), 1);
    EXPECT_EQ(roads[0].key, 20);
}

TEST(KitSelection, TheOverlayDrawsSelectedObjectsInRed)
{
    StackedMap m;
    const auto cs = m.kitMap.coordSystemFromMap();
    // 1000 metres on 200 pixels is 5 metres each, with north at the top. The point at (950, 50)
    // falls on pixel (190, 190), and the line at 950 north on row 10.
    const render::MapViewport whole(QRectF(0, 0, 200, 200), QRectF(East, North, 1000, 1000), cs);
    const auto redAt = [](const QImage &image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::red); };
    // The scale that fits this viewport at 96 pixels to an inch of 0.0254 metres: 5 / 0.0254 * 96
    // is about 18898.
    const double scale = 5 / 0.0254 * 96;
    const QImage plain = m.kitMap.image(whole, scale).image;
    ASSERT_EQ(plain.size(), QSize(200, 200));
    // The point's own sign isn't red, so red at this place in the second picture can come only
    // from the selection.
    EXPECT_FALSE(redAt(plain, 190, 190));

    m.kitMap.selectObjectByKey(5, false);
    m.kitMap.selectObjectByKey(4, true);
    const QImage shown = m.kitMap.image(whole, scale).image;
    // The point at picture (190, 190) as a square 5 pixels wide, the line 2 pixels wide at row 10.
    for (int d = -2; d <= 2; ++d) {
        // The two diagonals of the 5 pixel square, from -2 to 2 about its centre, reach all four
        // corners.
        EXPECT_TRUE(redAt(shown, 190 + d, 190 + d)) << d;
        EXPECT_TRUE(redAt(shown, 190 - d, 190 + d)) << d;
    }
    // Four rows below the centre is outside the square, which reaches only two, so the mark isn't
    // larger than expected.
    EXPECT_FALSE(redAt(shown, 190, 194));
    // The line's edge lies between pixels, so its two rows may include 9 or 10, and either will
    // do. Row 13, checked next, must stay free.
    EXPECT_TRUE(redAt(shown, 100, 10) || redAt(shown, 100, 9));
    EXPECT_FALSE(redAt(shown, 100, 13));
    // The middle of the stack: its objects aren't selected and must not turn red.
    EXPECT_FALSE(redAt(shown, 100, 100));
}
