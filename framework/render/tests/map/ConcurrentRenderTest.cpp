#include <norvia/render/ConcurrentMapRenderer.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace norvia;
using namespace norvia::render;

namespace {

// Where and how often the layer and its copies drew.
struct Drawings
{
    std::mutex lock;
    QList<QThread *> threads;
};

// A cosmetic layer that notes the thread each of its draws runs on and may
// fail while drawing.
class NotingLayer : public CosmeticLayer
{
public:
    explicit NotingLayer(std::shared_ptr<Drawings> drawings) : m_drawings(std::move(drawings)) {}
    NotingLayer *clone() const override { return new NotingLayer(*this); }
    bool failing = false;

protected:
    void render_impl(const MapContext &ctx) const override
    {
        {
            const std::lock_guard<std::mutex> hold(m_drawings->lock);
            m_drawings->threads.append(QThread::currentThread());
        }
        if (failing)
            throw std::runtime_error("the source went away");
        CosmeticLayer::render_impl(ctx);
    }

private:
    NotingLayer(const NotingLayer &other) = default;
    std::shared_ptr<Drawings> m_drawings;
};

StylePtr redSquares()
{
    return std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(Qt::red),
                                              std::make_shared<PolygonFillStyleImpl>(Qt::red));
}

// Two red squares in a 0..20 × 0..10 scene.
NotingLayer *squares(const std::shared_ptr<Drawings> &drawings)
{
    auto *layer = new NotingLayer(drawings);
    for (const QRectF &square : {QRectF(2, 2, 6, 6), QRectF(12, 1, 4, 4)})
        layer->addFeature({std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(square)), redSquares()});
    return layer;
}

const MapViewport View(QRectF(0, 0, 200, 100), QRectF(0, 0, 20, 10));

QImage directly(const Map &map)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const MapContext ctx(&painter, View, 96, &map);
    MapRenderer().render(map, ctx);
    return image;
}

} // namespace

// The map draws on a thread that is not the caller's, as the same
// renderer draws it on the caller's: onto a picture through the context's
// painter, and through a picture onto a device only the GUI thread may
// paint (a pixmap). Meanwhile the caller handles no events: the one posted
// before is still pending after.
TEST(ConcurrentMapRenderer, DrawsTheMapOnAWorkerWhileTheCallerWaitsWithoutEvents)
{
    const auto drawings = std::make_shared<Drawings>();
    Map map;
    map.rootGroup()->append(squares(drawings));
    const QImage expected = directly(map);
    ASSERT_EQ(expected.pixelColor(50, 50), QColor(Qt::red));

    struct Device
    {
        const char *name;
        std::function<QImage(const std::function<void(QPainter &)> &)> paint;
    };
    const Device devices[] = {
        {"picture",
         [](const std::function<void(QPainter &)> &draw) {
             QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::white);
             QPainter painter(&image);
             draw(painter);
             return image;
         }},
        {"pixmap",
         [](const std::function<void(QPainter &)> &draw) {
             QPixmap pixmap(200, 100);
             pixmap.fill(Qt::white);
             QPainter painter(&pixmap);
             draw(painter);
             painter.end();
             return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
         }},
    };
    for (const Device &device : devices) {
        SCOPED_TRACE(device.name);
        drawings->threads.clear();
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        bool ok = false;
        const QImage got = device.paint([&](QPainter &painter) {
            const MapContext ctx(&painter, View, 96, &map);
            ok = ConcurrentMapRenderer().blockingRender(map, ctx);
        });
        EXPECT_TRUE(ok);
        EXPECT_FALSE(handled) << "the caller ran its event loop";
        QCoreApplication::processEvents();
        EXPECT_TRUE(handled);
        ASSERT_EQ(drawings->threads.size(), 1);
        EXPECT_NE(drawings->threads.first(), QThread::currentThread());
        // Edges blended over the device rather than drawn on it may round apart.
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                             || std::abs(qBlue(a) - qBlue(b)) > 2;
            }
        EXPECT_EQ(differing, 0);
    }
}

// Another viewport draws with the context's painter; a failing layer says
// so, a painter that is not active draws nothing, and the map itself is not
// what the worker read.
TEST(ConcurrentMapRenderer, DrawsAnotherViewportAndReportsFailures)
{
    const auto drawings = std::make_shared<Drawings>();
    Map map;
    NotingLayer *layer = squares(drawings);
    map.rootGroup()->append(layer);

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const MapContext ctx(&painter, MapViewport(QRectF(0, 0, 200, 100), QRectF(100, 100, 20, 10)), 96, &map);
        EXPECT_TRUE(ConcurrentMapRenderer().blockingRender(map, ctx, View));
    }
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));

    layer->failing = true;
    QPainter painter(&image);
    const MapContext ctx(&painter, View, 96, &map);
    EXPECT_FALSE(ConcurrentMapRenderer().blockingRender(map, ctx));
    painter.end();
    drawings->threads.clear();
    EXPECT_FALSE(ConcurrentMapRenderer().blockingRender(map, ctx));
    EXPECT_TRUE(drawings->threads.isEmpty());
    EXPECT_EQ(layer->thread(), QThread::currentThread());
}

// A copy for drawing has everything a drawing reads: the tree, the units,
// the custom labels under the copies of their layers, the cosmetic layer;
// it changes on its own.
TEST(MapCloneForRendering, CarriesUnitsLabelsAndTheCosmeticLayerUnderItsOwnCopies)
{
    Map map;
    auto *cosmetic = new CosmeticLayer;
    map.rootGroup()->append(cosmetic);
    EXPECT_EQ(map.cosmeticLayer(), cosmetic);
    map.mapProperties()->setDistanceDigitsAfterPoint(5);
    LabelProperties label;
    label.setPosition(std::make_shared<geometry::PointImpl>(nullptr, 3, 4));
    map.labelContainer().insert(cosmetic, 7, label);

    const std::unique_ptr<Map> copy(map.cloneForRendering());
    ASSERT_NE(copy->cosmeticLayer(), nullptr);
    EXPECT_NE(copy->cosmeticLayer(), cosmetic);
    EXPECT_EQ(copy->mapProperties()->distanceDigitsAfterPoint(), 5);
    EXPECT_TRUE(copy->labelContainer().contains(copy->cosmeticLayer(), 7));
    EXPECT_FALSE(copy->labelContainer().contains(cosmetic, 7));
    // A plain copy leaves the labels out.
    const std::unique_ptr<Map> plain(map.clone());
    EXPECT_TRUE(plain->labelContainer().isEmpty());
    EXPECT_EQ(plain->mapProperties()->distanceDigitsAfterPoint(), 5);

    copy->mapProperties()->setDistanceDigitsAfterPoint(1);
    delete copy->rootGroup()->take(0);
    EXPECT_EQ(copy->cosmeticLayer(), nullptr);
    EXPECT_EQ(map.cosmeticLayer(), cosmetic);
    EXPECT_EQ(map.mapProperties()->distanceDigitsAfterPoint(), 5);
}
