/*
 * Gives the curved kinds their shared maths: the length of an ellipse and the point list of an arc
 * inscribed in a rectangle.
 */
#include <norvia/tab/geometry/CircularImpl.h>

#include <norvia/utils/Numbers.h>

#include <QtMath>

#include <cmath>

namespace norvia::geometry {

namespace {
constexpr double TwoPi = 6.283185307179586;
}

CircularImpl::~CircularImpl() = default;

double CircularImpl::lengthEllipse(double a, double b) const
{
    // Ramanujan's second approximation, with its factor 3 already inside h. Equal half axes give h
    // = 0 and so 2 * pi * a.
    const double h = 3 * (a - b) * (a - b) / ((a + b) * (a + b));
    return M_PI * (a + b) * (1 + h / (10 + std::sqrt(4 - h)));
}

QVector<QPointF> CircularImpl::convertArcToVector(const QRectF &rect, double start, double span) const
{
    // At least two segments, so a short span still yields three points; a quarter turn takes a
    // quarter of m_segmentsCircle.
    const int n = qMax(2, qRound(m_segmentsCircle * span / TwoPi));
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double cx = rect.x() + rx, cy = rect.y() + ry;
    const double first = utils::fixAngle(start, TwoPi);
    const double step = span / n;
    QVector<QPointF> points;
    points.reserve(n + 1);
    double t = first;
    for (int i = 0; i < n; ++i) {
        points.append(QPointF(cx + std::cos(t) * rx, cy + std::sin(t) * ry));
        t += step;
    }
    // A full turn ends exactly on its first point.
    const double last = utils::fuzzyEq(span, TwoPi, 1e12) ? first : first + span;
    points.append(QPointF(cx + std::cos(last) * rx, cy + std::sin(last) * ry));
    return points;
}

} // namespace norvia::geometry
