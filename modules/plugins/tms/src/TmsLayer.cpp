/*
 * Draws a tiled map in the projection of its tiles and fetches missing tiles on the way.
 * renderInNativeProjection turns the view into a level and a range of columns and rows; drawImage
 * paints the tiles that the shared TmsDataSource holds and requests others. Normally a finished
 * download asks for a redraw, which paints the newcomer. In draw-once mode the render call itself
 * waits in an event loop until the range is complete or the downloads fall silent. Scales derive
 * from m_baseResolution, the value at level 0, halved with each further level.
 */
#include <norvia/tms/TmsLayer.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/render/MapContext.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/Text.h>
#include <norvia/utils/ToString.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace norvia {

namespace {

int clampIndex(int value, int last)
{
    return std::max(0, std::min(value, last));
}

} // namespace

QStringList TmsDrawImageContext::tileList() const
{
    // Both bounds are inclusive: columns 2-3 and rows 4-5 give four keys. The order, column by
    // column, is also the order of drawing and requesting.
    QStringList keys;
    for (int x = xMin; x <= xMax; ++x)
        for (int y = yMin; y <= yMax; ++y)
            keys << TileXYToQuadKey(level, x, y);
    LOG_TRACE() << "Tiles count:" << keys.size();
    return keys;
}

TmsLayer::TmsLayer(const std::shared_ptr<TmsDataObject> &object, QObject *parent)
    : render::ReprojectableLayer(object, parent), m_object(object)
{
    init();
    initConnection();
}

TmsLayer::TmsLayer(const TmsLayer &other)
    : render::ReprojectableLayer(other), render::RasterLayerWithProperties(other), m_object(other.m_object)
{
    init();
    initConnection();
}

TmsLayer::~TmsLayer() = default;

// Runs for copies too, since TileAddrConvertor is given this layer's own pointer and must not be
// taken over from another layer. The environment is checked here only, so a later change affects
// new layers alone.
void TmsLayer::init()
{
    if (utils::checkEnvinronment("NORVIA_TMS_USE_WORLD_RECT"))
        m_convertor = std::make_unique<TileAddrConvertorEarth>(coordSystem());
    else
        m_convertor = std::make_unique<TileAddrConvertor>(this);
    m_baseResolution = m_convertor->resolution(m_object->tmsSource()->tmsDefinition()->tileSize().width());
}

void TmsLayer::initConnection()
{
    // The unique connection keeps a repeated call from adding a second one, which would ask for
    // two redraws per tile.
    connect(m_object->tmsSource().get(), &TmsDataSource::doneDownload, this, &TmsLayer::sl_downloadedImage,
            Qt::UniqueConnection);
}

render::Layer *TmsLayer::clone() const
{
    return new TmsLayer(*this);
}

// Unlike clone, this starts a fresh layer on the same data object and carries over just the raster
// properties. The result has no parent, so the caller must take care of it.
TmsLayer *TmsLayer::fullClone() const
{
    auto *layer = new TmsLayer(m_object, nullptr);
    layer->setRasterLayerProperties(rasterLayerProperties());
    return layer;
}

cs::CoordSystemPtr TmsLayer::coordSystem() const
{
    return m_object->geoRect().coordSystem();
}

QRectF TmsLayer::boundingRect() const
{
    return m_object->geoRect().rect();
}

std::shared_ptr<TmsDataSource> TmsLayer::dataSource() const
{
    return m_object->tmsSource();
}

// In draw-once mode the waiting loop handles the downloads, so the redraw connection is cut;
// switching the mode off restores it.
void TmsLayer::setDrawOnce(bool on)
{
    if (on == m_drawOnce)
        return;
    m_drawOnce = on;
    if (on)
        disconnect(dataSource().get(), &TmsDataSource::doneDownload, this, &TmsLayer::sl_downloadedImage);
    else
        initConnection();
}

void TmsLayer::sl_downloadedImage(QString)
{
    needRedraw(16);
}

// Goes from coarse to fine and takes the first level whose pixel is no larger than the view's, so
// tiles are shrunk rather than enlarged. With a base of 1000 and a resolution of 300, levels 0
// (1000) and 1 (500) are too coarse and level 2 (250) is taken. On -1, nearest holds the finest
// level, or stays untouched when the range of levels is empty.
int TmsLayer::neededLevel(double resolution, int &nearest) const
{
    const TmsDefinition *definition = dataSource()->tmsDefinition();
    const int minLevel = std::max(definition->minLevel(), 0);
    const int maxLevel = std::min(definition->maxLevel(), TmsMaxLevel);
    if (minLevel > maxLevel)
        return -1;
    for (int level = minLevel; level <= maxLevel; ++level) {
        nearest = level;
        const double b = m_baseResolution / std::ldexp(1.0, level);
        // The limit of ten matters only at the coarsest level, as any later first fit has a ratio
        // below two. If level 0 is 1000, a resolution of 12000 gives 12, then 24 and so on, and no
        // level fits. The fuzzy test accepts a view that matches a level except for rounding.
        if ((resolution > b || utils::fuzzyEq(resolution, b, 1e12)) && resolution / b < 10)
            return level;
    }
    return -1;
}

// Keeps the centre of the view but gives it the exact scale of a tile level. The work is done in
// the layer's own system and mapped back if the view uses another; a failed transformation returns
// the scene unchanged.
QRectF TmsLayer::nearlySceneRect(const render::MapViewport &viewport) const
{
    const QRectF scene = viewport.sceneRect();
    const QRectF device = viewport.deviceRect();
    const cs::CoordSystemPtr own = coordSystem();
    const cs::CoordSystemPtr view = viewport.coordSystem();
    std::unique_ptr<cs::CoordTransform> transform;
    QRectF r = scene;
    if (own && view && !own->isEqual(view, cs::CoordSystem::CheckInternalRect)) {
        transform = std::make_unique<cs::CoordTransform>(view, own);
        if (!transform->forwardMesh(scene, r, 100))
            return scene;
    }
    int nearest = -1;
    const double resolution = r.width() / device.width();
    int level = neededLevel(resolution, nearest);
    if (level < 0 && nearest >= 0) {
        // Finer than the finest level: its scale; more than ten times coarser than the coarsest: that one's.
        const TmsDefinition *definition = dataSource()->tmsDefinition();
        level = resolution < m_baseResolution / std::ldexp(1.0, nearest) ? nearest : std::max(definition->minLevel(), 0);
    }
    const double res = m_baseResolution / std::ldexp(1.0, level);
    LOG_DEBUG() << QStringLiteral("Ближайший уровень %1. Разрешение %2").arg(level).arg(res, 0, 'g');
    NotificationManager::staticPush(QString(), tr("Устанавливаем уровень %1").arg(level), 0, 5000);
    // A device of 800 by 600 at a scale of 250 gives 200000 by 150000 units.
    QRectF snapped(0, 0, device.width() * res, device.height() * res);
    snapped.moveCenter(r.center());
    if (!transform)
        return snapped;
    QRectF back;
    if (!transform->inverseMesh(snapped, back, 100))
        return scene;
    if (view->isLatLong()) {
        const QPointF centre = back.center();
        // The height follows from the width and the scene's proportions: a width of 4 in a 2:1
        // scene gives 2. setHeight moves only one edge, so the centre has to be put back
        // afterwards.
        back.setHeight(back.width() * scene.height() / scene.width());
        back.moveCenter(centre);
    }
    return back;
}

// True means that the range was worked through, not that every tile was painted.
bool TmsLayer::renderInNativeProjection(const render::MapContext &ctx) const
{
    const render::MapViewport viewport = ctx.mapViewport();
    const QRectF r = viewport.sceneRect() & dataSource()->geoRect().rect();
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    const QRectF device = viewport.deviceRect();
    if (std::max(device.width(), device.height()) > MaxDeviceSide) {
        LOG_ERROR() << tr("Слишком большой размер выходного растра %1").arg(utils::toString(device));
        return false;
    }
    if (ctx.isCanceled())
        return false;
    const QRectF g = m_convertor->rectInverse(r, viewport.coordSystem());
    const QRectF dv = viewport.sceneToDevice().mapRect(r);
    int nearest = -1;
    const int level = neededLevel(r.width() / dv.width(), nearest);
    if (level < 0)
        return false;
    // The last index of a level: at level 3 it is 7, so a computed column of 8 becomes 7 and -1
    // becomes 0.
    const int n = (1 << level) - 1;
    // Map y grows upwards while rows count downwards, so the upper edge, g.y() plus the height,
    // gives yMin and g.y() gives yMax.
    TmsDrawImageContext draw{viewport,
                             ctx.painter(),
                             clampIndex(m_convertor->columnForX(g.x(), level), n),
                             clampIndex(m_convertor->rowForY(g.y() + g.height(), level), n),
                             clampIndex(m_convertor->columnForX(g.x() + g.width(), level), n),
                             clampIndex(m_convertor->rowForY(g.y(), level), n),
                             level};
    LOG_TRACE() << QStringLiteral("Level=%1 x=(%2-%3) y=(%4-%5). MBR: %6")
                       .arg(level)
                       .arg(draw.xMin)
                       .arg(draw.xMax)
                       .arg(draw.yMin)
                       .arg(draw.yMax)
                       .arg(utils::toString(g));
    if (!m_drawOnce) {
        drawImage(draw);
        return true;
    }
    if (drawImage(draw))
        return true;
    // Draw-once: wait for the range, 30 s of silence at most.
    const std::shared_ptr<TmsDataSource> source = dataSource();
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    // An arrival restarts the timer, so the limit applies to the silence between tiles and not to
    // the whole wait. It also requests missing tiles until the source is at its limit; later
    // arrivals go on from there, and the range is drawn again once all of it is held.
    const auto arrivals = QObject::connect(source.get(), &TmsDataSource::doneDownload, &loop, [&](const QString &) {
        silence.start(DrawOnceWaitMs);
        bool complete = true;
        for (const QString &key : draw.tileList()) {
            if (source->tileExist(key))
                continue;
            complete = false;
            if (source->inProcessCount() >= TmsDataSource::MaxInFlight)
                return;
            if (!source->isProcess(key))
                source->requestProcess(key);
        }
        if (!complete)
            return;
        drawImage(draw);
        loop.quit();
    });
    // Started before the loop so that a source which delivers nothing still ends the wait. What
    // the first pass painted then remains.
    silence.start(DrawOnceWaitMs);
    loop.exec();
    QObject::disconnect(arrivals);
    return true;
}

// Returns true only if no tile of the range was missing, which is what the draw-once branch relies
// on.
bool TmsLayer::drawImage(const TmsDrawImageContext &ctx) const
{
    const std::shared_ptr<TmsDataSource> source = dataSource();
    const QRectF device = ctx.viewport.deviceRect();
    bool complete = true;
    for (const QString &key : ctx.tileList()) {
        QImage image = source->tileExist(key) ? source->tile(key) : QImage();
        if (image.isNull()) {
            // With the source at its limit the pass ends here, and the tiles further on wait for a
            // later pass.
            if (source->inProcessCount() >= TmsDataSource::MaxInFlight)
                return false;
            if (!source->isProcess(key))
                source->requestProcess(key);
            complete = false;
            continue;
        }
        // Works on the loop's own QImage; implicit sharing detaches it when changed, so the
        // source's tile keeps its pixels.
        applyRasterLayerProperties(image, rasterLayerProperties());
        const TileAddress a = QuadKeyToTileXY(key);
        const double top = m_convertor->yForRow(a.y, a.level);
        const double left = m_convertor->xForColumn(a.x, a.level);
        // The far edges are the near edges of the next row and column, so neighbours compute
        // identical borders. As y falls with rising rows the height comes out negative, hence
        // normalized.
        const double bottom = m_convertor->yForRow(a.y + 1, a.level);
        const double right = m_convertor->xForColumn(a.x + 1, a.level);
        const QRectF t = QRectF(left, top, right - left, bottom - top).normalized();
        const QRectF f = m_convertor->rectForward(t, ctx.viewport.coordSystem());
        if (f.isEmpty()) {
            LOG_TRACE() << QStringLiteral("Ошибка прямого преобразования %1").arg(utils::toString(t));
            continue;
        }
        const QRectF dt = ctx.viewport.sceneToDevice().mapRect(f);
        // Whole device pixels: neighbouring tiles meet without a seam.
        const QRectF snapped(QPointF(std::round(dt.left()), std::round(dt.top())),
                             QPointF(std::round(dt.right()), std::round(dt.bottom())));
        const QRectF visible = device & snapped;
        // A tile rounded down to no width or height also stops here, before its size is used as a
        // divisor.
        if (visible.isEmpty())
            continue;
        // Only the visible pixels of a tile cut at the view's edge are scaled.
        const double sx = image.width() / snapped.width();
        const double sy = image.height() / snapped.height();
        // Maps the visible part back to image pixels. A 256 pixel tile drawn 512 wide from x =
        // -100 on a wide enough device shows 412 pixels from 0; with sx = 0.5 the source starts at
        // 50 and is 206 wide.
        const QRectF src((visible.x() - snapped.x()) * sx, (visible.y() - snapped.y()) * sy, visible.width() * sx,
                         visible.height() * sy);
        ctx.painter->save();
        ctx.painter->setRenderHint(QPainter::SmoothPixmapTransform);
        ctx.painter->drawImage(visible, image, src);
        ctx.painter->restore();
    }
    return complete;
}

} // namespace norvia
