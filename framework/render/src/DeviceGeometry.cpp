#include "DeviceGeometry.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Style.h>

#include <QTransform>

#include <algorithm>
#include <unordered_map>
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
    // ring smaller than a pixel still draws its pixel. `kept` takes the
    // points (push_back, size, clear).
    template <class Kept>
    void thin(const QPolygonF &points, bool ring, Kept &kept) const
    {
        kept.clear();
        const int n = points.size();
        if (n == 0)
            return;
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
        if (ring && kept.size() < 4 && std::size_t(n) > std::size_t(kept.size())) {
            kept.clear();
            for (int i = 0; i < n; ++i)
                kept.push_back(map(points[i]));
        }
    }

    QPolygonF points(const QPolygonF &points, bool ring) const
    {
        // Thinned into a buffer of the thread's: most rings keep a small part
        // of their vertices, and reserving each one's full count made the
        // allocator the larger cost of drawing.
        thread_local std::vector<QPointF> kept;
        thin(points, ring, kept);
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

    QPointF map(const QPointF &p) const
    {
        return QPointF(m_t.m11() * p.x() + m_t.m21() * p.y() + m_t.dx(), m_t.m12() * p.x() + m_t.m22() * p.y() + m_t.dy());
    }

private:
    static constexpr std::size_t KeptPoints = std::size_t(1) << 16;

    const QTransform m_t;
    const QRectF m_cull;
};

// Strokes reach past a polygon's outline: only polygons this far away are left out.
QRectF cullRect(const QRectF &picture)
{
    const double margin = std::max(picture.width(), picture.height()) / 4;
    return picture.isValid() ? picture.adjusted(-margin, -margin, margin, margin) : QRectF();
}

} // namespace

GeometryUPtr thinnedToDevice(const Geometry &geometry, const QTransform &transform, const QRectF &picture)
{
    if (transform.type() > QTransform::TxRotate)
        return nullptr;
    const Thinning thinning(transform, cullRect(picture));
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

struct ThinnedParts::Parts
{
    explicit Parts(const QTransform &toDevice, const QRectF &picture) : thinning(toDevice, cullRect(picture)) {}

    // A kept geometry in the system of the part it stands for.
    template <class Kind>
    static Kind &inSystemOf(Kind &kept, const GeometryImpl &part)
    {
        if (!kept.sharesCoordSystemWith(part))
            kept.setCoordSystem(part.coordSystem());
        return kept;
    }

    // A polygon of the pass with this many holes, one for each count met:
    // parts never add or remove rings.
    std::shared_ptr<PolygonImpl> &polygonWith(int holes)
    {
        std::shared_ptr<PolygonImpl> &kept = polygons[holes];
        if (!kept) {
            kept = std::make_shared<PolygonImpl>(nullptr, QPolygonF());
            for (int i = 0; i < holes; ++i)
                kept->addInterior(QPolygonF());
        }
        return kept;
    }

    // The part thinned into `thinned` (exterior first); false when it is left out.
    bool thin(const PolygonImpl &source, std::vector<QPolygonF> &thinned) const
    {
        if (thinning.culled(source))
            return false;
        const int holes = source.interiorsCount();
        if (thinned.size() < std::size_t(holes) + 1)
            thinned.resize(std::size_t(holes) + 1);
        thinning.thin(source.constExteriorRing().constPoints(), true, thinned[0]);
        for (int i = 0; i < holes; ++i)
            thinning.thin(source.interiorAt(i).constPoints(), true, thinned[std::size_t(i) + 1]);
        return true;
    }

    // Once drawn, the rings let go of the points they share with the
    // buffers, so that the buffers refill in place.
    void paint(const PolygonImpl &source, const std::vector<QPolygonF> &thinned, const Style &style,
               const Context &ctx)
    {
        const int holes = source.interiorsCount();
        const std::shared_ptr<PolygonImpl> &kept = polygonWith(holes);
        PolygonImpl &polygon = inSystemOf(*kept, source);
        polygon.exteriorRing().setPoints(thinned[0]);
        for (int i = 0; i < holes; ++i)
            polygon.sharedInterior(i)->setPoints(thinned[std::size_t(i) + 1]);
        keepCentroid(source, polygon);
        style.draw(kept, ctx);
        polygon.exteriorRing().setPoints(QPolygonF());
        for (int i = 0; i < holes; ++i)
            polygon.sharedInterior(i)->setPoints(QPolygonF());
    }

    void drawPolygon(const PolygonImpl &source, const Style &style, const Context &ctx)
    {
        if (thin(source, rings))
            paint(source, rings, style, ctx);
    }

    // Parts of a multiple line keep no centroid, as in the thinned copy.
    void drawLine(const LineStringImpl &source, const Style &style, const Context &ctx, bool part)
    {
        LineStringImpl &kept = inSystemOf(*line, source);
        thinning.thin(source.constPoints(), false, points);
        kept.setPoints(points);
        if (part)
            kept.resetCentroid();
        else
            keepCentroid(source, kept);
        style.draw(line, ctx);
        kept.setPoints(QPolygonF());
    }

    void keepCentroid(const Geometry &from, Geometry &to) const
    {
        if (from.centroidState() == CentroidState::Set)
            to.setCentroid(thinning.map(from.centroid()));
        else
            to.resetCentroid();
    }

    const Thinning thinning;
    std::unordered_map<int, std::shared_ptr<PolygonImpl>> polygons;
    const std::shared_ptr<LineStringImpl> line = std::make_shared<LineStringImpl>(nullptr);
    // The thinned rings (exterior first) and line, kept between parts.
    std::vector<QPolygonF> rings;
    QPolygonF points;
};

ThinnedParts::ThinnedParts(const QTransform &toDevice, const QRectF &picture)
{
    if (toDevice.type() <= QTransform::TxRotate)
        m_parts = std::make_unique<Parts>(toDevice, picture);
}

ThinnedParts::~ThinnedParts() = default;

bool ThinnedParts::draw(const Geometry &geometry, const Style &style, const Context &ctx)
{
    if (!m_parts || !style.drawsPartsAlone())
        return false;
    // Exact kinds only, as for the thinned copy.
    const std::type_info &kind = typeid(geometry);
    if (kind == typeid(PolygonImpl)) {
        m_parts->drawPolygon(dynamic_cast<const PolygonImpl &>(geometry), style, ctx);
        return true;
    }
    if (kind == typeid(MultiPolygonImpl)) {
        const auto &multi = dynamic_cast<const MultiPolygonImpl &>(geometry);
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polygonAt(i)) != typeid(PolygonImpl))
                return false;
        for (int i = 0; i < multi.count(); ++i)
            m_parts->drawPolygon(multi.polygonAt(i), style, ctx);
        return true;
    }
    if (kind == typeid(LineStringImpl)) {
        m_parts->drawLine(dynamic_cast<const LineStringImpl &>(geometry), style, ctx, false);
        return true;
    }
    if (kind == typeid(MultiLineStringImpl)) {
        const auto &multi = dynamic_cast<const MultiLineStringImpl &>(geometry);
        for (int i = 0; i < multi.count(); ++i)
            if (typeid(multi.polylineAt(i)) != typeid(LineStringImpl))
                return false;
        for (int i = 0; i < multi.count(); ++i)
            m_parts->drawLine(dynamic_cast<const LineStringImpl &>(multi.polylineAt(i)), style, ctx, true);
        return true;
    }
    return false;
}

} // namespace norvia::render::detail
