/*
 * Holds the behaviour that geometry kinds share: cloning, the centroid, transformation and the
 * coordinate system. A centroid is either set by hand and stored, or computed anew on each
 * request; m_centroidSet tells which. The transforming calls lead to transformed(const Transform
 * &), which has transformed_impl do the work and then carries a stored centroid along.
 * Approximation into simpler parts and the lookup of a type code through a visitor are here as
 * well.
 */
#include <norvia/geometry/Geometry.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryImpl.h>
#include <norvia/geometry/Surface.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/Visitor.h>

#include <cmath>

namespace norvia::geometry {

Geometry::~Geometry() = default;

GeometryUPtr Geometry::clone() const
{
    return GeometryUPtr(unmanaged_clone());
}

bool Geometry::isCollection() const
{
    return false;
}

QString Geometry::carriedText() const
{
    return {};
}

QString geometryText(const Geometry &geometry)
{
    return geometry.carriedText();
}

QPointF Geometry::centroid() const
{
    if (m_centroidSet)
        return m_centroid;
    // Starting from NaN makes the result recognisably invalid if calcCentroid leaves the point
    // untouched, since its return value is not looked at.
    QPointF p(qQNaN(), qQNaN());
    calcCentroid(p);
    return p;
}

CentroidState Geometry::centroidState() const
{
    return m_centroidSet ? CentroidState::Set : CentroidState::Computed;
}

bool Geometry::calcCentroid(QPointF &point) const
{
    point = boundingRect().center();
    return true;
}

void Geometry::setCentroid(const QPointF &point)
{
    m_centroid = point;
    m_centroidSet = true;
}

void Geometry::setValidCentroid(const QPointF &point, double marginPercent)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    setValidCentroid(point, marginPercent, boundingRect());
}

// Accepts the point only inside r widened on each side by the given percentage of its size, edges
// included; otherwise the present centroid stays. With r from 0 to 100 in x and a margin of 10, x
// may run from -10 to 110.
void Geometry::setValidCentroid(const QPointF &point, double marginPercent, const QRectF &r)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    const double mx = r.width() * marginPercent / 100.0;
    const double my = r.height() * marginPercent / 100.0;
    const QRectF allowed = r.adjusted(-mx, -my, mx, my);
    if (point.x() < allowed.left() || point.x() > allowed.right() || point.y() < allowed.top()
        || point.y() > allowed.bottom())
        return;
    setCentroid(point);
}

void Geometry::resetCentroid()
{
    m_centroidSet = false;
    m_centroid = QPointF();
}

void Geometry::copyCentroidFrom(const Geometry &other)
{
    m_centroid = other.m_centroid;
    m_centroidSet = other.m_centroidSet;
}

GeometryUPtr Geometry::transformed(const Transform &transform) const
{
    GeometryUPtr result = transformed_impl(transform);
    // A centroid set by hand moves with the shape.
    QPointF c = m_centroid;
    // mapPoint works in place on the copy c, so the centroid of this geometry stays as it is. If
    // the point cannot be mapped, no centroid is set on the result here.
    if (result && m_centroidSet && transform.mapPoint(c))
        result->setCentroid(c);
    return result;
}

GeometryUPtr Geometry::transformed(const QTransform &transform) const
{
    return transformed(TransformQt(transform, coordSystem()));
}

GeometryUPtr Geometry::transformed(const cs::CoordSystemPtr &target) const
{
    const cs::CoordSystemPtr source = coordSystem();
    // With a system missing on either side, or both equal, there is nothing to compute: the copy
    // keeps its coordinates and is merely labelled with the target, if there is one.
    if (!source || !target || orvexEqual(source, target)) {
        GeometryUPtr copy = clone();
        if (target)
            copy->setCoordSystem(target);
        return copy;
    }
    return transformed(*coordTransform(source, target));
}

void Geometry::copyFrom(GeometryUPtr other)
{
    if (other)
        copyFrom_impl(std::move(other));
}

bool Geometry::orvexEqual(const cs::CoordSystemPtr &a, const cs::CoordSystemPtr &b)
{
    if (a == b)
        return true;
    return a && b && a->isEqual(*b);
}

// GeometryImpl

GeometryImpl::GeometryImpl(cs::CoordSystemPtr cs) : m_cs(std::move(cs)) {}

cs::CoordSystemPtr GeometryImpl::coordSystem() const
{
    return m_cs;
}

void GeometryImpl::setCoordSystem(cs::CoordSystemPtr cs)
{
    m_cs = std::move(cs);
}

GeometryUPtr GeometryImpl::translated(double dx, double dy) const
{
    return transformed(QTransform::fromTranslate(dx, dy));
}

GeometryUPtr GeometryImpl::rotated(const QPointF &centre, double angle) const
{
    return transformed(rotationTransform(centre, angle));
}

// Approximation

GeometryUPtr ApproximableSurface::approximateGeometry(const QSizeF &size) const
{
    auto parts = approximate(size);
    // A single part is returned as itself, without a multi geometry around it; no parts at all
    // give an empty multi geometry, not null.
    if (parts.size() == 1)
        return std::move(parts.front());
    auto multi = std::make_unique<MultiPolygonImpl>(coordSystem());
    for (auto &p : parts)
        multi->addPolygon(std::move(p));
    return multi;
}

GeometryUPtr ApproximableCurve::approximateGeometry(const QSizeF &size) const
{
    auto parts = approximate(size);
    if (parts.size() == 1)
        return std::move(parts.front());
    auto multi = std::make_unique<MultiLineStringImpl>(coordSystem());
    for (auto &p : parts)
        multi->addLineString(std::move(p));
    return multi;
}

// Visitors

GeometryDispatcherBase::~GeometryDispatcherBase() = default;
VisitorBase::~VisitorBase() = default;

int geometryTypeCode(const Geometry *g)
{
    // Null is answered with TypeUnknown, so callers need not check before asking.
    if (!g)
        return TypeUnknown;
    TypeCodeVisitor v;
    g->accept(v);
    return v.code;
}

} // namespace norvia::geometry
