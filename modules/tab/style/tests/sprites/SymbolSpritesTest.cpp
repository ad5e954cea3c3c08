// The map renderer copies each point symbol from a sprite drawn once per
// pass: the picture must be the one drawing every point at its nearest
// quarter pixel gives.

#include <norvia/style/Torvel3SymbolStyle.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/SpriteCache.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace norvia;

namespace {

struct Case
{
    const char *name;
    int pointSize;
    double dpi;
    std::vector<QPointF> points;
    QTransform transform;
    int tolerance; // per channel
    QRect clip = {};
};

// Sprites stand at the nearest quarter pixel of the device.
QPointF onQuarterPixels(QPointF point, const QTransform &transform)
{
    if (transform.type() > QTransform::TxTranslate)
        return point;
    const QPointF device = transform.map(point);
    return QPointF(std::round(device.x() * 4) / 4, std::round(device.y() * 4) / 4) - QPointF(transform.dx(), transform.dy());
}

// Drawn point by point, the picture is drawn with a margin and cut to size
// after: Qt strokes a symbol cut by the picture's edge a little differently.
QImage drawn(const Torvel3SymbolStyle &style, const Case &c, bool sprites)
{
    const int margin = sprites ? 0 : 64;
    QImage image(160 + 2 * margin, 120 + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(c.transform * QTransform::fromTranslate(margin, margin));
    if (c.clip.isValid())
        painter.setClipRect(c.clip);
    render::Context ctx(&painter, nullptr, c.dpi);
    ctx.setResolutionMode(render::Context::ContextResolution);
    render::SpriteCache cache;
    if (sprites)
        ctx.setSpriteCache(&cache);
    for (const QPointF &point : c.points) {
        if (sprites)
            style.draw(std::make_shared<geometry::PointImpl>(nullptr, point), ctx);
        else
            style.drawPoint(onQuarterPixels(point, c.transform), ctx);
    }
    return image.copy(margin, margin, 160, 120);
}

// Along a clip's edge Qt's rasteriser covers the cut pixels a little
// differently than a copied sprite does: a band of two pixels there is left out.
int largestDifference(const QImage &a, const QImage &b, const QRect &clip = {})
{
    const auto onCut = [&](int x, int y) {
        return clip.isValid() && clip.adjusted(-2, -2, 2, 2).contains(x, y) && !clip.adjusted(2, 2, -2, -2).contains(x, y);
    };
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (onCut(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != qRgb(255, 255, 255);
    return count;
}

} // namespace

TEST(SymbolSprites, EverySymbolDrawsAsItsPerPointPicture)
{
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    const std::vector<Case> cases = {
        {"whole pixels", 12, 96, {{40, 40}, {100, 60}, {41, 44}}, QTransform(), 3},
        {"quarter pixels", 9, 96, {{30.25, 30.5}, {90.75, 70.25}, {31.5, 33.75}}, QTransform(), 3},
        {"off the grid", 14, 96, {{50.3, 40.6}, {110.1, 80.9}, {52.874, 43.126}}, QTransform(), 3},
        {"tiny", 1, 96, {{20, 20}, {20.5, 60.25}}, QTransform(), 3},
        {"large, print resolution", 36, 150, {{80, 60}, {70.5, 50.5}}, QTransform(), 3},
        {"translated painter", 10, 96, {{20, 20}, {60.4, 30.2}}, QTransform::fromTranslate(13.5, 7.3), 3},
        {"clipped painter", 16, 96, {{40, 40}, {50.6, 45.2}}, QTransform(), 6, QRect(30, 30, 18, 40)},
        {"at the picture's edges", 16, 96, {{1, 2}, {158.5, 118.25}, {-3, 60}}, QTransform(), 3},
        // Not a plain translation: drawn point by point, so nothing may differ.
        {"scaled painter", 10, 96, {{20, 20}, {40.3, 30.7}}, QTransform::fromScale(1.5, 1.5), 0},
    };
    for (int symbol = Torvel3SymbolStyle::FirstDrawable; symbol <= Torvel3SymbolStyle::LastDrawable; ++symbol) {
        int ink = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "symbol " << symbol << ", " << c.name);
            const Torvel3SymbolStyle style(c.pointSize, symbol, QColor(200, 30, 90));
            const QImage direct = drawn(style, c, false);
            const QImage copied = drawn(style, c, true);
            ink += inkedPixels(direct);
            if (!c.clip.isValid()) {
                EXPECT_EQ(inkedPixels(copied), inkedPixels(direct));
            }
            EXPECT_LE(largestDifference(direct, copied, c.clip), c.tolerance);
        }
        EXPECT_GT(ink, 0) << "symbol " << symbol;
    }
}

TEST(SymbolSprites, StylesOfOnePassKeepTheirOwnSprites)
{
    Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
    const std::vector<Torvel3SymbolStyle> styles = {
        {12, 34, Qt::red}, {12, 34, Qt::blue}, {20, 34, Qt::red}, {12, 40, Qt::red}};
    const auto paint = [&](bool sprites) {
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        render::Context ctx(&painter, nullptr, 96);
        ctx.setResolutionMode(render::Context::ContextResolution);
        render::SpriteCache cache;
        if (sprites)
            ctx.setSpriteCache(&cache);
        // Alternating styles, each an equal copy made per point as a layer makes them.
        for (int i = 0; i < 8; ++i) {
            const Torvel3SymbolStyle style = styles[std::size_t(i % 4)];
            style.draw(std::make_shared<geometry::PointImpl>(nullptr, QPointF(20 + 22 * i, 30)), ctx);
        }
        return image;
    };
    EXPECT_LE(largestDifference(paint(false), paint(true)), 3);
}
