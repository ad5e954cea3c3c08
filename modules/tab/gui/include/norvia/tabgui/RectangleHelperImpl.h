#pragma once
// The corners of a rectangle kind T as the property tree shows them: the
// first corner on the left edge, the second on the right; of the two
// horizontal edges the first corner takes the one at y + h when the panel
// inverts the y axis, the one at y otherwise. Moving a corner keeps the one
// diagonally opposite; a corner moved past it gives a rectangle that
// setRect normalises, so the corners exchange their roles.

#include <norvia/tabgui/GeometryNodeSupport.h>

#include <cmath>
#include <limits>

namespace norvia {

template <class T>
class RectangleHelperImpl : public GeometryKindHelper<T>
{
public:
    using GeometryKindHelper<T>::GeometryKindHelper;

    // Space 1 reads the map geometry, any other the view geometry; a corner
    // other than 0 and 1, or no geometry of the kind, gives (NaN, NaN).
    QPointF item(int space, unsigned corner) const
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const std::shared_ptr<T> geometry = this->geometry(space == 1 ? GeometrySpace::Map : GeometrySpace::View);
        if (!geometry || corner > 1)
            return QPointF(nan, nan);
        const QRectF r = geometry->boundingRect();
        const bool inverted = this->verticalInversion();
        if (corner == 0)
            return inverted ? QPointF(r.x(), r.y() + r.height()) : QPointF(r.x(), r.y());
        return inverted ? QPointF(r.x() + r.width(), r.y()) : QPointF(r.x() + r.width(), r.y() + r.height());
    }

    // False, changing nothing, for a value that is no QPointF or a corner
    // other than 0 and 1.
    bool setValue(unsigned corner, const QVariant &value) const
    {
        QPointF p;
        const std::shared_ptr<T> geometry = this->view();
        if (corner > 1 || !geometry || !readPoint(value, p))
            return false;
        const QRectF r = geometry->boundingRect();
        double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        const bool inverted = this->verticalInversion();
        if (corner == 0) {
            w -= p.x() - x;
            x = p.x();
            if (inverted) {
                h = p.y() - y;
            } else {
                h -= p.y() - y;
                y = p.y();
            }
        } else {
            w = p.x() - x;
            if (inverted) {
                h -= p.y() - y;
                y = p.y();
            } else {
                h = p.y() - y;
            }
        }
        geometry->setRect(QRectF(x, y, w, h));
        this->applied();
        return true;
    }
};

} // namespace norvia
