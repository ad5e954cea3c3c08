#pragma once
// A rectangle turned by any angle, held as three corners: index 1 is the
// corner, side 1-2 runs along the rectangle, side 1-0 across it; the fourth
// corner (index 3) is implied.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <array>

namespace norvia::geometry {

class Transform;

class RectRotated
{
public:
    enum Index { TopLeft = 0, BottomLeft = 1, BottomRight = 2, TopRight = 3 };

    RectRotated() = default;
    RectRotated(const QPointF &p0, const QPointF &p1, const QPointF &p2);
    // The axis-parallel rectangle with y up: index 1 at (x, y), 2 at (x + w, y), 0 at (x, y + h).
    explicit RectRotated(const QRectF &rect);

    // The rectangle of `height` turned by `angle` degrees whose bounding
    // rectangle is `mbr`, with the given corner of the unturned rectangle at
    // index 1 (with y up: BottomLeftCorner is the start of the base line).
    static RectRotated fromBoundingRect(const QRectF &mbr, double angle, double height,
                                        Qt::Corner corner = Qt::BottomLeftCorner);

    // Corners 0 to 3; any other index gives corner 1.
    QPointF at(int index) const;
    QPointF operator[](int index) const { return at(index); }
    // Sets corner 0, 1 or 2.
    void setPoint(int index, const QPointF &point);

    double width() const;  // side 1-2
    double height() const; // side 1-0
    // Direction of side 1-2 in degrees, in [0, 360).
    double angle() const;
    // Moves corner `moved` along the side from corner `fixed` so that the
    // side gets `length`; only sides from corner 1 (to 0 or to 2) change.
    void setLength(Index fixed, Index moved, double length);

    // The closed outline 0, 1, 2, 3, 0.
    QPolygonF toPolygon() const;
    QRectF boundingRect() const;
    // Inside or on the outline (the shape may be a parallelogram after a transform).
    bool contains(const QPointF &point) const;
    // True when corners 0, 1, 2 turn clockwise with y up, or are in a line.
    bool isClockwise() const;

    // Maps the three corners in place; false (unchanged) when a corner cannot be mapped.
    bool tryTransform(const Transform &transform);
    void transform(const QTransform &transform);

private:
    std::array<QPointF, 3> m_p{};
};

// Replaces r by the largest rectangle with r's direction, side ratio and
// side of its base line that fits into mbr, centred in it.
void fitToMbr(RectRotated &r, const QRectF &mbr);

} // namespace norvia::geometry
