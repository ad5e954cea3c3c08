/*
 * Adjusts the colours and opacity of raster images and draws a raster in the view's coordinate
 * system. render_impl() draws directly when the systems agree; otherwise renderReprojected() maps
 * a coarse grid of view pixels into the raster's system, has renderInNativeProjection() paint the
 * covered area onto a canvas, and fetches each result pixel from there.
 */
#include <norvia/render/RasterLayer.h>

#include <norvia/cs/CoordTransform.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/RasterSelection.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvia::render {

RasterLayerWithProperties::~RasterLayerWithProperties() = default;

RasterObjectSelection::~RasterObjectSelection() = default;

void RasterLayerProperties::setBrightness(int value)
{
    m_brightness = std::clamp(value, -MaxLevel, MaxLevel);
}

void RasterLayerProperties::setContrast(int value)
{
    // The clamp also keeps the divisor of the contrast stretch in applyRasterLayerProperties() at
    // 1 or more.
    m_contrast = std::clamp(value, -MaxLevel, MaxLevel);
}

int RasterLayerProperties::toPercentBrightnessContrast(int level)
{
    return int(std::lround(std::clamp(level, -MaxLevel, MaxLevel) * 100.0 / MaxLevel));
}

int RasterLayerProperties::fromPercentBrightnessContrast(int percent)
{
    // Values outside -100 to 100 are clamped first, so 100 and above give MaxLevel.
    return int(std::lround(std::clamp(percent, -100, 100) * MaxLevel / 100.0));
}

void RasterLayerWithProperties::applyRasterLayerProperties(QImage &image, const RasterLayerPropertiesPtr &properties)
{
    if (!properties || image.isNull())
        return;
    const dp::RasterDisplaySettings &settings = properties->settings();
    const int brightness = properties->brightness();
    const int contrast = properties->contrast();
    // With nothing to change the image keeps its format; past this point it may be converted.
    if (settings.transparency <= 0 && !settings.useTransparentColor && !settings.grayscale && brightness == 0
        && contrast == 0)
        return;
    // Contrast stretches the channels about their middle, brightness shifts them.
    const double stretch = contrast >= 0 ? double(RasterLayerProperties::MaxLevel + 1)
                                               / (RasterLayerProperties::MaxLevel + 1 - contrast)
                                         : double(RasterLayerProperties::MaxLevel + contrast)
                                               / RasterLayerProperties::MaxLevel;
    // With contrast 0 and brightness 20 a channel of 100 becomes 120, and one of 250 stops at 255.
    // At the lowest contrast the stretch is 0 and every channel lands on 128 plus the brightness.
    const auto level = [&](int channel) {
        return std::clamp(int(std::lround((channel - 128) * stretch + 128 + brightness)), 0, 255);
    };
    // This format is not premultiplied, so the channels can change without regard to alpha.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // A transparency of 40 gives 255 - 102 = 153, which turns a pixel's alpha of 200 into 120.
    const int opacity = 255 - std::clamp(settings.transparency, 0, 100) * 255 / 100;
    const QRgb hidden = settings.transparentColor.rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = line[x];
            // Compared before grey and levels are applied, so the hidden colour is matched against
            // the image's own colours, whatever the pixel's alpha.
            if (settings.useTransparentColor && (pixel & RGB_MASK) == hidden) {
                line[x] = 0;
                continue;
            }
            if (settings.grayscale) {
                const int grey = qGray(pixel);
                pixel = qRgba(grey, grey, grey, qAlpha(pixel));
            }
            if (brightness != 0 || contrast != 0)
                pixel = qRgba(level(qRed(pixel)), level(qGreen(pixel)), level(qBlue(pixel)), qAlpha(pixel));
            line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) * opacity / 255);
        }
    }
}

ReprojectableLayer::ReprojectableLayer(std::shared_ptr<dp::RasterDataObject> object, QObject *parent)
    : Layer(parent), m_object(std::move(object))
{
}

ReprojectableLayer::ReprojectableLayer(const ReprojectableLayer &other) : Layer(other), m_object(other.m_object) {}

QString ReprojectableLayer::defaultName() const { return m_object ? m_object->name() : QString(); }

cs::CoordSystemPtr ReprojectableLayer::coordSystem() const { return m_object ? m_object->coordSystem() : nullptr; }

QRectF ReprojectableLayer::boundingRect() const { return m_object ? m_object->geoRect().rect() : QRectF(); }

void ReprojectableLayer::render_impl(const MapContext &ctx) const
{
    const cs::CoordSystemPtr own = coordSystem();
    const cs::CoordSystemPtr view = ctx.mapViewport().coordSystem();
    // Where either system is missing there is nothing to convert between, so the raster is drawn
    // as if the systems agreed.
    if (!own || !view || own == view || own->isEqual(*view)) {
        renderInNativeProjection(ctx);
        return;
    }
    renderReprojected(ctx);
}

namespace {

// Device pixels of the view mapped to the raster's system on a coarse grid;
// the points between grid nodes are interpolated (the mapping is smooth at
// the scale of a few pixels).
constexpr int GridStep = 8;

} // namespace

void ReprojectableLayer::renderReprojected(const MapContext &ctx) const
{
    const MapViewport &viewport = ctx.mapViewport();
    const QRectF device = viewport.deviceRect();
    const int width = int(std::ceil(device.width()));
    const int height = int(std::ceil(device.height()));
    if (width <= 0 || height <= 0)
        return;
    const cs::CoordTransform toOwn(viewport.coordSystem(), coordSystem());

    // Each pixel needs the node after its cell too: at width 100 pixel 99 lies in cell 12 and
    // reads node 13, so 14 columns are needed.
    const int columns = width / GridStep + 2;
    const int rows = height / GridStep + 2;
    QVector<QPointF> nodes;
    nodes.reserve(columns * rows);
    const QTransform toScene = viewport.deviceToScene();
    // Nodes are stored row by row, which the index r * columns + c below relies on; the 0.5 puts
    // them at pixel centres.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            nodes.append(toScene.map(QPointF(device.left() + c * GridStep + 0.5, device.top() + r * GridStep + 0.5)));
    QVector<QPointF> own;
    toOwn.forwardSilent(nodes, own);

    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const QPointF &p : own)
        if (std::isfinite(p.x()) && std::isfinite(p.y())) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    // Also catches the case where no node was finite, as the bounds are then still inverted.
    if (!(left < right && top < bottom))
        return;
    // Cutting to the raster's own bounds spends the canvas on the part that can show.
    const QRectF native = QRectF(QPointF(left, top), QPointF(right, bottom)).intersected(boundingRect().normalized());
    if (native.width() <= 0 || native.height() <= 0)
        return;

    // The raster drawn in its own system at about the view's resolution.
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    MapViewport nativeViewport(QRectF(0, 0, width, height), native, coordSystem());
    {
        // The inner scope ends the painter before the canvas pixels are read.
        QPainter painter(&canvas);
        MapContext nativeContext(&painter, nativeViewport, ctx.dpi(), ctx.map());
        renderInNativeProjection(nativeContext);
    }
    const QTransform toCanvas = nativeViewport.sceneToDevice();

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        const int r = y / GridStep;
        const double fy = double(y % GridStep) / GridStep;
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int c = x / GridStep;
            // Pixel 20 lies in cell 2 at 4/8 = 0.5, halfway between nodes 2 and 3.
            const double fx = double(x % GridStep) / GridStep;
            const QPointF &a = own[r * columns + c];
            const QPointF &b = own[r * columns + c + 1];
            const QPointF &d = own[(r + 1) * columns + c];
            const QPointF &e = own[(r + 1) * columns + c + 1];
            const QPointF p = (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy;
            // One corner that is not finite spoils the sum even at weight zero, so its whole cell
            // stays transparent.
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                continue;
            const QPointF at = toCanvas.map(p);
            // floor() sends -0.3 to -1, which the test below rejects; a plain cast would give 0
            // and smear the edge pixel outwards.
            const int sx = int(std::floor(at.x()));
            const int sy = int(std::floor(at.y()));
            if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                line[x] = reinterpret_cast<const QRgb *>(canvas.constScanLine(sy))[sx];
        }
    }
    ctx.painter()->drawImage(device.topLeft(), result);
}

} // namespace norvia::render
