/*
 * Renders maps of in-memory tables to images and checks pixels at known map positions, and also
 * checks how layers are made, copied and tied to their map. The fixture registers an extension
 * that gives such tables a layer drawing each feature in its own style; the layer asks its table
 * for the viewed rectangle and the renderer paints what comes back. Features must therefore be
 * added before rendering, and the table's schema and the layer's style provider must agree on the
 * attribute names. Later tests use styles that count or delay drawing to observe vertex reduction,
 * batched points and the partial pictures handed to a callback during a pass.
 */
#include <norvia/Render.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/LayerProperties.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/SpriteCache.h>
#include <norvia/render/TableLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/plugin/ExtensionManager.h>

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <cmath>
#include <thread>

using namespace norvia;
using namespace norvia::render;

namespace {

const QString GeometryName = QStringLiteral("object");
// Shared by the table's schema and by OwnStyleLayer's provider; if the two differed, the provider
// would look for an attribute the features do not have.
const QString StyleName = QStringLiteral("tr$$_rendition");

// A table held in memory that answers rectangle and whole-table queries.
class MemoryTable : public dp::Table, public dp::TableImpl<MemoryTable, dp::QuerySelectInMbr, dp::QuerySelectAll>
{
public:
    // The geometry is attribute 0, which inRect() relies on; the style is attribute 1.
    MemoryTable()
        : m_schema(dp::AttributeList{dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(GeometryName)),
                                     dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(StyleName))})
    {
        // A layer made for this table takes over the name, as LayersForDataObjects checks.
        setName(QStringLiteral("memory"));
    }

    // Both values are stored as the base pointer type, since a QVariant gives back a custom type
    // just as it was stored and inRect() asks for that type. A null style becomes an empty
    // variant, not a null pointer inside one, so the feature counts as having no style. Ids start
    // at 1.
    void add(const std::shared_ptr<geometry::Geometry> &geometry, const StylePtr &style)
    {
        const serialization::SerializablePtr g = geometry;
        const serialization::SerializablePtr s = style;
        m_features.append(std::make_shared<dp::Feature>(
            m_schema, m_features.size() + 1, QVector<QVariant>{QVariant::fromValue(g), style ? QVariant::fromValue(s) : QVariant()}));
    }

    dp::TableSchema tableSchema() const override { return m_schema; }

    dp::CursorPtr select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &) const
    {
        // Noted so that a test can see which window the layer asked for. Counting goes through
        // inRect() as well and agrees with the select, but leaves no note.
        queried.append(query.rect().rect());
        return std::make_unique<dp::InMemorySequence>(inRect(query.rect().rect()));
    }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        return std::make_unique<dp::InMemorySequence>(m_features);
    }
    quint64 count_impl(const dp::QuerySelectInMbr &query) const { return quint64(inRect(query.rect().rect()).size()); }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_features.size()); }

    // Mutable because the select that appends to it is const.
    mutable QList<QRectF> queried;

private:
    QVector<dp::FeaturePtr> inRect(const QRectF &rect) const
    {
        QVector<dp::FeaturePtr> found;
        for (const auto &feature : m_features) {
            // The cast result is used unchecked, so attribute 0 of each feature must hold a
            // geometry.
            const QRectF bounds = std::dynamic_pointer_cast<const geometry::Geometry>(
                                      feature->getAttribute(0).value<serialization::SerializablePtr>())
                                      ->boundingRect();
            // QRectF::intersects is false for a rectangle without width or height, which is what a
            // point or a level line has as bounds. Such a feature is found by its top-left corner
            // instead: the point (15, 8) in the view 0..20 × 0..10, for example.
            if (bounds.intersects(rect) || rect.contains(bounds.topLeft()))
                found.append(feature);
        }
        return found;
    }

    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_features;
};

// The layer kind a plug-in would add: every feature draws with its own style.
class OwnStyleLayer : public TableLayer
{
public:
    explicit OwnStyleLayer(const std::shared_ptr<dp::Table> &table) : TableLayer(table) {}
    OwnStyleLayer *clone() const override { return new OwnStyleLayer(*this); }

protected:
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &) const override
    {
        // Static because the caller gets a bare pointer that must stay valid after the return. All
        // layers of this class share the one provider, which depends on nothing but the attribute
        // name.
        static const RenditionAttributeStyleProvider provider(StyleName);
        return &provider;
    }
};

std::shared_ptr<geometry::PolygonImpl> rect(double x, double y, double w, double h)
{
    return std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(x, y, w, h)));
}

// Scene 0..20 × 0..10 in map units; features:
//   a red square 2..8 with a blue 2 pt border,
//   a green 3 pt line from (10, 5) to (18, 5),
//   a 4 pt dark magenta dot at (15, 8),
//   a point at (5, 9.5) without a style of its own.
std::shared_ptr<MemoryTable> sampleTable()
{
    auto table = std::make_shared<MemoryTable>();
    table->add(rect(2, 2, 6, 6), std::make_shared<PolygonStyleImpl>(
                                     std::make_shared<LineStringStyleImpl>(Qt::blue, UnitValue(Unit::point(), 2)),
                                     std::make_shared<PolygonFillStyleImpl>(Qt::red)));
    table->add(std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{10, 5}, {18, 5}})),
               std::make_shared<LineStringStyleImpl>(Qt::green, UnitValue(Unit::point(), 3)));
    table->add(std::make_shared<geometry::PointImpl>(nullptr, 15, 8),
               std::make_shared<PointStyleImpl>(Qt::darkMagenta, UnitSize(Unit::point(), 4)));
    table->add(std::make_shared<geometry::PointImpl>(nullptr, 5, 9.5), nullptr);
    table->add(rect(100, 100, 5, 5), std::make_shared<PolygonFillStyleImpl>(Qt::yellow)); // far outside the view
    return table;
}

class MapRender : public ::testing::Test
{
protected:
    // Runs before each test, so every one has its own Render. The extension pairs MemoryTable with
    // OwnStyleLayer and also answers for classes derived from MemoryTable.
    void SetUp() override
    {
        render = std::make_unique<Render>();
        render->extensionManager()->addExtension(new TableLayerExtensionTemplate<MemoryTable, OwnStyleLayer>);
    }
    std::unique_ptr<Render> render;
};

TEST_F(MapRender, FeaturesDrawWithTheirOwnStylesAtTwoResolutions)
{
    const auto table = sampleTable();
    Layer *layer = render->createLayerForDataObject(table);
    ASSERT_NE(dynamic_cast<OwnStyleLayer *>(layer), nullptr);
    Map map;
    map.addLayer(layer);
    EXPECT_EQ(layer->map(), &map);

    for (double dpi : {96.0, 192.0}) {
        SCOPED_TRACE(dpi);
        // Picture size and resolution grow together while the scene stays the same: 200 × 100
        // pixels at 96 dpi and 400 × 200 at 192. Map positions thus hit the same features in both
        // rounds.
        const double k = dpi / 96.0; // 10 device pixels per map unit at 96 dpi
        const MapViewport viewport(QRectF(0, 0, 200 * k, 100 * k), QRectF(0, 0, 20, 10));
        const QImage image = MapRenderer().render(map, viewport, dpi);
        ASSERT_EQ(image.size(), QSize(int(200 * k), int(100 * k)));
        // Takes a position in map units, but dy in device pixels, added after the mapping. This
        // way a sample can sit a given number of pixels beside a line at either resolution.
        const auto at = [&](double x, double y, double dy = 0) {
            const QPointF p = viewport.mapToDevice(QPointF(x, y));
            return image.pixelColor(int(p.x()), int(p.y() + dy));
        };
        EXPECT_EQ(at(5, 5), QColor(Qt::red));           // inside the square
        EXPECT_EQ(at(2, 5), QColor(Qt::blue));          // on its border
        EXPECT_EQ(at(14, 5), QColor(Qt::green));        // on the line
        EXPECT_EQ(at(15, 8), QColor(Qt::darkMagenta));  // the dot
        EXPECT_EQ(at(5, 9.5), QColor(Qt::black));       // default style
        EXPECT_EQ(at(1, 1), QColor(Qt::white));         // background
        EXPECT_EQ(at(14, 3), QColor(Qt::white));
        // 3 pt are 4 pixels at 96 dpi and 8 at 192: two pixels off the
        // line's middle are still on it only at the higher resolution.
        EXPECT_EQ(at(14, 5, 2) == QColor(Qt::green), dpi == 192.0);
        // The table was asked for the viewed rectangle.
        ASSERT_FALSE(table->queried.isEmpty());
        // The window is the plain scene rectangle, without a margin for the width of borders or
        // dots.
        EXPECT_EQ(table->queried.last(), QRectF(0, 0, 20, 10));
    }
}

TEST_F(MapRender, OnlyVisibleLayersDrawAndTheTopOneWins)
{
    // Red covers x from 0 to 10 and blue from 5 to 15, so x = 7 lies in both and shows which layer
    // is on top, while x = 2 lies in red alone.
    auto bottomTable = std::make_shared<MemoryTable>();
    bottomTable->add(rect(0, 0, 10, 10), std::make_shared<PolygonFillStyleImpl>(Qt::red));
    auto topTable = std::make_shared<MemoryTable>();
    topTable->add(rect(5, 0, 10, 10), std::make_shared<PolygonFillStyleImpl>(Qt::blue));

    Map map;
    Layer *bottom = render->createLayerForDataObject(bottomTable);
    Layer *top = render->createLayerForDataObject(topTable);
    map.addLayer(bottom);
    auto *group = new LayerGroup;
    // Index 0 is the top of the tree. layers() lists from the top down, through groups, so the
    // layer inside this group comes before the one added first and is drawn over it.
    map.rootGroup()->insert(0, group);
    group->append(top);
    ASSERT_EQ(map.layers(), (QList<Layer *>{top, bottom}));

    const MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));
    // Renders the map again for each question, so every visibility change below is seen at once.
    const auto colorAt = [&](double x) {
        const QPointF p = viewport.mapToDevice(QPointF(x, 5));
        return MapRenderer().render(map, viewport, 96).pixelColor(p.toPoint());
    };
    EXPECT_EQ(colorAt(7), QColor(Qt::blue));
    EXPECT_EQ(colorAt(2), QColor(Qt::red));

    group->setVisible(false); // hides the layers inside
    EXPECT_EQ(colorAt(7), QColor(Qt::red));
    group->setVisible(true);
    top->setVisible(false);
    EXPECT_EQ(colorAt(7), QColor(Qt::red));
    bottom->setVisible(false);
    EXPECT_EQ(colorAt(7), QColor(Qt::white));
}

// The layer's settings, given as the properties dialog gives them: a style
// for every feature (whatever the layer's own provider), its zoom range and
// its opacity. The square's middle shows the outcome.
TEST_F(MapRender, LayerPropertiesRestyleHideAndFadeTheLayer)
{
    // Has an entry for polygons and for no other kind of geometry.
    auto cyanFill = std::make_shared<CollectionStyle>();
    cyanFill->setStyle(QString::fromLatin1(PolygonalGeometryClass::Id),
                       std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(Qt::black),
                                                          std::make_shared<PolygonFillStyleImpl>(Qt::cyan)));
    using Change = std::function<void(FeatureLayerProperties &)>;
    const auto zoom = [](double min, double max) {
        return Change([min, max](FeatureLayerProperties &p) {
            VisibilityConstraints c;
            c.setEnabled(true);
            c.setZoomMin(min);
            c.setZoomMax(max);
            p.setVisibilityConstraints(c);
        });
    };
    // All samples are taken at (5, 5), inside the red square. Half opacity mixes red evenly with
    // the white ground: 255 for red, and 255 / 2, about 128, for green and blue. A uniform style
    // lacking an entry for polygons leaves the square undrawn; it does not fall back to the
    // feature's own style.
    const struct
    {
        const char *name;
        Change change;
        QColor expected;
    } cases[] = {
        {"own styles", [](FeatureLayerProperties &) {}, Qt::red},
        {"uniform style",
         [&](FeatureLayerProperties &p) {
             p.setUniformStyle(cyanFill);
             p.setShowUniformly(true);
         },
         Qt::cyan},
        {"uniform style switched off keeps it but draws the own",
         [&](FeatureLayerProperties &p) {
             p.setUniformStyle(cyanFill);
             p.setShowUniformly(false);
         },
         Qt::red},
        {"uniform style without an entry for polygons", [](FeatureLayerProperties &p) { p.setShowUniformly(true); },
         Qt::white},
        {"zoom range holding the view's width of 20", zoom(10, 30), Qt::red},
        {"zoom range below it", zoom(1, 19), Qt::white},
        {"zoom range above it", zoom(21, 1000), Qt::white},
        {"half opaque", [](FeatureLayerProperties &p) { p.setOpacity(50); }, QColor(255, 128, 128)},
        {"transparent", [](FeatureLayerProperties &p) { p.setOpacity(0); }, Qt::white},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Table, layer and map are new for each case, so no setting carries over to the next.
        const auto table = sampleTable();
        auto *layer = dynamic_cast<TableLayer *>(render->createLayerForDataObject(table));
        ASSERT_NE(layer, nullptr);
        Map map;
        map.addLayer(layer);
        const std::shared_ptr<FeatureLayerProperties> properties = layer->featureLayerProperties();
        c.change(*properties);
        layer->setProperties(properties);
        const MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));
        const QColor got = MapRenderer().render(map, viewport, 96).pixelColor(viewport.mapToDevice({5, 5}).toPoint());
        // A tolerance of 2 per channel absorbs rounding in the opacity mix.
        EXPECT_NEAR(got.red(), c.expected.red(), 2);
        EXPECT_NEAR(got.green(), c.expected.green(), 2);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2);
        // The overriding style follows the switch and not the stored style: it is null when a
        // uniform style is set but switched off, and present when the switch is on without one.
        EXPECT_EQ(layer->overridenStyle() != nullptr, properties->showUniformly());
    }
}

// A table kind no extension serves.
class PlainTable : public MemoryTable
{
};

TEST_F(MapRender, LayersForDataObjects)
{
    // No extension for the kind: a plain table layer with the default styles.
    auto plain = std::make_shared<PlainTable>();
    plain->add(rect(0, 0, 10, 10), std::make_shared<PolygonFillStyleImpl>(Qt::blue));
    std::unique_ptr<Layer> layer(render->createLayerForDataObject(plain));
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(dynamic_cast<OwnStyleLayer *>(layer.get()), nullptr); // a PlainTable is a MemoryTable
    EXPECT_EQ(layer->name(), "memory");
    // A null table gives a null layer, so callers can test the result and need not check the table
    // first.
    EXPECT_EQ(render->createLayerForDataObject(nullptr), nullptr);

    // A Render without the fixture's extension. For the same table it now falls back to a generic
    // TableLayer, which finds the geometry attribute by itself.
    Render bare;
    std::unique_ptr<Layer> generic(bare.createLayerForDataObject(plain));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(dynamic_cast<OwnStyleLayer *>(generic.get()), nullptr);
    EXPECT_EQ(static_cast<TableLayer *>(generic.get())->geometryAttributeName(), GeometryName);

    Map map;
    // release() is needed because the map holds the layer from here on; with get(), the unique_ptr
    // would still delete it at the end of the test.
    map.addLayer(generic.release());
    const MapViewport viewport(QRectF(0, 0, 100, 100), QRectF(0, 0, 10, 10));
    const QImage image = MapRenderer().render(map, viewport, 96);
    // The generic layer ignores the features' own styles.
    EXPECT_EQ(image.pixelColor(50, 50), PolygonFillStyleImpl().color());
}

// A table kind that knows the styles of its features.
class StyledTable : public MemoryTable, public HasStyles
{
protected:
    // Makes a new style object at each call, so a comparison with the result has to go by value.
    StyleWithDataList usedStyles_impl() const override { return {StyleWithData(std::make_shared<PointStyleImpl>(Qt::red), 7)}; }
};

TEST_F(MapRender, TableLayersReportTheStylesOfTheirTable)
{
    // StyledTable derives from MemoryTable and so gets its layer from the fixture's extension,
    // too. The layer passes on the table's styles; for a table without HasStyles the list is
    // empty.
    const std::unique_ptr<Layer> styled(render->createLayerForDataObject(std::make_shared<StyledTable>()));
    const auto used = static_cast<TableLayer *>(styled.get())->usedStyles();
    ASSERT_EQ(used.size(), 1);
    EXPECT_TRUE(used.first() == StyleWithData(std::make_shared<PointStyleImpl>(Qt::red), 7));

    const std::unique_ptr<Layer> plain(render->createLayerForDataObject(sampleTable()));
    EXPECT_TRUE(static_cast<TableLayer *>(plain.get())->usedStyles().isEmpty());
}

TEST_F(MapRender, EditableLayerBelongsToTheMap)
{
    Map map;
    Map other;
    Layer *mine = render->createLayerForDataObject(sampleTable());
    Layer *theirs = render->createLayerForDataObject(sampleTable());
    map.addLayer(mine);
    other.addLayer(theirs);
    int changes = 0;
    // Counts two changes below: from none to `mine`, then from `mine` back to none.
    QObject::connect(&map, &Map::editableLayerChanging, [&](Layer *) { ++changes; });
    map.setEditableLayer(mine);
    EXPECT_EQ(map.editableLayer(), mine);
    // A layer of another map is not accepted, and the previous choice is not kept either: the map
    // ends up with no editable layer.
    map.setEditableLayer(theirs);
    EXPECT_EQ(map.editableLayer(), nullptr);
    EXPECT_EQ(changes, 2);
    map.setEditableLayer(mine);
    // Deleting the layer directly must take it out of the tree and clear the editable layer;
    // otherwise the map would keep a dangling pointer.
    delete mine;
    EXPECT_EQ(map.editableLayer(), nullptr);
    EXPECT_TRUE(map.layers().isEmpty());
}

} // namespace

namespace {

// A fill that counts the vertices it is given to draw.
class CountingFill : public PolygonFillStyleImpl
{
public:
    // The counter is shared, so vertices drawn by a clone are counted together with those of the
    // style it was copied from.
    CountingFill(const QColor &color, std::shared_ptr<int> vertices)
        : PolygonFillStyleImpl(color), m_vertices(std::move(vertices))
    {
    }
    CountingFill *clone() const override { return new CountingFill(*this); }
    void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx) const override
    {
        // Counts the rings as they arrive, which is after the renderer has thinned them out, and
        // then draws as usual. The counter can be raised in this const method because only the
        // pointer is const, not the int behind it.
        for (const QPolygonF &ring : polygon->rings())
            *m_vertices += ring.size();
        PolygonFillStyleImpl::drawPolygon(polygon, ctx);
    }

private:
    std::shared_ptr<int> m_vertices;
};

QPolygonF circle(QPointF centre, double radius, int vertices)
{
    QPolygonF ring;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2 * M_PI * i / vertices;
        ring.append(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    // Repeats the first vertex to close the ring, so the result has one point more than asked for:
    // 50 vertices give 51.
    ring.append(ring.first());
    return ring;
}

// Gives the largest difference of a single colour channel over all pixels; alpha is left out. `b`
// must be at least as large as `a`.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

// Vertices within a pixel of the drawn line are left out of drawing; the
// picture stays that of the full shape, and a shape smaller than a pixel
// still draws its pixel.
TEST_F(MapRender, DenseShapesDrawWithFewerVerticesAndTheSamePicture)
{
    struct Shape
    {
        const char *name;
        QPolygonF ring;
        int mostVertices;
    };
    // At 10 pixels per map unit the dense circle has a radius of 30 pixels and an outline of about
    // 188, so 400 vertices is a little over two per pixel, down from 20001. The other two shapes
    // are 0.5 and 0.4 pixels wide; their limits are their full vertex counts.
    const std::vector<Shape> shapes = {
        {"dense circle", circle(QPointF(6, 5), 3, 20000), 400},
        {"ring below a pixel", QPolygonF(QRectF(15.02, 5.02, 0.05, 0.05)), 5},
        {"dense ring below a pixel", circle(QPointF(17.03, 2.03), 0.02, 50), 51},
    };
    const MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto vertices = std::make_shared<int>(0);
        auto table = std::make_shared<MemoryTable>();
        table->add(std::make_shared<geometry::PolygonImpl>(nullptr, shape.ring),
                   std::make_shared<CountingFill>(Qt::blue, vertices));
        Map map;
        map.addLayer(render->createLayerForDataObject(table));
        const QImage drawn = MapRenderer().render(map, viewport, 96);
        EXPECT_LE(*vertices, shape.mostVertices);
        // Four points are a closed triangle, the least that still has an area. A count of 0 would
        // mean that the shape was dropped altogether.
        EXPECT_GE(*vertices, 4);

        // The full shape, drawn by hand.
        QImage full(drawn.size(), drawn.format());
        full.fill(Qt::white);
        QPainter painter(&full);
        painter.setRenderHint(QPainter::Antialiasing);
        const Context ctx(&painter, &viewport, 96);
        // Uses the plain fill, so the counter is untouched, and transforms the ring to device
        // coordinates itself, which keeps every vertex.
        PolygonFillStyleImpl(Qt::blue).draw(
            geometry::PolygonImpl(nullptr, shape.ring).transformed(viewport.sceneToDevice()), ctx);
        painter.end();
        // Leaving out vertices may shift the coverage of edge pixels a little; 32 of 255 per
        // channel is accepted.
        EXPECT_LE(largestDifference(drawn, full), 32);
        // The comparison above would also pass if a tiny shape were missing, since its full
        // drawing is faint. Therefore at least one pixel must differ from white.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += drawn.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 0);
    }
}

// Points of a pass are blended in batches on other threads; the picture is
// the one drawing each feature in turn with the same sprites gives, partial
// pictures included.
TEST_F(MapRender, PointsBlendedInBatchesDrawAsOneByOne)
{
    const MapViewport viewport(QRectF(0, 0, 300, 200), QRectF(0, 0, 30, 20));
    // Two of three points are opaque and every third is translucent. The translucent ones make the
    // order matter: blending the same sprites in another order would give other colours.
    const auto opaque = std::make_shared<PointStyleImpl>(QColor(200, 30, 90), UnitSize(Unit::point(), 5));
    const auto translucent = std::make_shared<PointStyleImpl>(QColor(20, 90, 200, 120), UnitSize(Unit::point(), 7));
    const auto square = std::make_shared<PolygonFillStyleImpl>(QColor(0, 160, 0, 100));
    struct Case
    {
        const char *name;
        int points;
        int squareEvery; // 0: no squares among the points
        QRectF area;      // where the points fall, in map units
    };
    // With 7000, squares come in at i = 3500, 10500 and so on up to 38500, six in all; with 100,
    // at 50, 150 and 250. A point blended on the wrong side of a translucent square would change
    // the picture. The third case lets points fall up to one map unit outside the view, so that
    // sprites are cut at the edges.
    const std::vector<Case> cases = {
        {"points of two styles", 40000, 0, QRectF(0, 0, 30, 20)},
        {"points between translucent squares", 40000, 7000, QRectF(0, 0, 30, 20)},
        {"points over the picture's edges", 20000, 0, QRectF(-1, -1, 32, 22)},
        {"a few points", 300, 100, QRectF(0, 0, 30, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_shared<MemoryTable>();
        std::vector<std::pair<std::shared_ptr<geometry::Geometry>, StylePtr>> features;
        // A constant seed, so that each run draws the same features. They are collected once and
        // used for both pictures.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(c.area.left(), c.area.right()), y(c.area.top(), c.area.bottom());
        for (int i = 0; i < c.points; ++i) {
            // The square is added in front of the point of the same step and does not replace it:
            // the small case has 300 points and 3 squares.
            if (c.squareEvery && i % c.squareEvery == c.squareEvery / 2)
                features.emplace_back(rect(x(random), y(random), 6, 4), square);
            features.emplace_back(std::make_shared<geometry::PointImpl>(nullptr, x(random), y(random)),
                                  i % 3 ? StylePtr(opaque) : StylePtr(translucent));
        }
        for (const auto &[geometry, style] : features)
            table->add(geometry, style);
        // What the layer's window query hands over.
        const QRectF view = viewport.sceneRect();
        // Removes what MemoryTable::inRect would not find, by the same condition turned round. The
        // two must stay in step: a point outside the view whose sprite reaches into it is left out
        // by the layer, so the drawing by hand has to leave it out as well.
        features.erase(std::remove_if(features.begin(), features.end(),
                                      [&](const auto &feature) {
                                          const QRectF bounds = feature.first->boundingRect();
                                          return !bounds.intersects(view) && !view.contains(bounds.topLeft());
                                      }),
                       features.end());
        Map map;
        map.addLayer(render->createLayerForDataObject(table));
        // Without an interval a partial picture comes after each feature: asked for in the small case only.
        std::vector<QImage> partial;
        MapRenderer renderer;
        renderer.setPartialInterval(std::chrono::milliseconds(0));
        // True for the 303 features of the small case alone. With the others, a picture per
        // feature would mean tens of thousands of images.
        const bool partials = features.size() < 1000;
        // An empty callback asks for no partial pictures, which leaves the renderer to draw the
        // large cases in one go.
        const QImage drawn = renderer.render(QList<const Layer *>{map.layers().first()}, viewport, 96, nullptr, &map,
                                             partials ? MapRenderer::PartialPicture([&](const QImage &image) {
                                                 partial.push_back(image);
                                             })
                                                      : MapRenderer::PartialPicture());

        // Each feature in turn, its sprite blended at once; the picture after `count` features.
        const auto byHand = [&](std::size_t count) {
            QImage image(drawn.size(), drawn.format());
            image.setDotsPerMeterX(drawn.dotsPerMeterX());
            image.setDotsPerMeterY(drawn.dotsPerMeterY());
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            MapContext ctx(&painter, viewport, 96, &map);
            ctx.setResolutionMode(Context::ContextResolution);
            ctx.setSymbolScaling(Context::ScaleTo96);
            SpriteCache sprites;
            ctx.setSpriteCache(&sprites);
            for (std::size_t i = 0; i < count; ++i)
                features[i].second->draw(geometry::GeometryConstPtr(features[i].first->transformed(viewport.sceneToDevice())), ctx);
            painter.end();
            return image;
        };
        // Exact equality, with no tolerance: batching may change neither the order nor the
        // rounding of the blending.
        EXPECT_TRUE(drawn == byHand(features.size()));
        if (partials) {
            ASSERT_EQ(partial.size(), features.size());
            // Picture i shows i + 1 features. Just every 37th is compared, nine in all, because
            // byHand() draws everything again for each one.
            for (std::size_t i = 0; i < partial.size(); i += 37)
                EXPECT_TRUE(partial[i] == byHand(i + 1)) << "after " << i + 1 << " features";
        }
    }
}

// A pass longer than the interval hands over its picture so far between
// features; the pictures grow towards the final one.
TEST_F(MapRender, LongPassesHandOverTheirPictureSoFar)
{
    auto table = std::make_shared<MemoryTable>();
    for (int i = 0; i < 4; ++i)
        table->add(rect(1 + 5 * i, 1, 3, 3), std::make_shared<PolygonFillStyleImpl>(Qt::red));
    std::unique_ptr<Layer> layer(render->createLayerForDataObject(table));
    const MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));
    const auto redAt = [&](const QImage &image, int i) {
        return image.pixelColor(viewport.mapToDevice(QPointF(2.5 + 5 * i, 2.5)).toPoint()) == QColor(Qt::red);
    };

    std::vector<QImage> partial;
    MapRenderer renderer;
    renderer.setPartialInterval(std::chrono::milliseconds(0));
    const QImage final =
        renderer.render({layer.get()}, viewport, 96, nullptr, nullptr, [&](const QImage &image) { partial.push_back(image); });
    ASSERT_EQ(partial.size(), 4u);
    for (int shown = 0; shown < 4; ++shown)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(redAt(partial[std::size_t(shown)], i), i <= shown) << shown << " " << i;
    EXPECT_EQ(partial.back(), final);

    // The default interval: a short pass shows only its final picture.
    partial.clear();
    MapRenderer().render({layer.get()}, viewport, 96, nullptr, nullptr, [&](const QImage &image) { partial.push_back(image); });
    EXPECT_TRUE(partial.empty());
}

// A fill that takes a while, as a region of many vertices does.
class SlowFill : public PolygonFillStyleImpl
{
public:
    using PolygonFillStyleImpl::PolygonFillStyleImpl;
    SlowFill *clone() const override { return new SlowFill(*this); }

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        // Draws first and waits afterwards, so the time counts towards this feature. sleep_for
        // waits at least the given time, so each feature takes 4 ms or more, beyond the 2 ms
        // interval used below.
        PolygonFillStyleImpl::draw_impl(geometry, ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
};

// Few features that each take longer than the interval: the picture so far
// comes after each of them, not only every few dozen features.
TEST_F(MapRender, FewSlowFeaturesEachHandOverThePictureSoFar)
{
    auto table = std::make_shared<MemoryTable>();
    for (int i = 0; i < 6; ++i)
        table->add(rect(1 + 3 * i, 1, 2, 2), std::make_shared<SlowFill>(Qt::red));
    std::unique_ptr<Layer> layer(render->createLayerForDataObject(table));
    const MapViewport viewport(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));
    std::vector<QImage> partial;
    MapRenderer renderer;
    renderer.setPartialInterval(std::chrono::milliseconds(2));
    const QImage final =
        renderer.render({layer.get()}, viewport, 96, nullptr, nullptr, [&](const QImage &image) { partial.push_back(image); });
    // One picture per feature, the last included. If the clock were looked at only after a group
    // of features, a pass of six would hand over fewer.
    ASSERT_EQ(partial.size(), 6u);
    EXPECT_EQ(partial.back(), final);
}

TEST(MapClone, CopiesTheTreeItsNamesVisibilityAndEditableLayerAndShareNothing)
{
    const auto table = std::make_shared<PlainTable>();
    Map map;
    map.setCoordSystem(table->coordSystem());
    auto *roads = new TableLayer(table);
    roads->setName(QStringLiteral("roads"));
    auto *group = new LayerGroup;
    group->setName(QStringLiteral("water"));
    group->setVisible(false);
    auto *rivers = new TableLayer(table);
    rivers->setName(QStringLiteral("rivers"));
    group->append(rivers);
    map.rootGroup()->append(roads);
    map.rootGroup()->append(group);
    // The editable layer sits inside a hidden group, so the copy has to find its counterpart in
    // the nested tree, not just among the top items.
    map.setEditableLayer(rivers);

    const std::unique_ptr<Map> copy(map.clone());
    // Without a parent the copy belongs to the unique_ptr alone.
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->coordSystem(), map.coordSystem());
    ASSERT_EQ(copy->rootGroup()->count(), 2);
    const auto *copiedGroup = qobject_cast<LayerGroup *>(copy->rootGroup()->item(1));
    ASSERT_NE(copiedGroup, nullptr);
    EXPECT_EQ(copiedGroup->name(), QStringLiteral("water"));
    EXPECT_FALSE(copiedGroup->isVisible());
    // layers() goes through groups even when they are hidden, so `rivers` is listed second.
    const QList<Layer *> layers = copy->layers();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0]->name(), QStringLiteral("roads"));
    EXPECT_EQ(layers[1]->name(), QStringLiteral("rivers"));
    EXPECT_NE(layers[1], rivers);
    // The copy edits its own copy of the editable layer.
    EXPECT_EQ(copy->editableLayer(), layers[1]);
    // Renaming a layer of the copy must leave the one in the first map alone.
    layers[0]->setName(QStringLiteral("renamed"));
    EXPECT_EQ(roads->name(), QStringLiteral("roads"));
}
