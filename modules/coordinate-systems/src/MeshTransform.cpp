/*
 * Finds the box that a rectangle covers after transformation by sending many points through the
 * stages, because a projected edge may bulge past its corners. TransformInternalMesh::transform
 * reduces its four points to a box, asks makeCursor for a cursor and hands it to pool::transform;
 * the cursor supplies source positions and gathers the finite results. A result must be set before
 * the cursor moves on, since the crop variant pairs it with the current position. The crop box
 * filled that way stays in the transform object until applyCrop narrows the source rectangle.
 */
#include "MeshTransform.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>

#include <cmath>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::CoordTransform", text); }

// A short step at or below this is not used as a divisor; the longer side is then cut into n parts
// as well.
constexpr double kTinyStep = 1e-12;
// From this size on a double has no fractional part, so floor would change nothing.
constexpr double kMantissaLimit = 4503599627370496.0; // 2^52

// The longer side in floor(longer / short step) equal steps, so cells are nearly square.
double longStep(double longer, double shortStep)
{
    // With sides 10 and 37 and density 4, the short step is 2.5, k is 14.8, and the long step
    // becomes 37 / 14, about 2.64. Rounding down keeps the long step from being smaller than the
    // short one.
    const double k = longer / shortStep;
    return std::fabs(k) < kMantissaLimit ? longer / std::floor(k) : longer / k;
}

} // namespace

MeshCursor::MeshCursor(const QMarginsF &box, const QMarginsF &bounds, int density)
    : m_x1(box.left()), m_y1(box.top()), m_x2(box.right()), m_y2(box.bottom()), m_bx1(bounds.left()),
      m_by1(bounds.top()), m_bx2(bounds.right()), m_by2(bounds.bottom())
{
    // A density below 2 stands for the default of 100 cells on the shorter side.
    const int n = density < 2 ? 100 : density;
    const double w = m_x2 - m_x1, h = m_y2 - m_y1;
    if (w < h) {
        m_stepX = w / n;
        m_stepY = std::fabs(m_stepX) > kTinyStep ? longStep(h, m_stepX) : h / n;
    } else {
        m_stepY = h / n;
        m_stepX = std::fabs(m_stepY) > kTinyStep ? longStep(w, m_stepY) : w / n;
    }
}

// Gives the next position, clamped so that a row ends exactly on the limit. A zero, negative or
// NaN step jumps straight to the limit, which keeps the walk finite for a flat box.
double MeshCursor::advance(double value, double step, double limit)
{
    if (!(step > 0))
        return limit;
    double next = value + step;
    // A step below the spacing of doubles would leave the value unchanged for ever. At 1e16 a step
    // of 0.5 is doubled twice, to 2, before the sum moves.
    while (next == value) {
        step *= 2;
        next = value + step;
    }
    return std::min(next, limit);
}

void MeshCursor::enterFrom(int first)
{
    for (int line = first; line <= LineRight; ++line) {
        switch (line) {
        case LineTop:
        case LineBottom: {
            const double y = line == LineTop ? m_by1 : m_by2;
            // The test is strict because the grid already covers the edges of the box.
            if (m_y1 < y && y < m_y2) {
                m_state = line;
                m_x = m_x1;
                m_y = y;
                return;
            }
            break;
        }
        default: {
            const double x = line == LineLeft ? m_bx1 : m_bx2;
            if (m_x1 < x && x < m_x2) {
                m_state = line;
                m_x = x;
                m_y = m_y1;
                return;
            }
            break;
        }
        }
    }
    // With no line left the grid starts at the first corner, so there is at least one point to
    // hand out.
    m_state = Grid;
    m_x = m_x1;
    m_y = m_y1;
}

bool MeshCursor::moveNext()
{
    switch (m_state) {
    case Start:
        enterFrom(LineTop);
        return true;
    case LineTop:
    case LineBottom:
        // At the end of a line the same call moves to the first point of the next line or grid;
        // the m_state + 1 relies on the order of the State values.
        if (m_x2 > m_x)
            m_x = advance(m_x, m_stepX, m_x2);
        else
            enterFrom(m_state + 1);
        return true;
    case LineLeft:
    case LineRight:
        if (m_y2 > m_y)
            m_y = advance(m_y, m_stepY, m_y2);
        else
            enterFrom(m_state + 1);
        return true;
    case Grid:
        // A 10 by 10 box with density 4 has steps of 2.5 and gives 5 points in each of 5 rows.
        if (m_x2 > m_x) {
            m_x = advance(m_x, m_stepX, m_x2);
            return true;
        }
        if (m_y2 > m_y) {
            m_y = advance(m_y, m_stepY, m_y2);
            m_x = m_x1;
            return true;
        }
        m_state = Done;
        return false;
    default:
        m_state = Done;
        return false;
    }
}

bool MeshCursor::setItem(PJ_COORD c)
{
    // Each axis is judged alone, so a result with a finite x and an infinite y still widens the x
    // range.
    const bool finiteX = isFiniteValue(c.xy.x), finiteY = isFiniteValue(c.xy.y);
    if (finiteX) {
        m_minX = std::min(m_minX, c.xy.x);
        m_maxX = std::max(m_maxX, c.xy.x);
    }
    if (finiteY) {
        m_minY = std::min(m_minY, c.xy.y);
        m_maxY = std::max(m_maxY, c.xy.y);
    }
    // The hook runs while m_x and m_y still hold the source position of this result.
    taken(finiteX, finiteY);
    return true;
}

void MeshCursor::taken(bool, bool) {}

void MeshCropCursor::taken(bool finiteX, bool finiteY)
{
    if (finiteX) {
        m_crop->setLeft(std::min(m_crop->left(), m_x));
        m_crop->setRight(std::max(m_crop->right(), m_x));
    }
    if (finiteY) {
        m_crop->setTop(std::min(m_crop->top(), m_y));
        m_crop->setBottom(std::max(m_crop->bottom(), m_y));
    }
}

std::unique_ptr<MeshCursor> TransformInternalMesh::makeCursor(const QMarginsF &box, const QMarginsF &bounds) const
{
    return std::make_unique<MeshCursor>(box, bounds, m_density);
}

bool TransformInternalMesh::transform(QVector<QPointF> &points, const QVector<QPointF> &)
{
    if (points.size() != 4) {
        LOG_ERROR().noquote() << tr("Неверное количество точек: %1").arg(points.size());
        return false;
    }
    QRectF bounds = from->rectNumericOrvex();
    // Many projections have no finite value at a pole, so the lines of a geographic source run
    // just inside it, at 89.99 degrees either way.
    if (from->isLatLong()) {
        bounds.setTop(-89.99);
        bounds.setBottom(89.99);
    }
    if (!queue)
        return true;
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF &p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    // The margins carry edge coordinates here, not widths.
    const QMarginsF box(x0, y0, x1, y1);
    const QMarginsF boundsMargins(bounds.x(), bounds.y(), bounds.x() + bounds.width(), bounds.y() + bounds.height());
    const std::unique_ptr<MeshCursor> cursor = makeCursor(box, boundsMargins);
    pool::transform(stages(), direction, *cursor);
    if (!cursor->hasResult())
        return false;
    const double minX = cursor->minX(), minY = cursor->minY(), maxX = cursor->maxX(), maxY = cursor->maxY();
    if (hasProjLog())
        LOG_TRACE().noquote() << QStringLiteral("Результирующий прямоугольник: (%1, %2) (%3, %4) (%5x%6)")
                                     .arg(utils::toString(minX), utils::toString(minY), utils::toString(maxX),
                                          utils::toString(maxY), utils::toString(maxX - minX),
                                          utils::toString(maxY - minY));
    // The points are replaced even when the box is flat on one axis and the call returns false.
    points = {QPointF(minX, minY), QPointF(maxX, minY), QPointF(maxX, maxY), QPointF(minX, maxY)};
    return !utils::fuzzyEq(minX, maxX, 1e12) && !utils::fuzzyEq(minY, maxY, 1e12);
}

std::unique_ptr<MeshCursor> TransformInternalMeshCrop::makeCursor(const QMarginsF &box, const QMarginsF &bounds) const
{
    // The cursor writes into m_crop, which is not reset, so repeated transforms widen the same
    // box.
    return std::make_unique<MeshCropCursor>(box, bounds, m_density, &m_crop);
}

void TransformInternalMeshCrop::applyCrop() const
{
    const QPointF topLeft(m_crop.left(), m_crop.top()), bottomRight(m_crop.right(), m_crop.bottom());
    const QRectF &src = *m_source;
    const auto inside = [&src](const QPointF &p) {
        return p.x() >= src.left() && p.x() <= src.x() + src.width() && p.y() >= src.top()
            && p.y() <= src.y() + src.height();
    };
    // Without a finite result the crop box is still inside out, from the largest double down to
    // the smallest, and the source stays as it was.
    if (inside(topLeft) && inside(bottomRight))
        *m_source = QRectF(m_crop.left(), m_crop.top(), m_crop.right() - m_crop.left(), m_crop.bottom() - m_crop.top());
}

} // namespace norvia::cs
