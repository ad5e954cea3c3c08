/*
 * Axis-parallel rectangles, plain and with rounded corners. The plain kind works on its closed
 * five-point outline; the rounded kind adds two corner radii and replaces the outline by quarter
 * arcs joined by straight sides. Its planar area and perimeter are the plain rectangle's with a
 * correction for the corners, and other calculators measure the arc outline. The constructor,
 * load() and thereby each transform that keeps rectangles run normalize(), which needs the
 * rectangle to be set first.
 */
#include <norvia/tab/geometry/RectangleImpl.h>

#include "KindSupport.h"

#include <norvia/geometry/Visitor.h>
#include <norvia/utils/Numbers.h>

#include <geos_c.h>

#include <QObject>
#include <QtMath>

namespace norvia::geometry {

using serialization::InputArchive;
using serialization::ItemKey;
using serialization::OutputArchive;

template <>
class GeometryDispatcher<RectangleImpl>
    : public CRTPGeometryDispatcher<GeometryDispatcher<RectangleImpl>, RectangleImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = 11;
    int nodes() const { return 4; }
    int surfaces() const { return 1; }
    int segments() const { return 4; }
};

template <>
class GeometryDispatcher<RoundRectangleImpl>
    : public CRTPGeometryDispatcher<GeometryDispatcher<RoundRectangleImpl>, RoundRectangleImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = 12;
    // Each rounded corner has two nodes, where its arc meets the sides; four arcs and four sides
    // make the eight segments.
    int nodes() const { return 8; }
    int surfaces() const { return 1; }
    int segments() const { return 8; }
};

namespace {

// 4 - pi: what the four rounded corners take off the rectangle, per xRadius * yRadius.
constexpr double CornerAreaShare = 0.8584073464102069;
constexpr double ThreeHalvesPi = 4.71238898038469;

// Drops the outline's last point when the next part starts there. That happens when a radius takes
// up half a side, so that no straight piece is left between two corners.
void appendJoined(QVector<QPointF> &outline, const QVector<QPointF> &part)
{
    if (!outline.isEmpty() && !part.isEmpty() && kinds::fuzzyPointEq(outline.back(), part.front()))
        outline.removeLast();
    outline += part;
}

} // namespace

// RectangleImpl

RectangleImpl::RectangleImpl(cs::CoordSystemPtr cs, const QRectF &rect)
    : ApproximableSurface(std::move(cs)), m_rect(rect.normalized())
{
}

QString RectangleImpl::class_id() const { return QStringLiteral("Rectangle"); }
QString RectangleImpl::name() const { return QObject::tr("Прямоугольник"); }
QRectF RectangleImpl::boundingRect() const { return m_rect; }

bool RectangleImpl::calcCentroid(QPointF &point) const
{
    point = m_rect.center();
    return true;
}

QPolygonF RectangleImpl::toPolygonF() const
{
    const double x = m_rect.x(), y = m_rect.y(), w = m_rect.width(), h = m_rect.height();
    // The first corner is repeated to close the ring. Without it a length over the points would
    // miss the fourth side: a 3 by 2 rectangle would measure 8 instead of 10.
    return QPolygonF(QVector<QPointF>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

void RectangleImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<RectangleImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr RectangleImpl::convertToGEOSGeometry() const
{
    return kinds::geosPolygon(toPolygonF());
}

// Polygons and lines are reduced to their extent; the shape inside it is lost.
void RectangleImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_POLYGON, GEOS_MULTIPOLYGON, GEOS_LINESTRING, GEOS_LINEARRING,
                                GEOS_MULTILINESTRING});
    m_rect = kinds::geosBoundaryBounds(g);
}

double RectangleImpl::area(const PolygonAreaCalculator &calc) const { return calc.area(toPolygonF()); }
double RectangleImpl::perimeter(const DistanceCalculator &calc) const { return calc.length(toPolygonF()); }

std::pair<double, double> RectangleImpl::areaPerimeter(const PolygonMetricsCalculator &calc) const
{
    return calc.areaPerimeter(toPolygonF());
}

std::vector<std::unique_ptr<PolygonImpl>> RectangleImpl::approximate(const QSizeF &) const
{
    std::vector<std::unique_ptr<PolygonImpl>> result;
    result.push_back(kinds::ringPolygon(coordSystem(), toPolygonF()));
    return result;
}

bool RectangleImpl::isEqual(const RectangleImpl &other) const
{
    if (!orvexEqual(coordSystem(), other.coordSystem()))
        return false;
    const QRectF a = boundingRect(), b = other.boundingRect();
    return utils::fuzzyEq(a.x(), b.x(), 1e12) && utils::fuzzyEq(a.y(), b.y(), 1e12)
           && utils::fuzzyEq(a.width(), b.width(), 1e12) && utils::fuzzyEq(a.height(), b.height(), 1e12);
}

GeometryUPtr RectangleImpl::transformed_impl(const Transform &transform) const
{
    if (!transform.isRectPreserving())
        return kinds::mappedRing(transform, toPolygonF());
    // Only the rectangle itself is mapped, as a turn or flip that keeps it axis-parallel leaves
    // nothing else to record.
    QRectF mapped;
    if (!transform.mapRect(m_rect, mapped))
        return nullptr;
    return std::make_unique<RectangleImpl>(transform.coordSystem(), mapped);
}

// A rounded rectangle passes the type check too, being derived from this class; only its rectangle
// part is then copied.
void RectangleImpl::copyFrom_impl(GeometryUPtr other)
{
    *this = kinds::sameKind<RectangleImpl>(other.get());
}

RectangleImpl *RectangleImpl::unmanaged_clone() const { return new RectangleImpl(*this); }

void RectangleImpl::save(OutputArchive &archive, quint16) const
{
    kinds::saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("rect", 1), m_rect);
}

// Stored as read: a rectangle from a file keeps its sides' signs.
void RectangleImpl::load(InputArchive &archive, quint16)
{
    kinds::loadBase(archive, *this);
    serialization::loadNestedItem(archive, ItemKey("rect", 1), m_rect);
}

// RoundRectangleImpl

RoundRectangleImpl::RoundRectangleImpl(cs::CoordSystemPtr cs) : RectangleImpl(std::move(cs), QRectF(0, 0, 0, 0)) {}

RoundRectangleImpl::RoundRectangleImpl(cs::CoordSystemPtr cs, const QRectF &rect, double xRadius, double yRadius)
    : RectangleImpl(std::move(cs), rect), m_xRadius(xRadius), m_yRadius(yRadius)
{
    normalize();
}

QString RoundRectangleImpl::class_id() const { return QStringLiteral("RoundRectangle"); }
QString RoundRectangleImpl::name() const { return QObject::tr("Скругленный прямоугольник"); }

// A negative radius means "not given". With both missing each becomes a quarter of its side; with
// one missing it follows the other in the proportion of the sides: 8 by 4 with xRadius 2 gives
// yRadius 2 * 4 / 8 = 1.
void RoundRectangleImpl::normalize()
{
    const QRectF r = boundingRect();
    const double w = r.width(), h = r.height();
    if (m_xRadius < 0 && m_yRadius < 0) {
        m_xRadius = w * 0.25;
        m_yRadius = h * 0.25;
    } else if (m_xRadius < 0) {
        // A zero side has no proportion to derive the radius from.
        m_xRadius = h != 0 ? m_yRadius * w / h : 0;
    } else if (m_yRadius < 0) {
        m_yRadius = w != 0 ? m_xRadius * h / w : 0;
    }
    // The limits come last, so they hold for derived radii as well: 8 by 4 with xRadius 6 first
    // derives yRadius 3, then both are cut to 4 and 2. Beyond half a side the corners would
    // overlap.
    if (m_xRadius > w * 0.5)
        m_xRadius = w * 0.5;
    if (m_yRadius > h * 0.5)
        m_yRadius = h * 0.5;
}

// Draws a quarter arc in a box at each corner, starting at the corner of largest x and y; the
// sides arise between the end of one arc and the start of the next. For (0, 0, 8, 4) with radii 2
// and 1 the first box is (4, 2, 4, 2), its arc runs from (8, 3) to (6, 4), and the second arc
// starts at (2, 4).
QVector<QPointF> RoundRectangleImpl::toVector() const
{
    const QRectF r = boundingRect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double cw = qMin(2 * m_xRadius, w), ch = qMin(2 * m_yRadius, h);
    const QSizeF box(cw, ch);
    QVector<QPointF> outline = convertArcToVector(QRectF(QPointF(x + w - cw, y + h - ch), box), 0, M_PI_2);
    // The four corners have equally many points, so the first one tells how much room the whole
    // outline needs.
    outline.reserve(4 * outline.size() + 5);
    appendJoined(outline, convertArcToVector(QRectF(QPointF(x, y + h - ch), box), M_PI_2, M_PI_2));
    appendJoined(outline, convertArcToVector(QRectF(QPointF(x, y), box), M_PI, M_PI_2));
    appendJoined(outline, convertArcToVector(QRectF(QPointF(x + w - cw, y), box), ThreeHalvesPi, M_PI_2));
    // In that example the last arc ends at (8, 1), so the first point (8, 3) is added to close the
    // ring. When yRadius is half the height the two coincide and nothing is added.
    if (!kinds::fuzzyPointEq(outline.back(), outline.front()))
        outline.append(outline.front());
    return outline;
}

void RoundRectangleImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<RoundRectangleImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr RoundRectangleImpl::convertToGEOSGeometry() const
{
    return kinds::geosPolygon(toVector());
}

// GEOS shapes carry no corner radii, so old ones must not survive: the result has square corners.
void RoundRectangleImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    RectangleImpl::initCoordFromGEOS(g);
    m_xRadius = m_yRadius = 0;
}

double RoundRectangleImpl::area(const PolygonAreaCalculator &calc) const
{
    if (!calc.isPlanar())
        return calc.area(toVector());
    // Each corner loses its radius box less a quarter ellipse. An 8 by 4 rectangle with radii 2
    // and 1 has 32 - 0.858 * 2 = 30.28.
    return RectangleImpl::area(calc) - CornerAreaShare * m_xRadius * m_yRadius;
}

double RoundRectangleImpl::perimeter(const DistanceCalculator &calc) const
{
    if (!calc.isPlanar())
        return calc.length(toVector());
    // The four arcs make up one whole ellipse and replace two straight pieces at each corner: 8 by
    // 4 with both radii 1 gives 24 + 6.28 - 8 = 22.28.
    return RectangleImpl::perimeter(calc) + lengthEllipse(m_xRadius, m_yRadius) - 4 * (m_xRadius + m_yRadius);
}

std::pair<double, double> RoundRectangleImpl::areaPerimeter(const PolygonMetricsCalculator &calc) const
{
    if (!calc.isPlanar())
        return calc.areaPerimeter(toVector());
    // The same corrections as in area() and perimeter(); a change to one must be made in the
    // other.
    auto [a, p] = RectangleImpl::areaPerimeter(calc);
    return {a - CornerAreaShare * m_xRadius * m_yRadius,
            p + lengthEllipse(m_xRadius, m_yRadius) - 4 * (m_xRadius + m_yRadius)};
}

std::vector<std::unique_ptr<PolygonImpl>> RoundRectangleImpl::approximate(const QSizeF &) const
{
    std::vector<std::unique_ptr<PolygonImpl>> result;
    result.push_back(kinds::ringPolygon(coordSystem(), toVector()));
    return result;
}

GeometryUPtr RoundRectangleImpl::transformed_impl(const Transform &transform) const
{
    if (!transform.isRectPreserving())
        return kinds::mappedRing(transform, toVector());
    const QRectF r = boundingRect();
    QRectF mapped;
    if (!transform.mapRect(r, mapped))
        return nullptr;
    // A quarter turn sends each radius along the other axis.
    kinds::AxisMap axes;
    if (!kinds::axisMapAt(transform, r.center(), r.width(), r.height(), axes))
        return nullptr;
    const double rx = axes.swapped() ? m_yRadius : m_xRadius;
    const double ry = axes.swapped() ? m_xRadius : m_yRadius;
    const double w = axes.swapped() ? r.height() : r.width();
    const double h = axes.swapped() ? r.width() : r.height();
    // Radii scale with their sides. An 8 by 4 rectangle with radii 2 and 1, given a quarter turn
    // into 4 by 8, has rx 1, ry 2, w 4 and h 8, so the new radii are 1 and 2. A source side of 0
    // gives no scale, so a quarter of the mapped side is used.
    const double newX = w != 0 ? rx * mapped.width() / w : mapped.width() * 0.25;
    const double newY = h != 0 ? ry * mapped.height() / h : mapped.height() * 0.25;
    return std::make_unique<RoundRectangleImpl>(transform.coordSystem(), mapped, newX, newY);
}

void RoundRectangleImpl::copyFrom_impl(GeometryUPtr other)
{
    *this = kinds::sameKind<RoundRectangleImpl>(other.get());
}

RoundRectangleImpl *RoundRectangleImpl::unmanaged_clone() const { return new RoundRectangleImpl(*this); }

void RoundRectangleImpl::save(OutputArchive &archive, quint16) const
{
    // The rectangle's part is nested as a base section with its own version, and itself holds the
    // "Geometry" section. load() has to open the sections in the same order.
    archive.openBase(QStringLiteral("Rectangle"));
    archive.saveVersion(0);
    RectangleImpl::save(archive, 0);
    archive.closeBase();
    serialization::saveItem(archive, ItemKey("XRadius", 2), m_xRadius);
    serialization::saveItem(archive, ItemKey("YRadius", 3), m_yRadius);
}

void RoundRectangleImpl::load(InputArchive &archive, quint16)
{
    archive.openBase(QStringLiteral("Rectangle"));
    RectangleImpl::load(archive, archive.loadVersion());
    archive.closeBase();
    serialization::loadItem(archive, ItemKey("XRadius", 2), m_xRadius);
    serialization::loadItem(archive, ItemKey("YRadius", 3), m_yRadius);
    // Runs after both the rectangle and the radii are read, as the limits come from the
    // rectangle's sides; negative radii from a file are filled in here.
    normalize();
}

} // namespace norvia::geometry
