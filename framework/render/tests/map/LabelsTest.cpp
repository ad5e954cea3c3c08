/*
 * Draws a small map of one point and one polygon and counts red pixels in chosen parts of the
 * picture to tell whether and where labels appear. The scene ties an in-memory table to a layer in
 * a map; its settings are changed first, which also makes the label text red, and then the picture
 * is rendered from the current state. Features get their ids in the order they are added, and
 * custom labels refer to them by these ids. One test draws nothing and checks the packed policy
 * and layout words directly.
 */
#include <norvia/render/Labels.h>
#include <norvia/render/LayerProperties.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/TableLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using namespace norvia::render;

namespace {

using Algorithm = LabelPlacementPolicy::LabelingAlgorithmType;

// Features with a name, held in memory.
class NamedTable : public dp::Table, public dp::TableImpl<NamedTable, dp::QuerySelectAll>
{
public:
    // The geometry comes first and the name second; add() has to pass its values in this same
    // order.
    NamedTable()
        : m_schema(dp::AttributeList{dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"))),
                                     dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString))})
    {
    }

    void add(const std::shared_ptr<geometry::Geometry> &geometry, const QString &name)
    {
        // The variant remembers the static type it was made from, so the geometry is first turned
        // into the base pointer type. Ids are the size before appending plus one: in a Scene the
        // point gets 1 and the polygon 2.
        const serialization::SerializablePtr g = geometry;
        m_features.append(std::make_shared<dp::Feature>(m_schema, m_features.size() + 1,
                                                        QVector<QVariant>{QVariant::fromValue(g), name}));
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        // The page range is ignored: a select covers the whole table, in agreement with
        // count_impl.
        return std::make_unique<dp::InMemorySequence>(m_features);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_features.size()); }

private:
    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_features;
};

std::shared_ptr<geometry::PointImpl> point(double x, double y)
{
    return std::make_shared<geometry::PointImpl>(nullptr, x, y);
}

// Red label pixels of the picture inside the device rectangle.
int redPixels(const QImage &image, const QRect &area)
{
    // Both loops include the last row and column, because QRect's bottom() and right() are the
    // last pixels inside. The area must lie within the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Leaves out faint edge pixels: pure red at half coverage over white is about (255,
            // 128, 128) and fails the green and blue limits.
            count += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    return count;
}

// 10 pixels per map unit over a scene of 0..40 × 0..20.
const MapViewport Viewport(QRectF(0, 0, 400, 200), QRectF(0, 0, 40, 20));

QRect deviceArea(double x0, double y0, double x1, double y1)
{
    // The corners may come in either order, hence normalized(). The result grows outward to whole
    // pixels and is then cut to the picture, so that redPixels never reads outside it. For (5.2,
    // 8) to (14, 12) it spans about 52..140 × 80..120 pixels.
    return Viewport.mapToDevice(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized()).toAlignedRect().intersected(
        QRect(0, 0, 400, 200));
}

struct Scene
{
    std::shared_ptr<NamedTable> table = std::make_shared<NamedTable>();
    Map map;
    // A plain pointer the scene does not delete itself; it dangles once a test deletes the layer.
    TableLayer *layer = nullptr;

    Scene()
    {
        table->add(point(5, 10), QStringLiteral("WWWW"));
        table->add(rect(), QStringLiteral("MMM"));
        layer = new TableLayer(table);
        map.addLayer(layer);
    }

    static std::shared_ptr<geometry::PolygonImpl> rect()
    {
        return std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(20, 4, 16, 12)));
    }

    // Applies the common settings first and the caller's change after them, so a case can undo any
    // of them, such as switching the labels off again. The changed properties take effect through
    // setProperties at the end.
    void change(const std::function<void(FeatureLayerProperties &)> &f)
    {
        const auto properties = layer->featureLayerProperties();
        properties->setShowLabels(true);
        properties->setLabelingAttributeName(QStringLiteral("name"));
        TextRenderer renderer;
        QFont font;
        font.setPointSize(14);
        renderer.setFont(font);
        renderer.setColor(Qt::red);
        properties->setTextRenderer(renderer);
        f(*properties);
        layer->setProperties(properties);
    }

    // Renders anew at each call, so it shows changes made to the layer or the label container
    // since the last one.
    QImage picture() const { return MapRenderer().render(map, Viewport, 96); }
};

TEST(LabelSettings, PolicyAndLayoutKeepTheirFieldsInTheirBits)
{
    LabelPlacementPolicy policy;
    EXPECT_EQ(policy.overhang(), 0);
    policy.setOverhang(500);
    EXPECT_EQ(policy.overhang(), 100);
    policy.setOverhang(-1000);
    EXPECT_EQ(policy.overhang(), -411);
    policy.setOverlapBits(3);
    EXPECT_EQ(policy.overlapBits(), 3);
    policy.setOverlap(Algorithm::TryOtherPosition);
    // The shift binds tighter than the &, so this reads the two bits from 35 on; TryOtherPosition
    // is stored as 2.
    EXPECT_EQ(policy.word() >> 35 & 3, 2u);
    policy.setVisibleInCollection(LineMask, false);
    EXPECT_TRUE(policy.isVisibleInCollection(LabelSection::Point));
    EXPECT_FALSE(policy.isVisibleInCollection(LabelSection::Line));
    EXPECT_TRUE(policy.isVisibleInCollection(LabelSection::Area));
    // Without a section the call covers curve, area and collection alike: the three bits from 23
    // on must all be 0.
    policy.setClipPolicy(LabelPlacementPolicy::ClipPolicy::ClipUse);
    EXPECT_EQ(policy.word() >> 23 & 7, 0u);

    LabelLayout layout;
    layout.setLinePosition(7);
    EXPECT_EQ(layout.linePosition(), 2);
    layout.setLinePosition(-3);
    EXPECT_EQ(layout.linePosition(), 0);
    layout.setAreaPosition(5);
    EXPECT_EQ(layout.areaPosition(), 1);
    layout.setXOffset(LabelSection::Point, 150);
    layout.setYOffset(LabelSection::Point, -5);
    EXPECT_EQ(layout.xOffset(LabelSection::Point), 100);
    EXPECT_EQ(layout.yOffset(LabelSection::Point), 0);
    layout.setXOffset(LabelSection::Line, 30);
    EXPECT_EQ(layout.xOffset(LabelSection::Line), 0);
    // Qt's TopEdge is 1 and LeftEdge is 2, so the area's four bits from 8 on hold 3. The point's
    // edges still have their default, the right edge, which is why point labels are looked for to
    // the right below.
    layout.setAnchorEdges(LabelSection::Area, Qt::TopEdge | Qt::LeftEdge);
    EXPECT_EQ(layout.word() >> 8 & 15, 3u);
    EXPECT_EQ(layout.anchorEdges(LabelSection::Point), Qt::Edges(Qt::RightEdge));
}

// Where the labels of a point (to its right) and of a polygon (on its
// centre) show, by the layer's settings.
TEST(LabelDrawing, LabelsShowByTheLayersSettings)
{
    // Starts 0.2 map units, or 2 pixels, right of the point at x = 5. The second rectangle lies 2
    // map units inside the polygon's outline on every side.
    const QRect rightOfPoint = deviceArea(5.2, 8, 14, 12);
    const QRect onPolygon = deviceArea(22, 6, 34, 14);
    const auto zoom = [](double min, double max) {
        return [min, max](FeatureLayerProperties &p) {
            p.labelPlacementPolicy().visibilityConstraints().setEnabled(true);
            p.labelPlacementPolicy().visibilityConstraints().setZoomMin(min);
            p.labelPlacementPolicy().visibilityConstraints().setZoomMax(max);
        };
    };
    // The same answer is expected for both features. The zoom rows are measured against the
    // viewport's width of 40 map units, so 10..50 admits it and 1..39 does not.
    const struct
    {
        const char *name;
        std::function<void(FeatureLayerProperties &)> change;
        bool shown;
    } cases[] = {
        {"shown", [](FeatureLayerProperties &) {}, true},
        {"switched off", [](FeatureLayerProperties &p) { p.setShowLabels(false); }, false},
        {"no attribute", [](FeatureLayerProperties &p) { p.setLabelingAttributeName(QString()); }, false},
        {"an attribute the table lacks", [](FeatureLayerProperties &p) { p.setLabelingAttributeName(QStringLiteral("x")); },
         false},
        {"zoom range holding the viewed width of 40", zoom(10, 50), true},
        {"zoom range below it", zoom(1, 39), false},
        {"transparent", [](FeatureLayerProperties &p) { p.setLabelOpacity(0); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.change(c.change);
        const QImage image = scene.picture();
        // More than 20 red pixels counts as a label, so a hidden one may leave at most 20. The
        // counts are printed to show how far off a failure is.
        EXPECT_EQ(redPixels(image, rightOfPoint) > 20, c.shown) << redPixels(image, rightOfPoint);
        EXPECT_EQ(redPixels(image, onPolygon) > 20, c.shown) << redPixels(image, onPolygon);
        EXPECT_EQ(redPixels(image, deviceArea(0, 0, 4.8, 20)), 0) << "nothing left of the point";
    }
}

// Two points close together: their labels overlap unless the rule keeps
// them apart, by leaving one out or by moving it.
TEST(LabelDrawing, OverlapRules)
{
    const struct
    {
        Algorithm rule;
        bool secondShown;
    } cases[] = {{Algorithm::AllowOverlap, true}, {Algorithm::DisallowOverlap, false}, {Algorithm::TryOtherPosition, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.rule));
        Scene scene;
        // 0.4 map units above or below the first point is 4 pixels, while a 14 pt font is about 19
        // pixels high at 96 dpi, so both labels want nearly the same place.
        scene.table->add(point(5, 10.4), QStringLiteral("WWWW"));
        scene.change([&](FeatureLayerProperties &p) { p.labelPlacementPolicy().setOverlap(c.rule); });
        const QImage image = scene.picture();
        // The same scene without the second point, drawn under the same rule, gives the count to
        // compare with. The whole picture is counted because a moved label may end up on any side
        // of its point.
        Scene alone;
        alone.change([&](FeatureLayerProperties &p) { p.labelPlacementPolicy().setOverlap(c.rule); });
        const QImage one = alone.picture();
        const QRect all(0, 0, 400, 200);
        EXPECT_EQ(redPixels(image, all) > redPixels(one, all) + 20, c.secondShown)
            << redPixels(image, all) << " against " << redPixels(one, all);
    }
}

// A feature's custom label shows where the user put it, with its own text,
// also while the layer's labels are off; removing it leaves nothing.
TEST(LabelDrawing, CustomLabelsShowAtTheirPositionWithTheirText)
{
    Scene scene;
    // With the layer's own labels off, red pixels can come from the custom label alone.
    scene.change([](FeatureLayerProperties &p) { p.setShowLabels(false); });
    LabelProperties custom;
    custom.setTextProperties(TextProperties(QStringLiteral("HERE"), 0));
    custom.setPosition(point(10, 17));
    // Id 1 is the point at (5, 10), the first feature added; its custom label is placed away from
    // it at (10, 17).
    scene.map.labelContainer().insert(scene.layer, 1, custom);
    EXPECT_TRUE(scene.map.labelContainer().contains(scene.layer, qlonglong(1)));
    const QRect atPosition = deviceArea(10.2, 15, 25, 19);
    EXPECT_GT(redPixels(scene.picture(), atPosition), 20);
    EXPECT_EQ(redPixels(scene.picture(), deviceArea(5.2, 8, 14, 12)), 0) << "not at the feature";

    scene.map.labelContainer().remove(scene.layer, 1);
    EXPECT_EQ(redPixels(scene.picture(), atPosition), 0);
    EXPECT_TRUE(scene.map.labelContainer().isEmpty());
}

TEST(LabelDrawing, ALayerLeavingTheMapTakesItsCustomLabels)
{
    Scene scene;
    scene.map.labelContainer().insert(scene.layer, 2, LabelProperties());
    // Deletes the layer directly, without telling the map first; the container must still drop the
    // entry kept for it. Nothing may use scene.layer after this.
    delete scene.layer;
    EXPECT_TRUE(scene.map.labelContainer().isEmpty());
}

} // namespace
