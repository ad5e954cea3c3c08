/*
 * Shows a drawing as a raster map layer and keeps the set of entities picked in it. The
 * constructor takes a raster view from the data object, turns it by the object's axis rotation
 * code and hands the same matrix to the selection, so the picture and the picked shapes lie in one
 * plane. A region query goes back through the inverse matrix to the object, which fills a
 * selection. Selecting, reading the selection and rendering run under m_lock, and the rasterizer
 * takes the view's own mutex inside it.
 */
#include <norvia/drawings/DwgDgnLayer.h>
#include <norvia/drawings/MutexHold.h>

#include <norvia/cs/OrvexRect.h>
#include <norvia/drawings/VectorMath.h>
#include <norvia/render/Context.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/SelectionHighlight.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvia::drawings {

DwgDgnLayer::DwgDgnLayer(const std::shared_ptr<DwgDgnDataObject> &object, QObject *parent)
    : render::ReprojectableLayer(object, parent), m_object(object)
{
    m_rasterizer = DwgDgnRasterizer(m_object->createRasterView());
    m_rasterizer.initWorldToViewplaneTransformFromString(m_object->axisRotationCode());
    const cs::CoordSystemPtr system = m_object->readCoordSystem();
    QRectF rect = m_rasterizer.bounds();
    // The drawing's own extents serve as bounds unless a non-earth system brings a rectangle that
    // differs from the default one.
    if (system && system->isNonEarth()) {
        const QRectF own = system->rectNumericOrvex();
        if (!cs::OrvexRect::isDefaultRectNonEarth(own))
            rect = own;
    }
    m_bounds = dp::GeoRect(rect, system);
    m_selection.setCoordSystem(system);
    m_selection.setWorldToViewplane(m_rasterizer.getWorldToViewplane());
    m_rasterizer.setDeviceSize(100, 100);
}

DwgDgnLayer::DwgDgnLayer(const DwgDgnLayer &other)
    : render::ReprojectableLayer(other), render::RasterLayerWithProperties(other), m_object(other.m_object)
{
    // The copied rasterizer shares the view and its mutex with the original, while m_lock is
    // separate for each layer. Either layer can therefore move the view, so region and size are
    // passed anew for each picture.
    const MutexHold hold(&other.m_lock);
    m_bounds = other.m_bounds;
    m_selection = other.m_selection;
    m_rasterizer = other.m_rasterizer;
}

void DwgDgnLayer::clearSelection()
{
    const MutexHold hold(&m_lock);
    m_selection.clear();
}

int DwgDgnLayer::numSelected() const
{
    const MutexHold hold(&m_lock);
    return m_selection.numFeatures();
}

dp::CursorPtr DwgDgnLayer::selectionAsCursor() const
{
    const MutexHold hold(&m_lock);
    return std::make_unique<dp::InMemorySequence>(m_selection.featureList());
}

// Takes no lock, so the caller must already hold m_lock. The points are viewplane coordinates and
// go to the object as world points.
DwgDgnSelection DwgDgnLayer::entitiesUnder(const QVector<QPointF> &region) const
{
    const vmath::mat4<double> inverse = vmath::inverse(m_rasterizer.getWorldToViewplane());
    std::vector<vmath::vec3<double>> world;
    world.reserve(std::size_t(region.size()));
    for (const QPointF &point : region)
        world.push_back(vmath::transform(inverse, vmath::vec3<double>{point.x(), point.y(), 0}));
    // A cleared copy keeps the coordinate system and the matrix, which a newly built selection
    // would lack.
    DwgDgnSelection found(m_selection);
    found.clear();
    m_object->selectInRegion(world, found);
    return found;
}

void DwgDgnLayer::addSelectionInRegion(const QVector<QPointF> &region, Qt::ItemSelectionOperation operation)
{
    const MutexHold hold(&m_lock);
    DwgDgnSelection found = entitiesUnder(region);
    // Adding toggles: with entities 1 and 2 selected, a region holding 2 and 3 leaves 1 and 3.
    if (operation == Qt::AddToSelection)
        m_selection ^= found;
    else
        m_selection = std::move(found);
}

bool DwgDgnLayer::selectInObject(const QVector<QPointF> &polygon, render::RasterSelectionMode mode)
{
    addSelectionInRegion(polygon, mode.testFlag(render::RasterSelectToggle) ? Qt::AddToSelection : Qt::ReplaceSelection);
    return hasSelection();
}

std::shared_ptr<dp::Feature> DwgDgnLayer::objectAt(const QVector<QPointF> &polygon) const
{
    const MutexHold hold(&m_lock);
    const DwgDgnSelection found = entitiesUnder(polygon);
    return found.numFeatures() > 0 ? found.featureList().first() : nullptr;
}

render::Layer *DwgDgnLayer::clone() const
{
    return new DwgDgnLayer(*this);
}

bool DwgDgnLayer::renderInNativeProjection(const render::MapContext &context) const
{
    const QRectF scene = context.mapViewport().sceneRect();
    const QRectF device = context.mapViewport().deviceRect();
    if (scene.width() <= 0 || scene.height() <= 0 || device.width() <= 0 || device.height() <= 0)
        return false;
    const double sx = device.width() / scene.width();
    const double sy = device.height() / scene.height();
    // Scales that differ more than twofold are refused: 2 across and 5 down give 2.5.
    if (std::max(sx, sy) / std::min(sx, sy) > 2)
        return false;

    const MutexHold hold(&m_lock);
    // One hold of the view for bounds, size and picture: layers sharing the
    // view cannot paint each other's region.
    QImage image = m_rasterizer.renderRegion(scene, QSize(qRound(device.width()), qRound(device.height())));
    applyRasterLayerProperties(image, rasterLayerProperties());
    QPainter *painter = context.painter();
    // The scales count as equal within a relative 1e-12; the added 1 keeps that tolerance from
    // shrinking to nothing for very small scales.
    const double a = 1 + sx, b = 1 + sy;
    if (std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b))) {
        painter->drawImage(QPointF(0, 0), image);
    } else {
        // With h = 100 and sy/sx = 1.5, row 0 goes to -25 and row 100 to 125, while x stays as it
        // was.
        const double w = image.width(), h = image.height();
        // y to (y - h/2) * sy/sx + h/2: stretched about the middle row.
        const QTransform stretch = QTransform::fromTranslate(w / 2, -h / 2) * QTransform::fromScale(1, sy / sx)
            * QTransform::fromTranslate(-w / 2, h / 2);
        painter->drawImage(stretch.mapRect(device), image, QRectF(0, 0, w, h));
    }
    const QTransform toDevice = context.mapViewport().sceneToDevice();
    // Highlights come after the image, so they lie on top and the raster properties applied above
    // do not touch them.
    for (int i = 0; i < m_selection.numFeatures(); ++i) {
        const geometry::GeometryPtr shape = m_selection.featureGeometry(i);
        if (shape)
            render::drawSelectionHighlight(geometry::GeometryConstPtr(shape->transformed(toDevice)), context);
    }
    return true;
}

} // namespace norvia::drawings
