/*
 * Checks that drawing a flat device shape gives pixel for pixel the picture that drawing the
 * equivalent geometry gives, and that a shape reports correct bounds and ring sizes. Each case is
 * described once as nested point lists, from which geometryOf builds the geometry and fill writes
 * the device shape. Both are drawn with the same style and context settings into fresh images, the
 * shape once whole and once part by part. A shape is filled in a fixed order: reset, points, end
 * of ring or line, and for areas the end of the polygon.
 */
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/render/Context.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Viewport.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia;
using render::DeviceShape;

namespace {

using Ring = QVector<QPointF>;
using Polygon = std::vector<Ring>;

// One object's areas or lines, as its geometry and as its flat shape.
struct Shape
{
    const char *label;
    DeviceShape::Kind kind;
    // Kept apart from the number of parts, because a collection may hold one part or none and
    // still be a collection.
    bool collection;
    std::vector<Polygon> parts; // lines: one ring a part
};

// The first ring is the outline and the rest are holes. The part must have at least one ring,
// since front() on an empty vector is undefined.
std::shared_ptr<geometry::PolygonImpl> polygonOf(const Polygon &part, const cs::CoordSystemPtr &system)
{
    auto polygon = std::make_shared<geometry::PolygonImpl>(system, QPolygonF(part.front()));
    for (std::size_t hole = 1; hole < part.size(); ++hole)
        polygon->addInterior(QPolygonF(part[hole]));
    return polygon;
}

geometry::GeometryConstPtr geometryOf(const Shape &s, const cs::CoordSystemPtr &system)
{
    // A line keeps its points in the first ring of its part. Outside a collection only the first
    // part is read, so there must be one.
    if (s.kind == DeviceShape::Kind::Lines) {
        if (!s.collection)
            return std::make_shared<geometry::LineStringImpl>(system, QPolygonF(s.parts.front().front()));
        auto lines = std::make_shared<geometry::MultiLineStringImpl>(system);
        for (const Polygon &part : s.parts)
            lines->addLineString(QPolygonF(part.front()));
        return lines;
    }
    if (!s.collection)
        return polygonOf(s.parts.front(), system);
    auto polygons = std::make_shared<geometry::MultiPolygonImpl>(system);
    for (const Polygon &part : s.parts)
        polygons->addPolygon(polygonOf(part, system));
    return polygons;
}

// Written into a shape that held another object before, as a reader reuses them.
void fill(DeviceShape &shape, const Shape &s, const cs::CoordSystemPtr &system)
{
    shape.reset(s.kind, s.collection, system);
    for (const Polygon &part : s.parts) {
        for (const Ring &ring : part) {
            // Points go to the end of one buffer common to the whole shape, and the end call below
            // marks where the ring or line stops. An empty ring adds no points but is still ended,
            // so it keeps its place in the numbering.
            shape.pointBuffer().insert(shape.pointBuffer().end(), ring.begin(), ring.end());
            if (s.kind == DeviceShape::Kind::Lines)
                shape.endLine();
            else
                shape.endRing();
        }
        // Groups the rings ended since the last polygon into one part. Lines need no such step, as
        // each endLine completes a part.
        if (s.kind == DeviceShape::Kind::Areas)
            shape.endPolygon();
    }
}

Ring square(double left, double top, double side, bool closed = true)
{
    // Four corners starting from the left top one. Closing repeats the first, so a closed square
    // has five points and an open one four.
    Ring ring{{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
    if (closed)
        ring << ring.front();
    return ring;
}

class DeviceShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::registerTestPens();
        // A tile of 6 by 6 pixels whose only ink is its top-left pixel.
        QImage tile(6, 6, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it is cleared before the single pixel is set.
        tile.fill(Qt::transparent);
        tile.setPixel(0, 0, qRgba(0, 0, 0, 255));
        const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("pat43.png"));
        ASSERT_TRUE(tile.save(path));
        // Number 43 is registered with this manager only, so fills that use it must be given a
        // pointer to the manager.
        m_patterns.addFillStyle(43, path);
        m_system->setRectCoordSystem(QRectF(-8, -7, 20, 20));
    }

    // The styles in the tests hold plain pointers to this manager. As a member of the fixture it
    // outlives the local variables of the test body.
    TorvelFillStyleManager m_patterns;
    cs::CoordSystemPtr m_system = std::make_shared<cs::CoordSystem>();
};

} // namespace

// Device shapes drawn whole, and part by part, give the picture their
// geometries give with the same style: areas with holes, rings given open,
// an empty hole, lines, collections of each and of one part, with solid and
// pattern fills under every anchoring, plain and patterned pens, the
// framework's own styles, and styles of areas given lines and the reverse.
// One shape is read into again for every case.
TEST_F(DeviceShapes, DrawAsTheirGeometries)
{
    // The braces nest as parts, rings, points. Besides ordinary figures the list has an empty
    // hole, a collection with no parts, a line that repeats the point (5, 5), and a line with no
    // points.
    const std::vector<Shape> shapes = {
        {"polygon with a hole", DeviceShape::Kind::Areas, false, {{square(4, 4, 36), square(10, 10, 10)}}},
        {"open rings, an empty hole", DeviceShape::Kind::Areas, false, {{square(6, 5, 30, false), {}, square(12, 9, 8, false)}}},
        {"multipolygon", DeviceShape::Kind::Areas, true, {{square(3, 3, 20)}, {square(30, 18, 26), square(35, 22, 9)}}},
        {"multipolygon of one", DeviceShape::Kind::Areas, true, {{square(9, 7, 33)}}},
        {"empty multipolygon", DeviceShape::Kind::Areas, true, {}},
        {"line", DeviceShape::Kind::Lines, false, {{{{2, 3}, {30.5, 40.2}, {44, 8}, {60, 30}}}}},
        {"multiline", DeviceShape::Kind::Lines, true, {{{{2, 40}, {50, 2}}}, {{{5, 5}, {5, 5}, {40, 44}}}, {{}}}},
    };
    const auto plainPen = std::make_shared<TorvelLineStyle>();
    const auto patternPen = std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 3),
                                                             PatternCode(5), Qt::darkGreen);
    const auto solid = std::make_shared<TorvelFillStyle>(Qt::red, Qt::transparent, TorvelFillStyle::SolidFill, &m_patterns);
    const auto pattern = std::make_shared<TorvelFillStyle>(Qt::blue, Qt::yellow, 43, &m_patterns);
    struct Styled
    {
        const char *label;
        render::StylePtr style;
    };
    const std::vector<Styled> styles = {
        {"solid fill, plain pen", std::make_shared<TorvelPolygonStyle>(plainPen, solid)},
        {"pattern fill, patterned pen", std::make_shared<TorvelPolygonStyle>(patternPen, pattern)},
        {"fill alone", std::make_shared<TorvelPolygonStyle>(nullptr, pattern)},
        {"framework's area style", std::make_shared<render::PolygonStyleImpl>()},
        {"plain pen", plainPen},
        {"patterned pen", patternPen},
    };
    // Both rectangles measure 64 by 48, so only their corners differ. The 10 units across are not
    // a multiple of the 6-pixel tile, so an anchor wrong by that amount would shift the pattern
    // visibly.
    const render::ViewportImpl viewport(QRectF(0, 0, 64, 48), QRectF(-10, -12, 64, 48), render::ViewportImpl::KeepY);
    struct Anchoring
    {
        const char *label;
        quint8 mode;
        // May be null; the context then has to anchor the pattern without a viewport.
        const render::Viewport *viewport;
    };
    const Anchoring anchorings[] = {
        {"to the map", render::Context::AnchorToMap, &viewport},
        {"to the map without viewport", render::Context::AnchorToMap, nullptr},
        {"to the polygon", render::Context::AnchorToPolygon, &viewport},
        {"to the origin", render::Context::AnchorToOrigin, &viewport},
    };
    // Makes a new white image and a new context for each call, so two pictures with the same
    // anchoring can differ only through what draw does.
    const auto picture = [&](const Anchoring &anchoring, const auto &draw) {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        render::Context ctx(&painter, anchoring.viewport, 96);
        ctx.setPatternAnchoring(anchoring.mode);
        draw(ctx);
        return image;
    };
    DeviceShape shape;
    // Counts the cases whose picture is not blank. There are 7 shapes, 6 styles and 4 anchorings,
    // 168 cases in all; some, such as the empty multipolygon, have nothing to draw.
    int drawn = 0;
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.label);
        // Filled once and then drawn with all the styles and anchorings, so a drawing call that
        // changed the shape would spoil the cases after it.
        fill(shape, s, m_system);
        const geometry::GeometryConstPtr geometry = geometryOf(s, m_system);
        // Holds for the empty multipolygon too: a collection without parts is not null.
        EXPECT_FALSE(shape.isNull());
        EXPECT_EQ(shape.parts(), int(s.parts.size()));
        for (const Styled &styled : styles) {
            SCOPED_TRACE(styled.label);
            for (const Anchoring &anchoring : anchorings) {
                SCOPED_TRACE(anchoring.label);
                const QImage expected = picture(anchoring, [&](const render::Context &ctx) { styled.style->draw(geometry, ctx); });
                EXPECT_EQ(picture(anchoring, [&](const render::Context &ctx) { styled.style->drawDevice(shape, ctx); }), expected);
                // The parts are drawn in order into one context, so where they overlap the later
                // one lies on top, as in the whole drawing.
                EXPECT_EQ(picture(anchoring,
                                  [&](const render::Context &ctx) {
                                      for (int part = 0; part < shape.parts(); ++part)
                                          styled.style->drawDevicePart(shape, part, ctx);
                                  }),
                          expected);
                // The comparison adds one when the picture differs from an untouched white image.
                drawn += expected != picture(anchoring, [](const render::Context &) {});
            }
        }
    }
    // Most cases draw something: the comparisons are not of blank pictures.
    EXPECT_GT(drawn, 60);
}

// A shape's bounds are those of its points, holes included, each line's
// its own; a null shape is no collection with no part.
TEST_F(DeviceShapes, BoundsOfTheirParts)
{
    DeviceShape shape;
    EXPECT_TRUE(shape.isNull());
    EXPECT_FALSE(shape.geometry());
    fill(shape, {"", DeviceShape::Kind::Areas, true, {{square(4, 4, 6), square(2, 12, 1, false)}, {square(20, 1, 3)}}}, m_system);
    ASSERT_EQ(shape.parts(), 2);
    // The outline spans 4 to 10 both ways and the hole 2 to 3 across and 12 to 13 down. Together
    // they run from (2, 4) to (10, 13), 8 wide and 9 high; without the hole the result would be 6
    // by 6.
    EXPECT_EQ(shape.partBounds(0), QRectF(2, 4, 8, 9));
    EXPECT_EQ(shape.ringBounds(shape.firstRing(0)), QRectF(4, 4, 6, 6));
    EXPECT_EQ(shape.partBounds(1), QRectF(20, 1, 3, 3));
    // The open hole was closed.
    EXPECT_EQ(shape.ringSize(1), 5);
    // Ring numbers run on through the whole shape, so ring 1 above was the hole of part 0. Here
    // each line is one ring, and the second, with no points, still counts as a part of size zero.
    fill(shape, {"", DeviceShape::Kind::Lines, true, {{{{1, 2}, {5, -3}}}, {{}}}}, m_system);
    ASSERT_EQ(shape.parts(), 2);
    // The second point lies above the first, so the top must come from the smaller y, -3, and the
    // height stays positive at 5.
    EXPECT_EQ(shape.partBounds(0), QRectF(1, -3, 4, 5));
    EXPECT_EQ(shape.ringSize(1), 0);
    // Resetting drops the earlier lines. With the collection flag off and no part added, the shape
    // is null again.
    shape.reset(DeviceShape::Kind::Lines, false, m_system);
    EXPECT_TRUE(shape.isNull());
}
