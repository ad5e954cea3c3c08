#include "DeviceGeometry.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QTransform>

#include <typeinfo>

namespace norvia::render::detail {

namespace {

using namespace geometry;

// Squared distance below which a vertex adds nothing to the drawn line.
constexpr double PixelSquared = 1.0;

class Thinning
{
public:
    explicit Thinning(const QTransform &t) : m_t(t) {}

    // The first and last points always stay (a ring stays closed). A ring
    // that thins to fewer than three corners keeps all its vertices, so a
    // ring smaller than a pixel still draws its pixel.
    QPolygonF points(const QPolygonF &points, bool ring) const
    {
        const int n = points.size();
        QPolygonF kept;
        if (n == 0)
            return kept;
        kept.reserve(n);
        QPointF last = map(points[0]);
        kept.append(last);
        for (int i = 1; i < n - 1; ++i) {
            const QPointF p = map(points[i]);
            const double dx = p.x() - last.x(), dy = p.y() - last.y();
            if (dx * dx + dy * dy < PixelSquared)
                continue;
            kept.append(p);
            last = p;
        }
        if (n > 1)
            kept.append(map(points[n - 1]));
        if (ring && kept.size() < 4 && n > kept.size()) {
            kept.resize(0);
            for (const QPointF &p : points)
                kept.append(map(p));
        }
        return kept;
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

    const QTransform &m_t;
};

} // namespace

GeometryUPtr thinnedToDevice(const Geometry &geometry, const QTransform &transform)
{
    if (transform.type() > QTransform::TxRotate)
        return nullptr;
    const Thinning thinning(transform);
    // Exact kinds only: a kind derived from these may draw from its own data.
    const std::type_info &kind = typeid(geometry);
    if (kind == typeid(PolygonImpl))
        return thinning.polygon(dynamic_cast<const PolygonImpl &>(geometry));
    if (kind == typeid(MultiPolygonImpl)) {
        const auto &multi = dynamic_cast<const MultiPolygonImpl &>(geometry);
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polygonAt(i)) != typeid(PolygonImpl))
                return nullptr;
        auto result = std::make_unique<MultiPolygonImpl>(multi.coordSystem());
        for (int i = 0; i < multi.count(); ++i)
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
        if (GeometryUPtr thinned = thinnedToDevice(*inView, toDevice))
            return GeometryConstPtr(std::move(thinned));
        return GeometryConstPtr(inView->transformed(toDevice));
    }
    if (GeometryUPtr thinned = thinnedToDevice(geometry, toDevice))
        return GeometryConstPtr(std::move(thinned));
    return GeometryConstPtr(geometry.transformed(toDevice));
}

} // namespace norvia::render::detail
