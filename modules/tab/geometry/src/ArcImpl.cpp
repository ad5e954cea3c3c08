/*
 * An elliptical arc held as a center, two radii and a start and end angle in degrees, running from
 * start to end with rising angle. Constructors, angle setters and load() pass both angles through
 * the same wrap into one turn, and the rest relies on it: an end below the start means the arc
 * crosses 360, and equal angles mean the full ellipse. GEOS lines, approximations, non-planar
 * lengths and transforms that bend rectangles work on the point list of toVector(), while bounds
 * and planar length come straight from the fields.
 */
#include <norvia/tab/geometry/ArcImpl.h>

#include "KindSupport.h"

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/Visitor.h>
#include <norvia/utils/Numbers.h>

#include <QObject>
#include <QtMath>

#include <cmath>

namespace norvia::geometry {

using serialization::InputArchive;
using serialization::ItemKey;
using serialization::OutputArchive;

template <>
class GeometryDispatcher<ArcImpl> : public CRTPGeometryDispatcher<GeometryDispatcher<ArcImpl>, ArcImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = 9;
    // Fixed figures, the two ends and the one curve between them, also when the arc is closed.
    int nodes() const { return 2; }
    int segments() const { return 1; }
};

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double TwoOverPi = 0.6366197723675814;

double fixDegrees(double angle)
{
    return utils::fixAngle(angle, 360);
}

} // namespace

ArcImpl::ArcImpl() = default;

ArcImpl::ArcImpl(cs::CoordSystemPtr cs, const QPointF &center, double xRadius, double yRadius, double startAngle,
                 double endAngle)
    : ApproximableCurve(std::move(cs)), m_center(center), m_xRadius(xRadius), m_yRadius(yRadius),
      m_startAngle(fixDegrees(startAngle)), m_endAngle(fixDegrees(endAngle))
{
}

ArcImpl::ArcImpl(cs::CoordSystemPtr cs, const QRectF &rect, double startAngle, double endAngle)
    : ArcImpl(std::move(cs), rect.center(), rect.width() / 2, rect.height() / 2, startAngle, endAngle)
{
}

QString ArcImpl::class_id() const { return QStringLiteral("Arc"); }
QString ArcImpl::name() const { return QObject::tr("Дуга"); }

void ArcImpl::setRadius(const QSizeF &r)
{
    m_xRadius = r.width();
    m_yRadius = r.height();
}

void ArcImpl::setStartAngle(double degrees) { m_startAngle = fixDegrees(degrees); }
void ArcImpl::setEndAngle(double degrees) { m_endAngle = fixDegrees(degrees); }

void ArcImpl::normalizeAngles()
{
    m_startAngle = fixDegrees(m_startAngle);
    m_endAngle = fixDegrees(m_endAngle);
}

// Equal angles stand for a full turn, so an arc of no extent cannot be expressed.
bool ArcImpl::isClosed() const
{
    return utils::fuzzyEq(m_endAngle, m_startAngle, 1e12);
}

// Gives an end above the start, so spans and midpoints follow by plain arithmetic: 270 to 90
// becomes 270 to 450, a span of 180.
double ArcImpl::fixedEndAngle() const
{
    return m_endAngle > m_startAngle ? m_endAngle : m_endAngle + 360;
}

// t is in radians and is the ellipse's parameter, not a bearing from the center: with radii 4 and
// 2, pi / 4 gives the offset (2.83, 1.41), which is off the 45-degree line.
QPointF ArcImpl::anglePoint(double t) const
{
    return QPointF(m_center.x() + m_xRadius * std::cos(t), m_center.y() + m_yRadius * std::sin(t));
}

QPointF ArcImpl::quadrantPoint(int i) const
{
    // The second remainder keeps a negative index in 0..3 (-1 gives 3), as % keeps the sign. The
    // bounds loop also passes values above 3 when the arc crosses 360.
    switch ((i % 4 + 4) % 4) {
    case 0: return QPointF(m_center.x() + m_xRadius, m_center.y());
    case 1: return QPointF(m_center.x(), m_center.y() + m_yRadius);
    case 2: return QPointF(m_center.x() - m_xRadius, m_center.y());
    default: return QPointF(m_center.x(), m_center.y() - m_yRadius);
    }
}

QRectF ArcImpl::ellipseRect() const
{
    return QRectF(m_center.x() - m_xRadius, m_center.y() - m_yRadius, 2 * m_xRadius, 2 * m_yRadius);
}

QVector<QPointF> ArcImpl::toVector() const
{
    // Tested before the span is computed: an end just a rounding error above the start would
    // otherwise give a span near 0 instead of a full turn.
    if (isClosed())
        return convertArcToVector(ellipseRect(), m_startAngle * DegToRad, 2 * M_PI);
    const double span = m_startAngle < m_endAngle ? m_endAngle - m_startAngle : m_endAngle + 360 - m_startAngle;
    return convertArcToVector(ellipseRect(), m_startAngle * DegToRad, span * DegToRad);
}

QRectF ArcImpl::boundingRect() const
{
    if (isClosed())
        return ellipseRect();
    const double s = m_startAngle * DegToRad, e = fixedEndAngle() * DegToRad;
    QRectF r(anglePoint(s), QSizeF(0, 0));
    envelopePoint(r, anglePoint(e));
    // The axis-extreme points the arc passes.
    const int last = int(std::ceil(e * TwoOverPi));
    // Walks the multiples of 90 degrees strictly between the ends, which are already in r. From
    // 300 to 100 the end counts as 460, so i runs over 4 and 5: the points at 360 and 450 degrees,
    // that is quadrants 0 and 1.
    for (int i = int(std::floor(s * TwoOverPi)) + 1; i < last; ++i)
        envelopePoint(r, quadrantPoint(i));
    return r;
}

bool ArcImpl::calcCentroid(QPointF &point) const
{
    // The result lies on the curve, not at the ellipse's center: an arc from 0 to 270 gives its
    // point at 135 degrees. A closed arc gives the point at 180 degrees whatever its start angle.
    point = isClosed() ? QPointF(m_center.x() - m_xRadius, m_center.y())
                       : anglePoint((m_startAngle + fixedEndAngle()) / 2 * DegToRad);
    return true;
}

void ArcImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<ArcImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr ArcImpl::convertToGEOSGeometry() const
{
    return kinds::geosLineString(toVector());
}

// The conversion to GEOS goes one way: a line's points do not tell the center, radii and angles.
void ArcImpl::initCoordFromGEOS(const GEOSGeom_t *)
{
    throw err::UnsupportedOperation("");
}

double ArcImpl::length(const DistanceCalculator &calc) const
{
    if (!calc.isPlanar())
        return calc.length(toVector());
    // In the plane the arc takes the share of the ellipse's length that its angle has of 360. From
    // 270 to 90 the difference -180 wraps to 180, which gives one half.
    const double whole = lengthEllipse(m_xRadius, m_yRadius);
    return isClosed() ? whole : whole * fixDegrees(m_endAngle - m_startAngle) / 360;
}

// The requested size is not used; the number of points is the one toVector() gives.
std::vector<std::unique_ptr<LineStringImpl>> ArcImpl::approximate(const QSizeF &) const
{
    std::vector<std::unique_ptr<LineStringImpl>> result;
    result.push_back(std::make_unique<LineStringImpl>(coordSystem(), QPolygonF(toVector())));
    return result;
}

bool ArcImpl::isEqual(const ArcImpl &other) const
{
    return orvexEqual(coordSystem(), other.coordSystem()) && kinds::fuzzyPointEq(m_center, other.m_center)
           && utils::fuzzyEq(m_xRadius, other.m_xRadius, 1e12) && utils::fuzzyEq(m_yRadius, other.m_yRadius, 1e12)
           && utils::fuzzyEq(m_startAngle, other.m_startAngle, 1e12)
           && utils::fuzzyEq(m_endAngle, other.m_endAngle, 1e12);
}

// A transform that keeps rectangles may still turn the axes round or swap
// them; the angles follow where the axes of the arc's ellipse go, and a
// mirrored arc runs the other way, so its ends change places.
GeometryUPtr ArcImpl::transformed_impl(const Transform &transform) const
{
    // Once rectangles do not stay rectangles the result may be no axis-parallel ellipse, so the
    // mapped points become a line string and the kind changes.
    if (!transform.isRectPreserving()) {
        QPolygonF points(toVector());
        if (!transform.mapPoints(points))
            return nullptr;
        return std::make_unique<LineStringImpl>(transform.coordSystem(), points);
    }
    QRectF mapped;
    kinds::AxisMap axes;
    if (!transform.mapRect(ellipseRect(), mapped) || !kinds::axisMapAt(transform, m_center, m_xRadius, m_yRadius, axes))
        return nullptr;
    // With y flipped, xTo is 0 and mirrored is true: an arc from 0 to 90 gets start 0 - 90 = -90
    // and end 0 - 0 = 0. The constructor wraps the -90 to 270, so the arc runs from 270 to 360.
    const double start = axes.angle(axes.mirrored ? m_endAngle : m_startAngle);
    const double end = axes.angle(axes.mirrored ? m_startAngle : m_endAngle);
    return std::make_unique<ArcImpl>(transform.coordSystem(), mapped, start, end);
}

// Throws UnexpectedType when the other geometry is not an arc.
void ArcImpl::copyFrom_impl(GeometryUPtr other)
{
    *this = kinds::sameKind<ArcImpl>(other.get());
}

ArcImpl *ArcImpl::unmanaged_clone() const { return new ArcImpl(*this); }

void ArcImpl::save(OutputArchive &archive, quint16) const
{
    kinds::saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("Center", 1), m_center);
    serialization::saveItem(archive, ItemKey("XRadius", 2), m_xRadius);
    serialization::saveItem(archive, ItemKey("YRadius", 3), m_yRadius);
    serialization::saveItem(archive, ItemKey("StartAngle", 4), m_startAngle);
    serialization::saveItem(archive, ItemKey("EndAngle", 5), m_endAngle);
}

void ArcImpl::load(InputArchive &archive, quint16)
{
    kinds::loadBase(archive, *this);
    serialization::loadNestedItem(archive, ItemKey("Center", 1), m_center);
    serialization::loadItem(archive, ItemKey("XRadius", 2), m_xRadius);
    serialization::loadItem(archive, ItemKey("YRadius", 3), m_yRadius);
    serialization::loadItem(archive, ItemKey("StartAngle", 4), m_startAngle);
    serialization::loadItem(archive, ItemKey("EndAngle", 5), m_endAngle);
    // The items are read straight into the fields, past the setters, so the angles must be wrapped
    // here before another method uses them.
    normalizeAngles();
}

} // namespace norvia::geometry
