/*
 * Turns a layer's geometry into one ready to draw in device coordinates. toDevice first brings the
 * geometry into the viewport's coordinate system when the SystemCheck asks for it, then tries
 * thinnedToDevice, which maps and thins the vertices in one pass. A null from there means that the
 * kind is not handled, and the plain transformed() takes its place. DeviceThinning does the work
 * on vertices; the Thinning class carries it over whole geometries, ring by ring.
 */
#include "DeviceGeometry.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>

#include <norvia/render/DeviceThinning.h>

#include <QTransform>

#include <algorithm>
#include <vector>

#include <typeinfo>

namespace norvia::render::detail {

namespace {

using namespace geometry;

// The feature kinds thinned, through the shared thinning of vertices.
class Thinning
{
public:
    Thinning(const QTransform &t, const QRectF &picture) : m_device(t, picture) {}

    QPolygonF points(const QPolygonF &points, bool ring) const
    {
        return m_device.points(points.constData(), points.size(), ring);
    }

    // The box is that of the exterior ring in the geometry's own coordinates, before the
    // transform; holes are not looked at.
    bool culled(const PolygonImpl &polygon) const
    {
        return m_device.culled(polygon.exteriorPoints().boundingRect());
    }

    // Rings keep their order, the exterior first. Passing true for ring protects small ones: a
    // hole of 5 points that is 0.3 pixel across would keep just its first and last point, which is
    // under 4, so all 5 are mapped instead.
    std::unique_ptr<PolygonImpl> polygon(const PolygonImpl &polygon) const
    {
        auto result = std::make_unique<PolygonImpl>(polygon.coordSystem(),
                                                    points(polygon.exteriorPoints(), true));
        result->reserveInteriors(std::size_t(polygon.interiorsCount()));
        for (int i = 0; i < polygon.interiorsCount(); ++i)
            result->addInterior(points(polygon.interiorPoints(i), true));
        keepCentroid(polygon, *result);
        return result;
    }

    // A centroid that was set explicitly goes through the same transform as the vertices. One in
    // another state is not copied.
    void keepCentroid(const Geometry &from, Geometry &to) const
    {
        if (from.centroidState() == CentroidState::Set)
            to.setCentroid(map(from.centroid()));
    }

private:
    QPointF map(const QPointF &p) const { return m_device.map(p); }

    const render::DeviceThinning m_device;
};

} // namespace

GeometryUPtr thinnedToDevice(const Geometry &geometry, const QTransform &transform, const QRectF &picture)
{
    // Null sends toDevice to the full transformation.
    if (!DeviceThinning::applies(transform))
        return nullptr;
    const Thinning thinning(transform, picture);
    // Exact kinds only: a kind derived from these may draw from its own data.
    const std::type_info &kind = typeid(geometry);
    if (kind == typeid(PolygonImpl)) {
        const auto &polygon = dynamic_cast<const PolygonImpl &>(geometry);
        // An empty collection stands for a culled polygon. Null would not do: toDevice would take
        // it for an unhandled kind and transform the full polygon.
        if (thinning.culled(polygon))
            return std::make_unique<MultiPolygonImpl>(polygon.coordSystem());
        return thinning.polygon(polygon);
    }
    if (kind == typeid(MultiPolygonImpl)) {
        const auto &multi = dynamic_cast<const MultiPolygonImpl &>(geometry);
        // The parts are checked before anything is built, so one part of a derived kind sends the
        // whole collection to the full transformation.
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polygonAt(i)) != typeid(PolygonImpl))
                return nullptr;
        auto result = std::make_unique<MultiPolygonImpl>(multi.coordSystem());
        // Culled parts are dropped, so part numbers in the result can differ from those of the
        // source. With every part culled the result is empty but not null.
        for (int i = 0; i < multi.count(); ++i)
            if (!thinning.culled(multi.polygonAt(i)))
                result->addPolygon(thinning.polygon(multi.polygonAt(i)));
        thinning.keepCentroid(multi, *result);
        return result;
    }
    if (kind == typeid(LineStringImpl) || kind == typeid(LinearRingImpl)) {
        const auto &line = dynamic_cast<const LineStringImpl &>(geometry);
        // A ring is read through its LineStringImpl side, so the flag has to remember the kind: it
        // picks the result type and the protection of short rings.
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
        // Lines are not culled, whatever the picture rectangle.
        for (int i = 0; i < multi.count(); ++i)
            result->addLineString(
                thinning.points(dynamic_cast<const LineStringImpl &>(multi.polylineAt(i)).constPoints(), false));
        thinning.keepCentroid(multi, *result);
        return result;
    }
    return nullptr;
}

// Returns null when the geometry cannot be brought into the viewport's system. The check remembers
// the last system seen, so one object should serve a whole run of features.
GeometryConstPtr toDevice(const Geometry &geometry, const Viewport &viewport, SystemCheck &check)
{
    const QTransform toDevice = viewport.sceneToDevice();
    if (check.needsTransform(geometry.coordSystem())) {
        const GeometryUPtr inView = geometry.transformed(viewport.coordSystem());
        if (!inView)
            return nullptr;
        // Thinning comes after the change of system, because its one pixel distance has to be
        // measured with the view's own transform.
        if (GeometryUPtr thinned = thinnedToDevice(*inView, toDevice, viewport.deviceRect()))
            return GeometryConstPtr(std::move(thinned));
        return GeometryConstPtr(inView->transformed(toDevice));
    }
    if (GeometryUPtr thinned = thinnedToDevice(geometry, toDevice, viewport.deviceRect()))
        return GeometryConstPtr(std::move(thinned));
    return GeometryConstPtr(geometry.transformed(toDevice));
}

} // namespace norvia::render::detail
