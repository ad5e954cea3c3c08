#include "DeviceGeometry.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QTransform>

#include <algorithm>
#include <vector>

#include <typeinfo>

namespace norvia::render::detail {

namespace {

using namespace geometry;

// Squared distance below which a vertex adds nothing to the drawn line.
constexpr double PixelSquared = 1.0;

class Thinning
{
public:
    Thinning(const QTransform &t, const QRectF &cull) : m_t(t), m_cull(cull) {}

    // The first and last points always stay (a ring stays closed). A ring
    // that thins to fewer than three corners keeps all its vertices, so a
    // ring smaller than a pixel still draws its pixel.
    QPolygonF points(const QPolygonF &points, bool ring) const
    {
        const int n = points.size();
        if (n == 0)
            return QPolygonF();
        // Thinned into a buffer of the thread's: most rings keep a small part
        // of their vertices, and reserving each one's full count made the
        // allocator the larger cost of drawing.
        thread_local std::vector<QPointF> kept;
        kept.clear();
        QPointF last = map(points[0]);
        kept.push_back(last);
        for (int i = 1; i < n - 1; ++i) {
            const QPointF p = map(points[i]);
            const double dx = p.x() - last.x(), dy = p.y() - last.y();
            if (dx * dx + dy * dy < PixelSquared)
                continue;
            kept.push_back(p);
            last = p;
        }
        if (n > 1)
            kept.push_back(map(points[n - 1]));
        if (ring && kept.size() < 4 && std::size_t(n) > kept.size()) {
            QPolygonF all(n);
            for (int i = 0; i < n; ++i)
                all[i] = map(points[i]);
            return all;
        }
        QPolygonF result(int(kept.size()));
        std::copy(kept.begin(), kept.end(), result.begin());
        if (kept.capacity() > KeptPoints)
            std::vector<QPointF>().swap(kept);
        return result;
    }

    // Whether a polygon lies wholly outside the picture and its margin: it draws nothing.
    bool culled(const PolygonImpl &polygon) const
    {
        return m_cull.isValid() && !m_t.mapRect(polygon.constExteriorRing().constPoints().boundingRect()).intersects(m_cull);
    }

    std::unique_ptr<PolygonImpl> polygon(const PolygonImpl &polygon) const
    {
        auto result = std::make_unique<PolygonImpl>(polygon.coordSystem(),
                                                    points(polygon.constExteriorRing().constPoints(), true));
        result->reserveInteriors(std::size_t(polygon.interiorsCount()));
        for (int i = 0; i < polygon.interiorsCount(); ++i)
            result->addInterior(points(polygon.interiorAt(i).constPoints(), true));
        keepCentroid(polygon, *result);
        return result;
    }

    void keepCentroid(const Geometry &from, Geometry &to) const
    {
        if (from.centroidState() == CentroidState::Set)
            to.setCentroid(map(from.centroid()));
    }

private:
    QPointF map(const QPointF &p) const
    {
        return QPointF(m_t.m11() * p.x() + m_t.m21() * p.y() + m_t.dx(), m_t.m12() * p.x() + m_t.m22() * p.y() + m_t.dy());
    }

    static constexpr std::size_t KeptPoints = std::size_t(1) << 16;

    const QTransform &m_t;
    const QRectF m_cull;
};

} // namespace

GeometryUPtr thinnedToDevice(const Geometry &geometry, const QTransform &transform, const QRectF &picture)
{
    if (transform.type() > QTransform::TxRotate)
        return nullptr;
    // Strokes reach past a polygon's outline: only polygons this far away are left out.
    const double margin = std::max(picture.width(), picture.height()) / 4;
    const Thinning thinning(transform, picture.isValid() ? picture.adjusted(-margin, -margin, margin, margin) : QRectF());
    // Exact kinds only: a kind derived from these may draw from its own data.
    const std::type_info &kind = typeid(geometry);
    if (kind == typeid(PolygonImpl)) {
        const auto &polygon = dynamic_cast<const PolygonImpl &>(geometry);
        if (thinning.culled(polygon))
            return std::make_unique<MultiPolygonImpl>(polygon.coordSystem());
        return thinning.polygon(polygon);
    }
    if (kind == typeid(MultiPolygonImpl)) {
        const auto &multi = dynamic_cast<const MultiPolygonImpl &>(geometry);
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polygonAt(i)) != typeid(PolygonImpl))
                return nullptr;
        auto result = std::make_unique<MultiPolygonImpl>(multi.coordSystem());
        for (int i = 0; i < multi.count(); ++i)
            if (!thinning.culled(multi.polygonAt(i)))
                result->addPolygon(thinning.polygon(multi.polygonAt(i)));
        thinning.keepCentroid(multi, *result);
        return result;
    }
    if (kind == typeid(LineStringImpl) || kind == typeid(LinearRingImpl)) {
        const auto &line = dynamic_cast<const LineStringImpl &>(geometry);
        const bool ring = kind == typeid(LinearRingImpl);
        GeometryUPtr result;
        if (ring)
            result = std::make_unique<LinearRingImpl>(line.coordSystem(), thinning.points(line.constPoints(), true));
        else
            result = std::make_unique<LineStringImpl>(line.coordSystem(), thinning.points(line.constPoints(), false));
        thinning.keepCentroid(line, *result);
        return result;
    }
    if (kind == typeid(MultiLineStringImpl)) {
        const auto &multi = dynamic_cast<const MultiLineStringImpl &>(geometry);
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polylineAt(i)) != typeid(LineStringImpl))
                return nullptr;
        auto result = std::make_unique<MultiLineStringImpl>(multi.coordSystem());
        for (int i = 0; i < multi.count(); ++i)
            result->addLineString(
                thinning.points(dynamic_cast<const LineStringImpl &>(multi.polylineAt(i)).constPoints(), false));
        thinning.keepCentroid(multi, *result);
        return result;
    }
    return nullptr;
}

GeometryConstPtr toDevice(const Geometry &geometry, const Viewport &viewport, SystemCheck &check)
{
    const QTransform toDevice = viewport.sceneToDevice();
    if (check.needsTransform(geometry.coordSystem())) {
        const GeometryUPtr inView = geometry.transformed(viewport.coordSystem());
        if (!inView)
            return nullptr;
        if (GeometryUPtr thinned = thinnedToDevice(*inView, toDevice, viewport.deviceRect()))
            return GeometryConstPtr(std::move(thinned));
        return GeometryConstPtr(inView->transformed(toDevice));
    }
    if (GeometryUPtr thinned = thinnedToDevice(geometry, toDevice, viewport.deviceRect()))
        return GeometryConstPtr(std::move(thinned));
    return GeometryConstPtr(geometry.transformed(toDevice));
}

} // namespace norvia::render::detail
