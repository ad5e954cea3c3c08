/*
 * An axis-parallel ellipse held as a center and two half axes, which make up its bounding
 * rectangle. Planar area and perimeter come from formulas on the half axes; GEOS polygons,
 * approximations and non-planar measures use the closed point ring of toVector(). Reading from
 * GEOS and mapping through a transform that keeps rectangles both work on the rectangle alone, as
 * the ellipse inscribed in it is fully determined.
 */
#include <norvia/tab/geometry/EllipseImpl.h>

#include "KindSupport.h"

#include <norvia/geometry/Visitor.h>

#include <geos_c.h>

#include <QObject>
#include <QtMath>

#include <cmath>
#include <limits>

namespace norvia::geometry {

using serialization::InputArchive;
using serialization::ItemKey;
using serialization::OutputArchive;

template <>
class GeometryDispatcher<EllipseImpl> : public CRTPGeometryDispatcher<GeometryDispatcher<EllipseImpl>, EllipseImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = 10;
    int surfaces() const { return 1; }
    int segments() const { return 1; }
};

// A minor half axis that is NaN or infinite makes a circle: both half axes then take the major
// value.
EllipseImpl::EllipseImpl(cs::CoordSystemPtr cs, const QPointF &center, double majorSemiAxis, double minorSemiAxis)
    : ApproximableSurface(std::move(cs)), m_center(center), m_major(majorSemiAxis),
      m_minor(std::isfinite(minorSemiAxis) ? minorSemiAxis : majorSemiAxis)
{
}

EllipseImpl::EllipseImpl(cs::CoordSystemPtr cs, const QRectF &rect) : ApproximableSurface(std::move(cs))
{
    setRect(rect);
}

// m_major is the horizontal half and m_minor the vertical one, whichever is longer: a rectangle 2
// wide and 6 high gives 1 and 3.
void EllipseImpl::setRect(const QRectF &rect)
{
    m_center = rect.center();
    m_major = rect.width() / 2;
    m_minor = rect.height() / 2;
}

QString EllipseImpl::class_id() const { return QStringLiteral("Ellipse"); }
QString EllipseImpl::name() const { return QObject::tr("Эллипс"); }

QRectF EllipseImpl::boundingRect() const
{
    return QRectF(m_center.x() - m_major, m_center.y() - m_minor, 2 * m_major, 2 * m_minor);
}

bool EllipseImpl::calcCentroid(QPointF &point) const
{
    point = m_center;
    return true;
}

QVector<QPointF> EllipseImpl::toVector() const
{
    return convertArcToVector(boundingRect(), 0, 2 * M_PI);
}

void EllipseImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<EllipseImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr EllipseImpl::convertToGEOSGeometry() const
{
    return kinds::geosPolygon(toVector());
}

// Takes polygons and lines and keeps only their extent: an L-shaped polygon 10 wide and 4 high
// becomes an ellipse with half axes 5 and 2.
void EllipseImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_POLYGON, GEOS_MULTIPOLYGON, GEOS_LINESTRING, GEOS_LINEARRING,
                                GEOS_MULTILINESTRING});
    setRect(kinds::geosBoundaryBounds(g));
}

// The non-planar area is that of the point ring, so it depends on the number of segments; the
// planar one does not.
double EllipseImpl::area(const PolygonAreaCalculator &calc) const
{
    return calc.isPlanar() ? M_PI * m_major * m_minor : calc.area(toVector());
}

double EllipseImpl::perimeter(const DistanceCalculator &calc) const
{
    return calc.isPlanar() ? lengthEllipse(m_major, m_minor) : calc.length(toVector());
}

// Must stay in step with area() and perimeter(), which use the same planar formulas and the same
// ring.
std::pair<double, double> EllipseImpl::areaPerimeter(const PolygonMetricsCalculator &calc) const
{
    if (!calc.isPlanar())
        return calc.areaPerimeter(toVector());
    return {M_PI * m_major * m_minor, lengthEllipse(m_major, m_minor)};
}

std::vector<std::unique_ptr<PolygonImpl>> EllipseImpl::approximate(const QSizeF &) const
{
    std::vector<std::unique_ptr<PolygonImpl>> result;
    result.push_back(kinds::ringPolygon(coordSystem(), toVector()));
    return result;
}

bool EllipseImpl::isEqual(const EllipseImpl &other) const
{
    // An absolute limit for the half axes, while the centers use Qt's fuzzy comparison. From 2
    // upward neighboring doubles lie further apart than this, so there only identical half axes
    // count as equal.
    constexpr double eps = std::numeric_limits<double>::epsilon();
    return orvexEqual(coordSystem(), other.coordSystem()) && kinds::fuzzyPointEq(m_center, other.m_center)
           && std::abs(m_major - other.m_major) <= eps && std::abs(m_minor - other.m_minor) <= eps;
}

GeometryUPtr EllipseImpl::transformed_impl(const Transform &transform) const
{
    // Without kept rectangles the result is a polygon of the mapped ring, or null when the points
    // cannot be mapped.
    if (!transform.isRectPreserving())
        return kinds::mappedRing(transform, toVector());
    QRectF mapped;
    if (!transform.mapRect(boundingRect(), mapped))
        return nullptr;
    // No axis directions are needed here, unlike for an arc: a full ellipse looks the same after a
    // half turn or a flip, and a quarter turn already shows in the mapped width and height.
    return std::make_unique<EllipseImpl>(transform.coordSystem(), mapped);
}

void EllipseImpl::copyFrom_impl(GeometryUPtr other)
{
    *this = kinds::sameKind<EllipseImpl>(other.get());
}

EllipseImpl *EllipseImpl::unmanaged_clone() const { return new EllipseImpl(*this); }

void EllipseImpl::save(OutputArchive &archive, quint16) const
{
    kinds::saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("Center", 1), m_center);
    serialization::saveItem(archive, ItemKey("MajorSemiAxis", 2), m_major);
    serialization::saveItem(archive, ItemKey("MinorSemiAxis", 3), m_minor);
}

// Item names and numbers must match those in save(), and the base section comes first in both.
void EllipseImpl::load(InputArchive &archive, quint16)
{
    kinds::loadBase(archive, *this);
    serialization::loadNestedItem(archive, ItemKey("Center", 1), m_center);
    serialization::loadItem(archive, ItemKey("MajorSemiAxis", 2), m_major);
    serialization::loadItem(archive, ItemKey("MinorSemiAxis", 3), m_minor);
}

} // namespace norvia::geometry
