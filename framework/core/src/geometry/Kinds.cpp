// The plain kinds of the geometry model.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/Visitor.h>
#include <norvia/utils/Exceptions.h>

#include "GeosSupport.h"

#include <QObject>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace norvia::geometry {

namespace {

// Casts the source of a copy to the kind the caller expects. A subclass passes the cast too;
// another kind throws UnexpectedType before the caller has changed any field. The reference points
// into the caller's `other`, which must stay alive while it is used.
template <class Kind>
Kind &sameKind(Geometry *other)
{
    auto *o = dynamic_cast<Kind *>(other);
    if (!o)
        throw err::UnexpectedType(QStringLiteral("Cannot copy a %1 into this geometry").arg(other->class_id()));
    return *o;
}

// A closed ring stores its first point again at the end, and that repeat is not a node: a square
// held as 5 points has 4 nodes. The empty check keeps an empty ring from giving -1.
int ringNodes(const QPolygonF &ring)
{
    return ring.isEmpty() ? 0 : ring.size() - 1;
}

// The unsigned area of a ring and its centre of area.
double ringCentroid(const QPolygonF &ring, QPointF &centre)
{
    const int n = ring.size();
    // Fewer than three points enclose nothing. `centre` is left as the caller set it, which does
    // no harm there because the weight returned is 0.
    if (n < 3)
        return 0;
    // Working relative to the first point keeps the products small when the coordinates are large,
    // so less precision is lost in the subtraction below.
    const QPointF o = ring.front();
    double a = 0, x = 0, y = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF p = ring[i] - o, q = ring[i + 1] - o;
        // For the square (0,0) (2,0) (2,2) (0,2) (0,0) the cross products are 0, 4, 4, 0, so a = 8
        // and x = y = 24. The centre is then 24 / (3 * 8) = 1 on both axes and the area is 8 / 2 =
        // 4.
        const double cross = p.x() * q.y() - q.x() * p.y();
        a += cross;
        x += (p.x() + q.x()) * cross;
        y += (p.y() + q.y()) * cross;
    }
    // Points on one straight line sum to zero, and the divisions below need a non-zero sum.
    if (a == 0)
        return 0;
    // `a` is twice the signed area, hence 3 * a where the usual formula has six times the area.
    // Its sign cancels against that of x and y, so the centre is the same whichever way the ring
    // runs.
    centre = QPointF(o.x() + x / (3 * a), o.y() + y / (3 * a));
    return std::abs(a / 2);
}

// Maps a copy of the points and folds the outcome into `ok`. The caller must start with `ok` true;
// once false it stays false, so several rings can share one flag that is tested at the end.
QPolygonF mapped(const Transform &t, const QPolygonF &points, bool &ok)
{
    QPolygonF result = points;
    ok = t.mapPoints(result) && ok;
    return result;
}

} // namespace

// Dispatchers of the plain kinds.

template <>
class GeometryDispatcher<PointImpl> : public CRTPGeometryDispatcher<GeometryDispatcher<PointImpl>, PointImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = TypePoint;
    int nodes() const { return 1; }
};

// Serves the three line kinds. `Code` is the type code of the kind and also decides whether the
// last point counts as a node.
template <class T, int Code>
class LineDispatcher : public CRTPGeometryDispatcher<LineDispatcher<T, Code>, T>
{
public:
    using CRTPGeometryDispatcher<LineDispatcher<T, Code>, T>::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = Code;
    int nodes() const
    {
        const QPolygonF p = this->object().points();
        // A ring leaves out its repeated closing point, so 5 stored points are 4 nodes; an open
        // line with 5 points has 5.
        return Code == TypeLinearRing ? ringNodes(p) : p.size();
    }
    // n points are joined by n - 1 segments. The qMax() keeps an empty line at 0 instead of -1.
    int segments() const { return qMax(0, this->object().pointCount() - 1); }
};

template <>
class GeometryDispatcher<PolygonImpl> : public CRTPGeometryDispatcher<GeometryDispatcher<PolygonImpl>, PolygonImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = TypePolygon;
    // Adds up the nodes of the exterior and of the holes, each without its closing point.
    int nodes() const
    {
        int n = 0;
        for (const QPolygonF &r : object().rings())
            n += ringNodes(r);
        return n;
    }
    // Holes do not count as surfaces of their own: a polygon is one surface, or none when it is
    // empty.
    int surfaces() const { return object().isEmpty() ? 0 : 1; }
    // A closed ring has as many segments as distinct nodes, so the node count serves for both.
    int segments() const { return nodes(); }
};

// Collections answer the counts of their parts.
template <class T, int Code>
class CollectionDispatcher : public GeometryDispatcherBase
{
public:
    // Holds only a reference, so the collection must outlive the dispatcher. The accept() methods
    // meet this by making the dispatcher on the stack for a single visit.
    explicit CollectionDispatcher(const T &g) : m_g(g) {}
    const Geometry &geometry() const override { return m_g; }
    void typeCode(TypeCodeVisitor &v) const override { v.code = Code; }
    void transform(TransformVisitor &v) const override { v.result = m_g.transformed(v.transform); }
    void parts(PartsVisitor &v) const override
    {
        for (int i = 0; i < m_g.count(); ++i)
            v.onPart(*m_g.geometryAt(i));
    }
    // Does nothing: a text visitor is not passed on to the parts.
    void text(TextVisitor &) const override {}
    void countNodes(CountVisitor &v) const override { countParts(v); }
    void countSurfaces(CountVisitor &v) const override { countParts(v); }
    void countSegments(CountVisitor &v) const override { countParts(v); }

private:
    // Sends the same visitor through each part, so one visitor gathers the figures of them all. A
    // nested collection repeats this one level down. The three count methods can share it because
    // the visitor itself knows what it is counting.
    void countParts(CountVisitor &v) const
    {
        for (int i = 0; i < m_g.count(); ++i)
            m_g.geometryAt(i)->accept(v);
    }
    const T &m_g;
};

// PointImpl

PointImpl::PointImpl(cs::CoordSystemPtr cs, double x, double y) : GeosGeometryImpl(std::move(cs)), m_point(x, y) {}

PointImpl::PointImpl(cs::CoordSystemPtr cs, const QPointF &point) : GeosGeometryImpl(std::move(cs)), m_point(point) {}

QString PointImpl::class_id() const { return QStringLiteral("Point"); }
QString PointImpl::name() const { return QObject::tr("Точка"); }
QRectF PointImpl::boundingRect() const { return QRectF(m_point, QSizeF(0, 0)); }

bool PointImpl::calcCentroid(QPointF &point) const
{
    point = m_point;
    return true;
}

void PointImpl::accept(VisitorBase &visitor) const
{
    // The dispatcher lives only until visit() returns, so a visitor must not keep a reference to
    // it. The other accept() methods work the same way.
    GeometryDispatcher<PointImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr PointImpl::convertToGEOSGeometry() const
{
    // checked() turns a null result into an exception, so a failed creation does not come back as
    // a null geometry.
    return detail::checked(GEOSGeom_createPointFromXY_r(geosHandle(), m_point.x(), m_point.y()), "point");
}

// Reads the coordinates only; the coordinate system stays as it was. Another GEOS kind or an empty
// point is refused before m_point is assigned.
void PointImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_POINT});
    const QPolygonF p = detail::readPoints(g);
    if (p.isEmpty())
        throw err::UnexpectedValue("An empty point cannot be read");
    m_point = p.front();
}

// Returns null when the point cannot be mapped. transformParts() relies on that to give up the
// whole collection.
GeometryUPtr PointImpl::transformed_impl(const Transform &transform) const
{
    QPointF p = m_point;
    if (!transform.mapPoint(p))
        return nullptr;
    return std::make_unique<PointImpl>(transform.coordSystem(), p);
}

void PointImpl::copyFrom_impl(GeometryUPtr other)
{
    // The cast comes first, so a source of the wrong kind throws while this point is still
    // unchanged.
    PointImpl &o = sameKind<PointImpl>(other.get());
    m_point = o.m_point;
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

PointImpl *PointImpl::unmanaged_clone() const { return new PointImpl(*this); }

// LineString

double LineString::length(const DistanceCalculator &calc) const
{
    return calc.length(points());
}

bool LineString::calcCentroid(QPointF &point) const
{
    // The middle of the line by length: a point that lies on it.
    const QPolygonF p = points();
    if (p.isEmpty())
        return false;
    // For (0,0) (4,0) (4,2) the length is 6 and half of it 3. The first segment is 4 long and
    // already reaches 3, so the result lies at 3 / 4 of it: (3,0).
    const double half = polylineLength(p) / 2;
    double walked = 0;
    for (int i = 1; i < p.size(); ++i) {
        const double seg = QLineF(p[i - 1], p[i]).length();
        // Repeated points give segments of length 0. They are passed over because the next line
        // divides by the length.
        if (walked + seg >= half && seg > 0) {
            point = QLineF(p[i - 1], p[i]).pointAt((half - walked) / seg);
            return true;
        }
        walked += seg;
    }
    // Reached when no segment has a length: the line is a single point, or its points all
    // coincide.
    point = p.front();
    return true;
}

QRectF LineString::boundingRect() const
{
    return points().boundingRect();
}

// LineImpl

LineImpl::LineImpl(cs::CoordSystemPtr cs, const QLineF &line) : LineString(std::move(cs)), m_line(line) {}

QPolygonF LineImpl::points() const { return QPolygonF(QVector<QPointF>{m_line.p1(), m_line.p2()}); }
QString LineImpl::class_id() const { return QStringLiteral("Line"); }
QString LineImpl::name() const { return QObject::tr("Линия"); }

void LineImpl::accept(VisitorBase &visitor) const
{
    LineDispatcher<LineImpl, TypeLine> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr LineImpl::convertToGEOSGeometry() const
{
    return detail::makeLineString(points());
}

void LineImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_LINESTRING});
    const QPolygonF p = detail::readPoints(g);
    // A GEOS line string may have any number of points, but this kind stores exactly two. Any
    // other count throws and leaves m_line as it was.
    if (p.size() != 2)
        throw err::UnexpectedValue(QStringLiteral("A line has 2 points, not %1").arg(p.size()));
    m_line = QLineF(p[0], p[1]);
}

GeometryUPtr LineImpl::transformed_impl(const Transform &transform) const
{
    bool ok = true;
    const QPolygonF p = mapped(transform, points(), ok);
    // Tested before p[0] and p[1] are used, so a failed mapping gives null and no line with
    // half-mapped ends.
    if (!ok)
        return nullptr;
    return std::make_unique<LineImpl>(transform.coordSystem(), QLineF(p[0], p[1]));
}

void LineImpl::copyFrom_impl(GeometryUPtr other)
{
    LineImpl &o = sameKind<LineImpl>(other.get());
    m_line = o.m_line;
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

LineImpl *LineImpl::unmanaged_clone() const { return new LineImpl(*this); }

// LineStringImpl

LineStringImpl::LineStringImpl(cs::CoordSystemPtr cs, const QPolygonF &points)
    : LineString(std::move(cs)), m_points(points)
{
}

QString LineStringImpl::class_id() const { return QStringLiteral("LineString"); }
QString LineStringImpl::name() const { return QObject::tr("Полилиния"); }

void LineStringImpl::accept(VisitorBase &visitor) const
{
    LineDispatcher<LineStringImpl, TypeLineString> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr LineStringImpl::convertToGEOSGeometry() const
{
    return detail::makeLineString(m_points);
}

void LineStringImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    // A GEOS ring is accepted as well, since its points also form a valid line string with equal
    // ends.
    checkSupportTypeObjects(g, {GEOS_LINESTRING, GEOS_LINEARRING});
    // Goes through setPoints() instead of writing m_points, because LinearRingImpl has a
    // setPoints() of its own that closes the ring.
    setPoints(detail::readPoints(g));
}

GeometryUPtr LineStringImpl::transformed_impl(const Transform &transform) const
{
    bool ok = true;
    const QPolygonF p = mapped(transform, m_points, ok);
    if (!ok)
        return nullptr;
    return std::make_unique<LineStringImpl>(transform.coordSystem(), p);
}

void LineStringImpl::copyFrom_impl(GeometryUPtr other)
{
    // LinearRingImpl derives from LineStringImpl, so a line string can also take over the points
    // of a ring.
    LineStringImpl &o = sameKind<LineStringImpl>(other.get());
    setPoints(o.m_points);
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

LineStringImpl *LineStringImpl::unmanaged_clone() const { return new LineStringImpl(*this); }

// LinearRingImpl

QPolygonF closedRing(const QPolygonF &points)
{
    // The empty test must come first, as front() needs a point. A ring that is already closed
    // comes back unchanged, so closing twice adds nothing; three open points become four.
    if (points.isEmpty() || points.isClosed())
        return points;
    QPolygonF closed = points;
    closed.append(points.front());
    return closed;
}

LinearRingImpl::LinearRingImpl(cs::CoordSystemPtr cs, const QPolygonF &points)
    : LineStringImpl(std::move(cs), closedRing(points))
{
}

// Keeps the rule that a ring's points are either empty or end where they start. ringNodes()
// depends on it when it takes one off the count.
void LinearRingImpl::setPoints(const QPolygonF &points) { m_points = closedRing(points); }
QString LinearRingImpl::class_id() const { return QStringLiteral("LinearRing"); }
QString LinearRingImpl::name() const { return QObject::tr("Кольцо"); }

void LinearRingImpl::accept(VisitorBase &visitor) const
{
    LineDispatcher<LinearRingImpl, TypeLinearRing> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr LinearRingImpl::convertToGEOSGeometry() const
{
    // An empty ring is built straight from an empty sequence, which GEOS takes over along with its
    // ownership. Only rings with points go to makeRing().
    if (m_points.isEmpty())
        return detail::checked(GEOSGeom_createLinearRing_r(geosHandle(), detail::makeSequence({})), "empty ring");
    return detail::makeRing(m_points);
}

GeometryUPtr LinearRingImpl::transformed_impl(const Transform &transform) const
{
    bool ok = true;
    const QPolygonF p = mapped(transform, m_points, ok);
    if (!ok)
        return nullptr;
    // The constructor closes the ring once more, which matters only if the two equal ends were
    // mapped to different points.
    return std::make_unique<LinearRingImpl>(transform.coordSystem(), p);
}

void LinearRingImpl::copyFrom_impl(GeometryUPtr other)
{
    // The kind check made there asks for LineStringImpl, so a plain line string is accepted as a
    // source too.
    LineStringImpl::copyFrom_impl(std::move(other));
}

LinearRingImpl *LinearRingImpl::unmanaged_clone() const { return new LinearRingImpl(*this); }

// PolygonImpl

namespace {

// Rings made on request by readers on several threads take turns.
std::mutex &ringObjectsMutex()
{
    // One mutex serves the rings of all polygons and is created on first use, which C++ makes
    // thread-safe. It is not recursive: code that runs under it must not ask for another ring
    // object.
    static std::mutex mutex;
    return mutex;
}

// Follows the same rule as closedRing() but changes the given points, which spares a copy for
// callers that own them.
void closeRingInPlace(QPolygonF &points)
{
    if (!points.isEmpty() && !points.isClosed())
        points.append(points.front());
}

} // namespace

// m_made repeats the raw pointer of m_object so that readers can test it without a lock. It is
// taken from m_object, so m_object has to be initialised before it.
PolygonImpl::Ring::Ring(std::shared_ptr<LinearRingImpl> object)
    : m_object(std::move(object)), m_made(m_object.get())
{
}

// An atomic cannot be moved, so its pointer is exchanged by hand. Leaving null behind keeps the
// old ring from pointing at an object it no longer owns.
PolygonImpl::Ring::Ring(Ring &&other) noexcept
    : m_points(std::move(other.m_points)), m_object(std::move(other.m_object)),
      m_made(other.m_made.exchange(nullptr))
{
}

// The three fields are moved one after another without the mutex, so no other thread may use
// either ring meanwhile.
PolygonImpl::Ring &PolygonImpl::Ring::operator=(Ring &&other) noexcept
{
    m_points = std::move(other.m_points);
    m_object = std::move(other.m_object);
    m_made.store(other.m_made.exchange(nullptr));
    return *this;
}

// Makes the ring object on first request and returns the same one afterwards. The usual case needs
// just the atomic load; the lock is taken only while no object has been seen. The reference stays
// valid as long as the object has an owner.
LinearRingImpl &PolygonImpl::Ring::object(const PolygonImpl &polygon) const
{
    if (LinearRingImpl *made = m_made.load(std::memory_order_acquire))
        return *made;
    const std::lock_guard<std::mutex> lock(ringObjectsMutex());
    // Another thread may have made the object while this one waited for the lock. Without this
    // second look a new object would replace it, and references already handed out could dangle.
    // The mutex gives the ordering here, so a relaxed load is enough.
    if (LinearRingImpl *made = m_made.load(std::memory_order_relaxed))
        return *made;
    // The object takes the system the polygon has now; later changes reach it through
    // setCoordSystem().
    m_object = std::make_shared<LinearRingImpl>(polygon.coordSystem(), m_points);
    // Set before the pointer is published, because setCoordSystem() skips the rings entirely while
    // this flag is false.
    polygon.m_ringObjects.store(true);
    // Comes last and pairs with the acquire load above: a thread that sees the pointer also sees
    // the finished object.
    m_made.store(m_object.get(), std::memory_order_release);
    return *m_object;
}

std::shared_ptr<LinearRingImpl> PolygonImpl::Ring::shared(const PolygonImpl &polygon) const
{
    // Called for its effect only: it makes sure m_object is filled before a share of it is
    // returned.
    object(polygon);
    return m_object;
}

PolygonImpl::PolygonImpl(std::unique_ptr<LinearRingImpl> exterior)
    : PolygonImpl(std::shared_ptr<LinearRingImpl>(std::move(exterior)))
{
}

// The base class reads the system from `exterior` before the body moves the pointer away. A null
// pointer gives a polygon with no system and no exterior points.
PolygonImpl::PolygonImpl(std::shared_ptr<LinearRingImpl> exterior)
    : Surface(exterior ? exterior->coordSystem() : cs::CoordSystemPtr())
{
    if (exterior) {
        m_exterior = Ring(std::move(exterior));
        // Tells setCoordSystem() that there may be ring objects to update. Each path that stores a
        // ring object has to set it.
        m_ringObjects = true;
    }
}

PolygonImpl::PolygonImpl(cs::CoordSystemPtr cs, QPolygonF exterior) : Surface(std::move(cs))
{
    closeRingInPlace(exterior);
    m_exterior = Ring(std::move(exterior));
}

// The extra tag argument means the caller vouches that the ring is already closed; it is stored
// without a check.
PolygonImpl::PolygonImpl(cs::CoordSystemPtr cs, QPolygonF exterior, Closed)
    : Surface(std::move(cs)), m_exterior(std::move(exterior))
{
}

// Copies the rings as plain points, not as objects, so the copy does not share ring objects with
// the source and a change to one polygon's ring leaves the other alone. The copy makes its own
// objects when they are asked for.
PolygonImpl::PolygonImpl(const PolygonImpl &other)
    : WktWkb(other), Geometry(other), GeosConvertable(other), Surface(other), m_exterior(other.m_exterior.points())
{
    m_interiors.reserve(other.m_interiors.size());
    for (const Ring &ring : other.m_interiors)
        m_interiors.emplace_back(ring.points());
}

void PolygonImpl::setExteriorRing(std::unique_ptr<LinearRingImpl> ring)
{
    // Null removes the exterior but leaves the holes in place.
    if (!ring) {
        m_exterior = Ring();
        return;
    }
    // The ring follows the polygon's system, not the other way round, as it does in the
    // constructor that takes a ring.
    ring->setCoordSystem(coordSystem());
    m_exterior = Ring(std::shared_ptr<LinearRingImpl>(std::move(ring)));
    m_ringObjects = true;
}

void PolygonImpl::removeInterior(int i)
{
    // Testing for a negative index first keeps the conversion to size_t meaningful.
    if (i < 0 || size_t(i) >= m_interiors.size())
        throw std::out_of_range("Index out of range");
    m_interiors.erase(m_interiors.begin() + i);
}

void PolygonImpl::addInterior(std::unique_ptr<LinearRingImpl> ring)
{
    addInterior(std::shared_ptr<LinearRingImpl>(std::move(ring)));
}

// Ownership is shared: a caller that keeps its pointer still works on the same ring as the
// polygon. A null pointer is ignored.
void PolygonImpl::addInterior(std::shared_ptr<LinearRingImpl> ring)
{
    if (!ring)
        return;
    // Skips the call when both already share one system, as after an earlier assignment.
    if (!ring->sharesCoordSystemWith(*this))
        ring->setCoordSystem(coordSystem());
    m_interiors.emplace_back(std::move(ring));
    m_ringObjects = true;
}

void PolygonImpl::addInterior(const QPolygonF &ring)
{
    m_interiors.emplace_back(closedRing(ring));
}

// Closes and moves the caller's points, so a temporary ring is stored without a further copy.
void PolygonImpl::addInterior(QPolygonF &&ring)
{
    closeRingInPlace(ring);
    m_interiors.emplace_back(std::move(ring));
}

// The exterior is placed at index 0 even when it has no points, so holes always start at 1, the
// order makePolygon() expects.
std::vector<QPolygonF> PolygonImpl::rings() const
{
    std::vector<QPolygonF> result;
    result.reserve(m_interiors.size() + 1);
    result.push_back(m_exterior.points());
    for (const Ring &ring : m_interiors)
        result.push_back(ring.points());
    return result;
}

void PolygonImpl::setCoordSystem(cs::CoordSystemPtr cs)
{
    // Has to run first: the checks below compare each ring with the system this polygon has by
    // then. `cs` is passed as a copy because the rings still need it.
    GeometryImpl::setCoordSystem(cs);
    // Rings without an object yet take the system when one is made.
    if (!m_ringObjects)
        return;
    const auto give = [&](const Ring &ring) {
        // Null means the ring holds points only; object() will give it the current system later.
        LinearRingImpl *made = ring.made();
        if (made && !made->sharesCoordSystemWith(*this))
            made->setCoordSystem(cs);
    };
    give(m_exterior);
    for (const Ring &ring : m_interiors)
        give(ring);
}

QString PolygonImpl::class_id() const { return QStringLiteral("Polygon"); }
QString PolygonImpl::name() const { return QObject::tr("Полигон"); }
QRectF PolygonImpl::boundingRect() const { return m_exterior.points().boundingRect(); }

bool PolygonImpl::calcCentroid(QPointF &point) const
{
    // The area-weighted centre: the exterior ring counts, the holes subtract.
    double total = 0, cx = 0, cy = 0;
    const auto add = [&](const QPolygonF &ring, bool exterior) {
        QPointF c;
        const double a = ringCentroid(ring, c);
        // Areas are unsigned, so ring direction does not matter. A 4 by 4 exterior centred on
        // (2,2) with a 2 by 2 hole centred on (1,1) gives cx = 32 - 4 = 28 and total = 16 - 4 =
        // 12, so the centre is at 28 / 12, about 2.33: pushed away from the hole.
        const double w = exterior ? a : -a;
        cx += w * c.x();
        cy += w * c.y();
        total += w;
    };
    add(m_exterior.points(), true);
    for (const Ring &ring : m_interiors)
        add(ring.points(), false);
    // No net area leaves nothing to divide by. An empty polygon has no centroid, while a flat one
    // falls back to the middle of its box.
    if (total == 0) {
        if (isEmpty())
            return false;
        point = boundingRect().center();
        return true;
    }
    point = QPointF(cx / total, cy / total);
    return true;
}

void PolygonImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<PolygonImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr PolygonImpl::convertToGEOSGeometry() const
{
    return detail::makePolygon(rings());
}

void PolygonImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_POLYGON});
    std::vector<QPolygonF> r = detail::readPolygon(g);
    m_interiors.clear();
    // An empty GEOS polygon gives an empty vector, so front() is read only when there is a ring.
    m_exterior = Ring(r.empty() ? QPolygonF() : closedRing(r.front()));
    // Starts at 1 because the exterior sits at index 0. The moved rings are closed in place by
    // addInterior().
    for (size_t i = 1; i < r.size(); ++i)
        addInterior(std::move(r[i]));
}

double PolygonImpl::area(const PolygonAreaCalculator &calc) const
{
    double a = calc.area(m_exterior.points());
    for (const Ring &ring : m_interiors)
        a -= calc.area(ring.points());
    return a;
}

double PolygonImpl::perimeter(const DistanceCalculator &calc) const
{
    double p = calc.length(m_exterior.points());
    for (const Ring &ring : m_interiors)
        p += calc.length(ring.points());
    return p;
}

// Gets both figures from one call per ring. Holes take away area but add to the edge: a 4 by 4
// square with a 2 by 2 hole has area 16 - 4 = 12 and perimeter 16 + 8 = 24.
std::pair<double, double> PolygonImpl::areaPerimeter(const PolygonMetricsCalculator &calc) const
{
    std::pair<double, double> result = calc.areaPerimeter(m_exterior.points());
    for (const Ring &ring : m_interiors) {
        const auto hole = calc.areaPerimeter(ring.points());
        result.first -= hole.first;
        result.second += hole.second;
    }
    return result;
}

GeometryUPtr PolygonImpl::transformed_impl(const Transform &transform) const
{
    bool ok = true;
    auto result = std::make_unique<PolygonImpl>(transform.coordSystem(), mapped(transform, m_exterior.points(), ok));
    result->reserveInteriors(m_interiors.size());
    for (const Ring &ring : m_interiors)
        result->addInterior(mapped(transform, ring.points(), ok));
    // One flag covers all the rings, so a single hole that cannot be mapped discards the whole
    // polygon.
    if (!ok)
        return nullptr;
    return result;
}

void PolygonImpl::copyFrom_impl(GeometryUPtr other)
{
    PolygonImpl &o = sameKind<PolygonImpl>(other.get());
    // The source is owned by this call, so its rings are moved together with any ring objects
    // instead of being copied.
    m_exterior = std::move(o.m_exterior);
    m_interiors = std::move(o.m_interiors);
    m_ringObjects = o.m_ringObjects.load();
    // Puts the source back into a definite empty state after the move.
    o.m_exterior = Ring();
    o.m_interiors.clear();
    // Runs after the rings and the flag are in place, because it walks them to hand the system to
    // the ring objects.
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

PolygonImpl *PolygonImpl::unmanaged_clone() const { return new PolygonImpl(*this); }

// GeometryCollection

bool GeometryCollection::isCollection() const { return true; }

QRectF GeometryCollection::boundingRect() const
{
    QRectF r;
    // The flag is needed because a default box sits at (0,0) and would pull the origin into the
    // result. Points at (5,5) and (7,9) must give the box from (5,5) to (7,9). An empty collection
    // returns the null box.
    bool first = true;
    for (int i = 0; i < count(); ++i) {
        const QRectF part = geometryAt(i)->boundingRect();
        r = first ? part : widenedBounds(r, part);
        first = false;
    }
    return r;
}

QRectF GeometryCollection::widenedBounds(QRectF box, const QRectF &part)
{
    // united() ignores null rectangles, which a point's box is.
    box.setLeft(qMin(box.left(), part.left()));
    box.setTop(qMin(box.top(), part.top()));
    box.setRight(qMax(box.right(), part.right()));
    box.setBottom(qMax(box.bottom(), part.bottom()));
    return box;
}

// The first part stands for the whole collection; the others are not looked at. There is no
// centroid when the collection is empty or its first part has none.
bool GeometryCollection::calcCentroid(QPointF &point) const
{
    if (count() == 0)
        return false;
    return geometryAt(0)->calcCentroid(point);
}

namespace {

// Shared steps of the typed collections.
template <class Multi, class Part>
GeometryUPtr transformParts(const Multi &source, const Transform &t,
                            void (Multi::*add)(std::unique_ptr<Part>))
{
    auto result = std::make_unique<Multi>(t.coordSystem());
    for (int i = 0; i < source.count(); ++i) {
        GeometryUPtr part = source.geometryAt(i)->transformed(t);
        // Casting null gives null, so a part that failed to transform and a part of an unexpected
        // kind end alike: the result is dropped and null returned. On that path `part` still owns
        // its geometry and frees it.
        auto *typed = dynamic_cast<Part *>(part.get());
        if (!typed)
            return nullptr;
        // Ownership passes to the typed pointer only once the cast has succeeded, so the part has
        // one owner throughout.
        part.release();
        (result.get()->*add)(std::unique_ptr<Part>(typed));
    }
    return result;
}

template <class Multi>
GeosGeometryPtr geosOfParts(const Multi &m, int type)
{
    std::vector<GeosGeometryPtr> parts;
    // A part without a GEOS form gives a null entry here, which makeCollection() skips.
    for (int i = 0; i < m.count(); ++i)
        parts.push_back(toGeos(*m.geometryAt(i)));
    return detail::makeCollection(type, std::move(parts));
}

// Calls `f` with each part of a GEOS collection.
template <class F>
void forEachGeosPart(const GEOSGeom_t *g, F f)
{
    // The parts handed to `f` still belong to `g`: they must not be destroyed or kept beyond its
    // lifetime.
    const int n = GEOSGetNumGeometries_r(geosHandle(), g);
    for (int i = 0; i < n; ++i)
        f(GEOSGetGeometryN_r(geosHandle(), g, i));
}

} // namespace

// MultiPointImpl

MultiPointImpl::MultiPointImpl(cs::CoordSystemPtr cs) : TypedCollection(std::move(cs)) {}

void MultiPointImpl::addPoint(const QPointF &point) { addPoint(std::make_unique<PointImpl>(coordSystem(), point)); }
QString MultiPointImpl::class_id() const { return QStringLiteral("MultiPoint"); }
QString MultiPointImpl::name() const { return QObject::tr("Мультиточка"); }

void MultiPointImpl::accept(VisitorBase &visitor) const
{
    CollectionDispatcher<MultiPointImpl, TypeMultiPoint> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr MultiPointImpl::convertToGEOSGeometry() const { return geosOfParts(*this, GEOS_MULTIPOINT); }

void MultiPointImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_MULTIPOINT});
    m_parts.clear();
    forEachGeosPart(g, [this](const GEOSGeometry *part) {
        const QPolygonF p = detail::readPoints(part);
        // Empty points are passed over, whereas PointImpl refuses them with an exception. The
        // collection can therefore hold fewer parts than the GEOS one.
        if (!p.isEmpty())
            addPoint(p.front());
    });
}

GeometryUPtr MultiPointImpl::transformed_impl(const Transform &transform) const
{
    // addPoint() is overloaded; the explicit template arguments select the overload that takes a
    // unique_ptr. The line string version needs them for the same reason.
    return transformParts<MultiPointImpl, PointImpl>(*this, transform, &MultiPointImpl::addPoint);
}

void MultiPointImpl::copyFrom_impl(GeometryUPtr other)
{
    MultiPointImpl &o = sameKind<MultiPointImpl>(other.get());
    // `other` is given up by the caller, so its parts change owner and are not cloned. The other
    // collections do the same.
    m_parts = std::move(o.m_parts);
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

MultiPointImpl *MultiPointImpl::unmanaged_clone() const { return new MultiPointImpl(*this); }

// MultiLineStringImpl

MultiLineStringImpl::MultiLineStringImpl(cs::CoordSystemPtr cs) : TypedCollection(std::move(cs)) {}

void MultiLineStringImpl::addLineString(const QPolygonF &points)
{
    addLineString(std::make_unique<LineStringImpl>(coordSystem(), points));
}

// Sums over the parts; an empty collection has length 0.
double MultiLineStringImpl::length(const DistanceCalculator &calc) const
{
    double l = 0;
    for (const auto &p : m_parts)
        l += p->length(calc);
    return l;
}

QString MultiLineStringImpl::class_id() const { return QStringLiteral("MultiLineString"); }
QString MultiLineStringImpl::name() const { return QObject::tr("Мультиполилиния"); }

void MultiLineStringImpl::accept(VisitorBase &visitor) const
{
    CollectionDispatcher<MultiLineStringImpl, TypeMultiLineString> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr MultiLineStringImpl::convertToGEOSGeometry() const
{
    // GEOS has no multi line string of rings: rings go in as line strings.
    std::vector<GeosGeometryPtr> parts;
    for (const auto &p : m_parts)
        parts.push_back(detail::makeLineString(p->points()));
    return detail::makeCollection(GEOS_MULTILINESTRING, std::move(parts));
}

void MultiLineStringImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_MULTILINESTRING});
    m_parts.clear();
    // Each part comes back as a LineStringImpl, so a line or ring that went through GEOS does not
    // regain its own kind.
    forEachGeosPart(g, [this](const GEOSGeometry *part) { addLineString(detail::readPoints(part)); });
}

GeometryUPtr MultiLineStringImpl::transformed_impl(const Transform &transform) const
{
    // The part type is the common base LineString, so lines and rings in the collection pass the
    // cast and keep their kind.
    return transformParts<MultiLineStringImpl, LineString>(*this, transform, &MultiLineStringImpl::addLineString);
}

void MultiLineStringImpl::copyFrom_impl(GeometryUPtr other)
{
    MultiLineStringImpl &o = sameKind<MultiLineStringImpl>(other.get());
    m_parts = std::move(o.m_parts);
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

MultiLineStringImpl *MultiLineStringImpl::unmanaged_clone() const { return new MultiLineStringImpl(*this); }

// MultiPolygonImpl

MultiPolygonImpl::MultiPolygonImpl(cs::CoordSystemPtr cs) : TypedCollection(std::move(cs)) {}

double MultiPolygonImpl::area(const PolygonAreaCalculator &calc) const
{
    double a = 0;
    for (const auto &p : m_parts)
        a += p->area(calc);
    return a;
}

// Edges of holes are included, since each polygon adds them to its own perimeter.
double MultiPolygonImpl::perimeter(const DistanceCalculator &calc) const
{
    double l = 0;
    for (const auto &p : m_parts)
        l += p->perimeter(calc);
    return l;
}

QString MultiPolygonImpl::class_id() const { return QStringLiteral("MultiPolygon"); }
QString MultiPolygonImpl::name() const { return QObject::tr("Мультиполигон"); }

void MultiPolygonImpl::accept(VisitorBase &visitor) const
{
    CollectionDispatcher<MultiPolygonImpl, TypeMultiPolygon> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr MultiPolygonImpl::convertToGEOSGeometry() const { return geosOfParts(*this, GEOS_MULTIPOLYGON); }

void MultiPolygonImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_MULTIPOLYGON});
    m_parts.clear();
    forEachGeosPart(g, [this](const GEOSGeometry *part) {
        // Starts from an empty polygon in the collection's system and lets it read its own rings
        // and check the GEOS kind.
        auto polygon = std::make_unique<PolygonImpl>(coordSystem(), QPolygonF());
        polygon->initCoordFromGEOS(part);
        addPolygon(std::move(polygon));
    });
}

GeometryUPtr MultiPolygonImpl::transformed_impl(const Transform &transform) const
{
    return transformParts<MultiPolygonImpl, PolygonImpl>(*this, transform, &MultiPolygonImpl::addPolygon);
}

void MultiPolygonImpl::copyFrom_impl(GeometryUPtr other)
{
    MultiPolygonImpl &o = sameKind<MultiPolygonImpl>(other.get());
    m_parts = std::move(o.m_parts);
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

MultiPolygonImpl *MultiPolygonImpl::unmanaged_clone() const { return new MultiPolygonImpl(*this); }

// MultiGeometryImpl

MultiGeometryImpl::MultiGeometryImpl(cs::CoordSystemPtr cs) : TypedCollection(std::move(cs)) {}

QString MultiGeometryImpl::class_id() const { return QStringLiteral("GeometryCollection"); }
QString MultiGeometryImpl::name() const { return QObject::tr("Коллекция"); }

void MultiGeometryImpl::accept(VisitorBase &visitor) const
{
    CollectionDispatcher<MultiGeometryImpl, TypeMultiGeometry> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr MultiGeometryImpl::convertToGEOSGeometry() const
{
    std::vector<GeosGeometryPtr> parts;
    for (const auto &p : m_parts) {
        GeosGeometryPtr g = toGeos(*p);
        if (!g) {
            // Parts with no GEOS form are replaced by an approximation, trying surface before
            // curve. If neither applies, the entry stays null and makeCollection() leaves it out.
            if (auto *s = dynamic_cast<const ApproximableSurface *>(p.get()))
                g = toGeos(*s->approximateGeometry(QSizeF(-1, -1)));
            else if (auto *c = dynamic_cast<const ApproximableCurve *>(p.get()))
                g = toGeos(*c->approximateGeometry(QSizeF(-1, -1)));
        }
        parts.push_back(std::move(g));
    }
    return detail::makeCollection(GEOS_GEOMETRYCOLLECTION, std::move(parts));
}

void MultiGeometryImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_GEOMETRYCOLLECTION});
    m_parts.clear();
    // The parts can be of different kinds, so the factory makes each one, in the system of this
    // collection.
    forEachGeosPart(g, [this](const GEOSGeometry *part) { addGeometry(GeometryFactory::fromGeos(part, coordSystem())); });
}

GeometryUPtr MultiGeometryImpl::transformed_impl(const Transform &transform) const
{
    // With Geometry as the part type the cast fails only on null, that is, when a part could not
    // be transformed.
    return transformParts<MultiGeometryImpl, Geometry>(*this, transform, &MultiGeometryImpl::addGeometry);
}

void MultiGeometryImpl::copyFrom_impl(GeometryUPtr other)
{
    MultiGeometryImpl &o = sameKind<MultiGeometryImpl>(other.get());
    m_parts = std::move(o.m_parts);
    setCoordSystem(o.coordSystem());
    copyCentroidFrom(o);
}

MultiGeometryImpl *MultiGeometryImpl::unmanaged_clone() const { return new MultiGeometryImpl(*this); }

} // namespace norvia::geometry
