#pragma once
// Reshaping an object along a line the user draws. An area: the line
// crosses one of its rings at least twice; the ring's border between the
// first and the last crossing is replaced by the line, the ring keeping its
// larger side (a hole loses the corner cut off). A line: its part between
// the nodes nearest the drawn line's ends is replaced by the drawn line.

#include <norvia/geometry/Geometry.h>

#include <QCoreApplication>
#include <QPolygonF>

#include <optional>

namespace norvia::gui {

class GeometryReshape
{
    Q_DECLARE_TR_FUNCTIONS(norvia::gui::GeometryReshape)
public:
    // The line in the geometry's system. Throws std::invalid_argument with
    // the reason when the line does not reshape it (too few crossings, a
    // result that crosses itself, a kind without nodes).
    static geometry::GeometryPtr reshaped(const geometry::Geometry &g, const QPolygonF &line);

    // A closed ring (first node repeated last) reshaped; none with fewer than two crossings.
    static std::optional<QPolygonF> reshapedRing(const QPolygonF &ring, const QPolygonF &line, bool keepLarger);
    // An open part with its nodes between the nearest ones replaced.
    static QPolygonF reshapedLine(const QPolygonF &part, const QPolygonF &line);
};

} // namespace norvia::gui
