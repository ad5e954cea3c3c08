/*
 * Redraws part of a geometry along a drawn line. reshaped() takes the node parts of the geometry,
 * chooses the ring or line to change, has reshapedRing() or reshapedLine() build its new nodes and
 * puts them back through PartReplacer, which leaves the other parts as they were. The chosen index
 * is counted in nodeParts() and used in the transform, so both must go through the parts in the
 * same order. reshaped() refuses by throwing std::invalid_argument with a translated message.
 */
#include <norvia/gui/GeometryReshape.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/SnapFilter.h>

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace norvia::gui {

namespace {

// Where the drawn line meets a ring. A position of 2.25 is a quarter of the way from node 2 to
// node 3, so positions compare as plain numbers.
struct Crossing
{
    double along;  // position on the drawn line: node index plus the fraction of its segment
    double onRing; // the same on the ring
    QPointF at;
};

double fraction(const QLineF &segment, const QPointF &point)
{
    const double length = segment.length();
    // A zero-length segment gives 0 instead of a division by zero.
    return length > 0 ? QLineF(segment.p1(), point).length() / length : 0;
}

QList<Crossing> crossingsOf(const QPolygonF &ring, const QPolygonF &line)
{
    QList<Crossing> found;
    for (int k = 0; k + 1 < line.size(); ++k) {
        const QLineF drawn(line[k], line[k + 1]);
        for (int m = 0; m + 1 < ring.size(); ++m) {
            const QLineF side(ring[m], ring[m + 1]);
            QPointF at;
            // Only points inside both segments count; parallel ones give none, even when they
            // overlap.
            if (drawn.intersects(side, &at) != QLineF::BoundedIntersection)
                continue;
            const double along = k + fraction(drawn, at);
            // A crossing on a node shows on both its sides: once is enough.
            const bool known = std::any_of(found.cbegin(), found.cend(), [&](const Crossing &c) {
                return std::abs(c.along - along) < 1e-9;
            });
            if (!known)
                found.append({along, m + fraction(side, at), at});
        }
    }
    return found;
}

// Shoelace sum over a closed ring; the absolute value makes the direction of the nodes irrelevant.
double area(const QPolygonF &ring)
{
    double twice = 0;
    for (int i = 0; i + 1 < ring.size(); ++i)
        twice += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return std::abs(twice) / 2;
}

QPolygonF closed(QPolygonF ring)
{
    ring = geometry::removeDuplicates(ring);
    if (!ring.isEmpty() && ring.constFirst() != ring.constLast())
        ring.append(ring.constFirst());
    return ring;
}

// Replaces the part of the given index, the parts counted in the order a transform is handed them.
class PartReplacer : public geometry::Transform
{
public:
    PartReplacer(cs::CoordSystemPtr system, int index, QPolygonF part)
        : m_system(std::move(system)), m_index(index), m_part(std::move(part))
    {
    }
    bool isRectPreserving() const override { return false; }
    bool mapPoints(QPolygonF &points) const override
    {
        // The counter runs on and is never reset, so an instance serves a single transformed()
        // call.
        if (m_seen++ == m_index)
            points = m_part;
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }

private:
    cs::CoordSystemPtr m_system;
    int m_index;
    QPolygonF m_part;
    mutable int m_seen = 0;
};

// The first of equally near nodes wins. An empty part also gives 0, so callers must pass one with
// nodes.
int nearestNode(const QPolygonF &part, const QPointF &point)
{
    int best = 0;
    double distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < part.size(); ++i)
        if (const double d = QLineF(part[i], point).length(); d < distance) {
            distance = d;
            best = i;
        }
    return best;
}

bool isClosed(const QPolygonF &part)
{
    // A triangle has four nodes with its closing one, the fewest accepted here.
    return part.size() > 3 && part.constFirst() == part.constLast();
}

} // namespace

// Cuts the ring at the first and last crossings along the line and joins one side to the drawn
// piece. For the square (0,0), (4,0), (4,4), (0,4) and a line from (1,-1) to (1,5) the crossings
// lie at 0.25 and 2.75 on the ring; one side takes nodes 1 and 2 with area 12, the other nodes 3
// and 0 with area 4, and keepLarger returns the first.
std::optional<QPolygonF> GeometryReshape::reshapedRing(const QPolygonF &ring, const QPolygonF &line, bool keepLarger)
{
    const QList<Crossing> crossings = crossingsOf(ring, line);
    if (crossings.size() < 2)
        return std::nullopt;
    const auto [firstAt, lastAt] = std::minmax_element(
        crossings.cbegin(), crossings.cend(), [](const Crossing &a, const Crossing &b) { return a.along < b.along; });
    Crossing first = *firstAt, last = *lastAt;
    QPolygonF drawn(QVector<QPointF>{first.at});
    // The tails of the line before the first crossing and after the last are dropped.
    for (int k = 0; k < line.size(); ++k)
        if (k > first.along && k < last.along)
            drawn.append(line[k]);
    drawn.append(last.at);
    // The walks below go forward along the ring, so the crossings are put in ring order and the
    // drawn piece is turned with them.
    if (first.onRing > last.onRing) {
        std::swap(first, last);
        std::reverse(drawn.begin(), drawn.end());
    }
    // The ring's nodes without the repeated closing one.
    const int n = ring.size() - 1;
    const int from = int(std::floor(first.onRing)), to = int(std::floor(last.onRing));
    // One side: along the ring from the first crossing to the last, back along the line.
    QPolygonF one(QVector<QPointF>{first.at});
    for (int i = from + 1; i <= to; ++i)
        one.append(ring[i]);
    for (int i = drawn.size() - 1; i >= 0; --i)
        one.append(drawn[i]);
    // The other: on from the last crossing round to the first, then the line.
    QPolygonF other(QVector<QPointF>{last.at});
    for (int i = to + 1; i < n; ++i)
        other.append(ring[i]);
    for (int i = 0; i <= from; ++i)
        other.append(ring[i]);
    for (const QPointF &node : qAsConst(drawn))
        other.append(node);
    one = closed(one);
    other = closed(other);
    const bool oneLarger = area(one) >= area(other);
    return oneLarger == keepLarger ? one : other;
}

// The nodes between the two nearest ones, both included, give way to the drawn line: with nearest
// nodes 1 and 3 of five, nodes 0 and 4 remain. A line drawn against the part's direction is turned
// round first.
QPolygonF GeometryReshape::reshapedLine(const QPolygonF &part, const QPolygonF &line)
{
    int from = nearestNode(part, line.constFirst());
    int to = nearestNode(part, line.constLast());
    QPolygonF drawn = line;
    if (from > to) {
        std::swap(from, to);
        std::reverse(drawn.begin(), drawn.end());
    }
    QPolygonF result = part.mid(0, from);
    result += drawn;
    result += part.mid(to + 1);
    return geometry::removeDuplicates(result);
}

geometry::GeometryPtr GeometryReshape::reshaped(const geometry::Geometry &g, const QPolygonF &line)
{
    if (geometry::removeDuplicates(line).size() < 2)
        throw std::invalid_argument(tr("линия должна иметь хотя бы два узла").toStdString());
    // The family's shapes (rectangles, arcs, texts) have no nodes to replace.
    if (!dynamic_cast<const geometry::LineString *>(&g) && !dynamic_cast<const geometry::PolygonImpl *>(&g)
        && !dynamic_cast<const geometry::GeometryCollection *>(&g))
        throw std::invalid_argument(tr("у объекта такого вида нет узлов").toStdString());
    const QList<QPolygonF> parts = nodeParts(g, nullptr);
    if (parts.isEmpty())
        throw std::invalid_argument(tr("у объекта нет узлов").toStdString());
    int index = -1;
    QPolygonF part;
    // The first part decides for all, by its nodes alone, so a closed line is reshaped as a ring
    // too.
    const bool isArea = isClosed(parts.constFirst());
    if (isArea) {
        // The first ring the line crosses twice; the outer ring of a polygon comes before its holes.
        for (int i = 0; i < parts.size() && index < 0; ++i) {
            if (std::optional<QPolygonF> ring = reshapedRing(parts[i], line, true)) {
                index = i;
                part = *ring;
            }
        }
        if (index < 0)
            throw std::invalid_argument(tr("линия должна дважды пересечь границу объекта").toStdString());
    } else {
        // The part whose nearest nodes lie closest to the line's ends.
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < parts.size(); ++i) {
            if (parts[i].size() < 2)
                continue;
            const double d = QLineF(parts[i][nearestNode(parts[i], line.constFirst())], line.constFirst()).length()
                             + QLineF(parts[i][nearestNode(parts[i], line.constLast())], line.constLast()).length();
            if (d < best) {
                best = d;
                index = i;
            }
        }
        if (index < 0)
            throw std::invalid_argument(tr("у объекта нет линий").toStdString());
        part = reshapedLine(parts[index], line);
    }
    geometry::GeometryPtr result(g.transformed(PartReplacer(g.coordSystem(), index, part)));
    if (!result)
        throw std::invalid_argument(tr("форма не построена").toStdString());
    // Only areas are tested; a reshaped line may cross itself.
    if (isArea && !geometry::isValid(*result))
        throw std::invalid_argument(tr("новая граница пересекает саму себя или другие контуры").toStdString());
    return result;
}

} // namespace norvia::gui
