#pragma once
// The mix-in of the curved kinds: how finely a curve becomes points.

#include <QPointF>
#include <QRectF>
#include <QVector>

namespace norvia::geometry {

class CircularImpl
{
public:
    static constexpr int DefaultSegmentsCircle = 100;

    virtual ~CircularImpl();

    // The outline of the kind.
    virtual QVector<QPointF> toVector() const = 0;

    // Segments a full turn is divided into; never stored, and a transformed
    // copy starts again with the default.
    int segmentsCircle() const { return m_segmentsCircle; }
    void setSegmentsCircle(int segments) { m_segmentsCircle = segments; }

    // Ramanujan's second approximation of the perimeter of an ellipse.
    double lengthEllipse(double a, double b) const;
    // Points of the part of the ellipse inscribed in rect from `start`
    // sweeping `span` (radians, signed); at least 3 points.
    QVector<QPointF> convertArcToVector(const QRectF &rect, double start, double span) const;

protected:
    CircularImpl() = default;
    CircularImpl(const CircularImpl &) = default;
    CircularImpl &operator=(const CircularImpl &) = default;

private:
    int m_segmentsCircle = DefaultSegmentsCircle;
};

} // namespace norvia::geometry
