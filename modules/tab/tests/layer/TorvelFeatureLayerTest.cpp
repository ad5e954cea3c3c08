// The TAB layer on a map: features of a TAB file drawn where GDAL reads
// them, each with its own style, and the styles it reports.

#include "../rewrite/RewriteSupport.h"

#include <norvia/tab/layer/TorvelFeatureLayer.h>

#include <norvia/Render.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QPainter>

#include <cmath>

#include <gdal.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

namespace norvia {
namespace {

struct GdalFeature
{
    const char *wkt;
    const char *style;
};

// Scene 0..100 × 0..60, placed off the middle so a mirrored y shows.
const GdalFeature Features[] = {
    {"POLYGON ((10 5,30 5,30 25,10 25,10 5))",
     "BRUSH(fc:#ff0000,id:\"mapinfo-brush-2\");PEN(c:#0000ff,w:3px,id:\"mapinfo-pen-2\")"},
    {"LINESTRING (50 50,90 50)", "PEN(c:#00c000,w:5px,id:\"mapinfo-pen-2\")"},
    {"POINT (70 15)", "SYMBOL(c:#ff00ff,s:24pt,id:\"mapinfo-sym-34\")"},
};
const QColor Red(0xff, 0, 0), Blue(0, 0, 0xff), Green(0, 0xc0, 0), Magenta(0xff, 0, 0xff), White(Qt::white);

QString writeStyledTable(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("styled.tab"));
    testing::GdalTableSpec spec;
    spec.layerName = "styled";
    spec.fields = {{"num", OFTInteger}};
    std::vector<testing::GdalFeatureSpec> features;
    int num = 0;
    for (const auto &f : Features) {
        handles::OgrGeometry geometry = testing::gdalGeometry(QString::fromLatin1(f.wkt));
        EXPECT_TRUE(geometry) << f.wkt;
        features.push_back({{QString::number(num++)}, std::move(geometry), QString::fromLatin1(f.style)});
    }
    EXPECT_TRUE(testing::writeGdalTable(path, spec, std::move(features)));
    return path;
}

// What GDAL reads back of the written file: the stored (grid-snapped) vertices per feature.
QList<QPolygonF> gdalVertices(const QString &path)
{
    QList<QPolygonF> result;
    const testing::GdalPeer gdal(path);
    EXPECT_NE(gdal.dataset(), nullptr);
    OGRLayerH layer = gdal.layer();
    OGR_L_ResetReading(layer);
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
        if (OGR_G_GetGeometryCount(geometry) > 0)
            geometry = OGR_G_GetGeometryRef(geometry, 0); // the polygon's ring
        QPolygonF points;
        for (int i = 0; i < OGR_G_GetPointCount(geometry); ++i)
            points << QPointF(OGR_G_GetX(geometry, i), OGR_G_GetY(geometry, i));
        result << points;
    }
    return result;
}

class TabLayer : public ::testing::Test
{
protected:
    // The built-in pens and symbols, as the style catalogue gives them to the application.
    static void SetUpTestSuite()
    {
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
        Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    }

    void SetUp() override
    {
        path = writeStyledTable(testing::newScratchDir());
        opened = testing::openTab(path);
        ASSERT_TRUE(opened.table);
        render.extensionManager()->addExtension(new render::TableLayerExtensionTemplate<TabTable, TorvelFeatureLayer>);
    }

    QImage draw(const Render &with, const std::shared_ptr<dp::DataObject> &object) const
    {
        render::Map map;
        render::Layer *layer = with.createLayerForDataObject(object);
        EXPECT_TRUE(layer);
        map.addLayer(layer);
        return render::MapRenderer().render(map, viewport, 96);
    }

    QColor at(const QImage &image, const QPointF &scene) const
    {
        const QPointF device = viewport.mapToDevice(scene);
        return image.pixelColor(int(device.x()), int(device.y()));
    }

    QString path;
    testing::OpenedTab opened;
    Render render;
    const render::MapViewport viewport{QRectF(0, 0, 400, 240), QRectF(0, 0, 100, 60)}; // 4 pixels per unit
};

TEST_F(TabLayer, FeaturesDrawWhereGdalReadsThemWithTheirOwnStyles)
{
    const QList<QPolygonF> gdal = gdalVertices(path);
    ASSERT_EQ(gdal.size(), 3);
    const QRectF square = gdal[0].boundingRect();
    const QPointF lineMiddle = (gdal[1].first() + gdal[1].last()) / 2;
    const QPointF point = gdal[2].first();

    std::unique_ptr<render::Layer> made(render.createLayerForDataObject(opened.table));
    ASSERT_TRUE(dynamic_cast<TorvelFeatureLayer *>(made.get()));

    const QImage image = draw(render, opened.table);
    EXPECT_EQ(at(image, square.center()), Red);
    EXPECT_EQ(at(image, QPointF(square.left(), square.center().y())), Blue);
    EXPECT_EQ(at(image, QPointF(square.right(), square.center().y())), Blue);
    EXPECT_EQ(at(image, QPointF(square.left() - 1.5, square.center().y())), White);
    EXPECT_EQ(at(image, QPointF(square.center().x(), square.top() - 1.5)), White);
    EXPECT_EQ(at(image, lineMiddle), Green);
    EXPECT_EQ(at(image, lineMiddle + QPointF(0, 1.5)), White);
    EXPECT_EQ(at(image, point), Magenta);
    // Mirrored in y, nothing would be there.
    EXPECT_EQ(at(image, QPointF(square.center().x(), 60 - square.center().y())), White);
    EXPECT_EQ(at(image, QPointF(point.x(), 60 - point.y())), White);

    // Through the transactional wrapper the map shows, the same picture.
    auto wrapped = dp::TransactionalTable::wrapIfTable(opened.table);
    ASSERT_NE(wrapped, opened.table);
    EXPECT_EQ(draw(render, wrapped), image);

    // A plain table layer draws the same features in its one default style.
    const QImage plain = draw(Render(), opened.table);
    EXPECT_NE(at(plain, square.center()), Red);
    EXPECT_NE(at(plain, lineMiddle), Green);
    EXPECT_NE(at(plain, point), Magenta);
}

// A table that knows nothing of styles.
class BareTable : public dp::Table, public dp::TableImpl<BareTable, dp::QuerySelectAll>
{
public:
    dp::TableSchema tableSchema() const override { return {}; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        return std::make_unique<dp::InMemorySequence>(QVector<dp::FeaturePtr>());
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }
};

// A view of the batch tests: a scene in a system at a resolution, 500 x 300 pixels.
struct BatchView
{
    const char *label;
    QRectF scene;
    cs::CoordSystemPtr system;
    double dpi;

    render::MapViewport viewport() const { return render::MapViewport(QRectF(0, 0, 500, 300), scene, system); }
};

QImage batchPicture(const Render &render, const std::shared_ptr<dp::DataObject> &object, const BatchView &view)
{
    render::Map map;
    map.addLayer(render.createLayerForDataObject(object));
    return render::MapRenderer().render(map, view.viewport(), view.dpi);
}

// Every view drawn from the table's batches (`hasBatches` tells they are
// there), from its wrapper with no edits, and again with one feature written
// back as it was: one picture, and not the empty table's.
template <class HasBatches>
void expectBatchesDrawAsFeatures(const Render &render, const std::shared_ptr<dp::DataObject> &table,
                                 const std::shared_ptr<dp::DataObject> &wrapped, dp::TransactionalTable &edits,
                                 const std::vector<BatchView> &views, const HasBatches &hasBatches)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "an edit in the history" : "no edits");
        if (edited) {
            const dp::CursorPtr first = edits.select(dp::QuerySelectAll(edits.tableSchema().names()));
            ASSERT_TRUE(first->moveNext());
            edits.modifyFeature(std::make_shared<dp::Feature>(*first->item()));
            ASSERT_TRUE(edits.hasChanges());
        }
        for (const BatchView &view : views) {
            SCOPED_TRACE(view.label);
            ASSERT_TRUE(view.system);
            EXPECT_TRUE(hasBatches(view));
            const QImage batched = batchPicture(render, table, view);
            EXPECT_EQ(batched, batchPicture(render, wrapped, view));
            EXPECT_NE(batched, batchPicture(render, std::make_shared<BareTable>(), view));
        }
    }
}

// A table of points hands its layer batches of positions and styles instead
// of features, also through the transactional wrapper while it holds no
// edits; with an edit the layer reads the wrapper's features. All give the
// same picture: whole, cut by the view, seen in another system, at another
// resolution, with rows of other kinds in between. A deletion shows.
TEST_F(TabLayer, PointBatchesDrawAsTheirFeatures)
{
    const QString points = testing::writeStyledPointTable(testing::newScratchDir(), 2600);
    testing::appendInPlace(points, {QStringLiteral("MULTIPOINT ((30 30),(31 31))"), QStringLiteral("POINT (32.5 30)")});
    const testing::OpenedTab table = testing::openTab(points, dp::Access_ReadOnly);
    ASSERT_TRUE(table.table);
    // Only a writable table is wrapped.
    const testing::OpenedTab writable = testing::openTab(points, dp::Access_ReadWrite);
    ASSERT_TRUE(writable.table);
    const auto wrapped = dp::TransactionalTable::wrapIfTable(writable.table);
    ASSERT_FALSE(dynamic_cast<const render::PointBatchSource *>(wrapped.get()));
    auto &edits = dynamic_cast<dp::TransactionalTable &>(*wrapped);

    const cs::CoordSystemPtr wgs = table.table->coordSystem();
    const cs::CoordSystemPtr mercator = testing::shippedFactory()->createFromEpsg(3857);
    const std::vector<BatchView> views = {
        {"whole", QRectF(-5, -5, 110, 90), wgs, 96},
        {"cut by the view", QRectF(12.4, 7.6, 40, 30), wgs, 96},
        {"another system", QRectF(1e6, 1e6, 6e6, 5e6), mercator, 96},
        {"another resolution", QRectF(20, 20, 20, 12), wgs, 192},
    };
    expectBatchesDrawAsFeatures(render, table.table, wrapped, edits, views, [&](const BatchView &view) {
        return table.table->selectPointBatches(dp::GeoRect(view.scene, view.system)) != nullptr;
    });
    const BatchView &whole = views[0];
    const QImage before = batchPicture(render, wrapped, whole);
    edits.discardChanges();
    const dp::CursorPtr all = edits.select(dp::QuerySelectAll(edits.tableSchema().names()));
    QList<dp::FeatureId> ids;
    while (all->moveNext())
        ids.append(all->item()->id());
    edits.deleteFeatures(ids.mid(0, ids.size() / 2));
    EXPECT_NE(batchPicture(render, wrapped, whole), before);
    edits.discardChanges();
    EXPECT_EQ(batchPicture(render, wrapped, whole), before);
}

// Rows of lines and areas in turn on a grid of 5-unit cells: a square with a
// hole, two squares of which the second lies across the scene, a zigzag, two
// strokes, a ring far smaller than a pixel with many corners, a two-point
// line (an object of another kind) and a zigzag across the whole scene
// (crossing every band of the picture); fills, pens (solid, dashed,
// doubled) and widths (up to 7 pixels, across the picture's bands) vary.
QString writeStyledShapeTable(const QString &dir, int count)
{
    const QString path = QDir(dir).filePath(QStringLiteral("styled_shapes.tab"));
    const handles::OgrSpatialReference srs = testing::gdalEpsg(4326, true);
    testing::GdalTableSpec spec;
    spec.layerName = "styled_shapes";
    spec.srs = srs.get();
    spec.fields = {{"num", OFTInteger}};
    const QString fills[] = {QStringLiteral("#ff0000"), QStringLiteral("#00a0ff"), QStringLiteral("#208020")};
    std::vector<testing::GdalFeatureSpec> features;
    for (int i = 0; i < count; ++i) {
        const double x = (i % 20) * 5.0, y = (i / 20) * 5.0;
        const auto square = [](double left, double bottom, double side) {
            return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)").arg(left).arg(bottom).arg(left + side).arg(bottom + side);
        };
        QString wkt;
        switch (i % 7) {
        case 0: wkt = QStringLiteral("POLYGON (%1,%2)").arg(square(x, y, 4), square(x + 1, y + 1, 2)); break;
        case 1: wkt = QStringLiteral("MULTIPOLYGON ((%1),(%2))").arg(square(x, y, 3), square(95 - x, 70 - y, 2)); break;
        case 2:
            wkt = QStringLiteral("LINESTRING (%1 %2,%3 %4,%5 %2,%6 %4,%7 %2)")
                      .arg(x).arg(y).arg(x + 1.03).arg(y + 3.7).arg(x + 2.01).arg(x + 3.3).arg(x + 4.2);
            break;
        case 3:
            wkt = QStringLiteral("MULTILINESTRING ((%1 %2,%3 %4,%3 %2),(%1 %4,%3 %5))")
                      .arg(x).arg(y).arg(x + 4).arg(y + 2).arg(y + 4);
            break;
        case 4: {
            QStringList corners;
            for (int k = 0; k < 12; ++k)
                corners << QStringLiteral("%1 %2").arg(x + 2 + 0.01 * std::cos(k * M_PI / 6)).arg(y + 2 + 0.01 * std::sin(k * M_PI / 6));
            corners << corners.first();
            wkt = QStringLiteral("POLYGON ((%1))").arg(corners.join(QLatin1Char(',')));
            break;
        }
        case 5: wkt = QStringLiteral("LINESTRING (%1 %2,%3 %4)").arg(x).arg(y).arg(x + 4).arg(y + 4); break;
        default: {
            QStringList corners;
            for (int k = 0; k <= 40; ++k)
                corners << QStringLiteral("%1 %2").arg(x + (k % 2 ? 3.7 : 0.2) + 0.013 * k).arg(-2 + 2.1 * k);
            wkt = QStringLiteral("LINESTRING (%1)").arg(corners.join(QLatin1Char(',')));
            break;
        }
        }
        const int pens[] = {2, 5, 59};
        const QString style = QStringLiteral("BRUSH(fc:%1,id:\"mapinfo-brush-%2\");PEN(c:#%3,w:%4px,id:\"mapinfo-pen-%5\")")
                                  .arg(fills[i % 3])
                                  .arg(i / 2 % 2 ? 2 : 5)
                                  .arg(QString::number(0x101010 * (i % 7), 16).rightJustified(6, QLatin1Char('0')))
                                  .arg(i % 5 == 0 ? 7 : 1 + i % 3)
                                  .arg(pens[i / 3 % 3]);
        handles::OgrGeometry geometry = testing::gdalGeometry(wkt);
        EXPECT_TRUE(geometry) << wkt.toStdString();
        features.push_back({{QString::number(i)}, std::move(geometry), style});
    }
    EXPECT_TRUE(testing::writeGdalTable(path, spec, std::move(features))) << path.toStdString();
    return path;
}

// A table of lines and areas hands its layer batches of device shapes on a
// raster pass, also through the transactional wrapper while it holds no
// edits; with an edit the layer reads the wrapper's features. All give the
// same picture: whole, cut by the view (parts far outside it left out), at
// another resolution, zoomed in so far that rings keep most vertices, with
// rows of other kinds in between; a view in another system draws features.
TEST_F(TabLayer, ShapeBatchesDrawAsTheirFeatures)
{
    const QString shapes = writeStyledShapeTable(testing::newScratchDir(), 300);
    testing::appendInPlace(shapes, {QStringLiteral("MULTIPOINT ((30 30),(31 31))"), QStringLiteral("POINT (32.5 30)")});
    const testing::OpenedTab table = testing::openTab(shapes, dp::Access_ReadOnly);
    ASSERT_TRUE(table.table);
    const testing::OpenedTab writable = testing::openTab(shapes, dp::Access_ReadWrite);
    ASSERT_TRUE(writable.table);
    const auto wrapped = dp::TransactionalTable::wrapIfTable(writable.table);
    auto &edits = dynamic_cast<dp::TransactionalTable &>(*wrapped);

    const cs::CoordSystemPtr wgs = table.table->coordSystem();
    const cs::CoordSystemPtr mercator = testing::shippedFactory()->createFromEpsg(3857);
    const std::vector<BatchView> views = {
        {"whole", QRectF(-5, -5, 110, 90), wgs, 96},
        {"cut by the view", QRectF(12.4, 7.6, 40, 30), wgs, 96},
        {"another resolution", QRectF(20, 20, 20, 12), wgs, 192},
        {"zoomed in", QRectF(21.99, 1.99, 0.03, 0.018), wgs, 96},
        {"another system", QRectF(1e6, 1e6, 6e6, 5e6), mercator, 96},
    };
    expectBatchesDrawAsFeatures(render, table.table, wrapped, edits, views, [&](const BatchView &view) {
        const render::MapViewport device = view.viewport();
        return table.table->selectShapeBatches(dp::GeoRect(view.scene, view.system).transformedToCoordSystem(wgs),
                                               device.sceneToDevice(), device.deviceRect())
               != nullptr;
    });
}

TEST_F(TabLayer, AnswersOfTheLayer)
{
    const auto wrapped = std::dynamic_pointer_cast<dp::Table>(dp::TransactionalTable::wrapIfTable(opened.table));
    const TorvelFeatureLayer layer(wrapped, opened.table);
    EXPECT_EQ(layer.table(), wrapped);
    EXPECT_EQ(layer.geometryAttributeName(), "object");

    // The styles are the TAB table's, also through the wrapper.
    const auto styles = layer.usedStyles();
    EXPECT_EQ(styles.size(), 3);
    EXPECT_EQ(styles, opened.table->usedStyles_impl());
    EXPECT_TRUE(TorvelFeatureLayer(std::make_shared<BareTable>()).usedStyles().isEmpty());

    const std::unique_ptr<TorvelFeatureLayer> copy(layer.clone());
    EXPECT_EQ(copy->table(), wrapped);
    EXPECT_EQ(copy->usedStyles(), styles);

    // One provider of the rendition attribute for every TAB layer.
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    const render::MapContext ctx(&painter, viewport);
    const auto *provider = dynamic_cast<const render::RenditionAttributeStyleProvider *>(layer.featureStyleProvider(ctx));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->attributeName(), "tr$$_rendition");
    EXPECT_EQ(copy->featureStyleProvider(ctx), provider);
    EXPECT_EQ(TorvelFeatureLayer(std::make_shared<BareTable>()).featureStyleProvider(ctx), provider);
}

} // namespace
} // namespace norvia
