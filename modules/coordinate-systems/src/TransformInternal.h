#pragma once
// The pieces of CoordTransform shared by the point, vector and mesh code.

#include "norvia/cs/CoordCursor.h"
#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/ProjPool.h"

#include <QPointF>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace norvia::cs {

// The stages of one transformation in the forward direction; the second is
// empty for one stage. Members go in reverse order: the second is freed first.
struct TransformQueue
{
    pool::Descriptor first;
    pool::Descriptor second;
};

inline bool isFiniteValue(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }

// One call's strategy: the systems in the call's direction, the queue and the direction.
class TransformInternalBase
{
public:
    virtual ~TransformInternalBase() = default;
    // Transforms points in place; input only names failing points.
    virtual bool transform(QVector<QPointF> &points, const QVector<QPointF> &input) = 0;
    bool transform(QPointF &point, const QPointF &input);

    void setup(CoordSystemPtr fromSystem, CoordSystemPtr toSystem, const TransformQueue *transformQueue, PJ_DIRECTION dir)
    {
        from = std::move(fromSystem);
        to = std::move(toSystem);
        queue = transformQueue;
        direction = dir;
    }
    pool::Stages stages() const;

    CoordSystemPtr from;
    CoordSystemPtr to;
    const TransformQueue *queue = nullptr;
    PJ_DIRECTION direction = PJ_FWD;
};

// A walk over [current, end); item() and setItem() use the point before
// current. The stop kind (GoOn false) stops at a non-finite result.
template <bool GoOn>
class PointCoordCursor : public CoordCursor
{
public:
    PointCoordCursor(QPointF *begin, QPointF *end) : m_current(begin), m_end(end) {}
    PJ_COORD item() const override
    {
        const QPointF &p = *(std::min(m_current, m_end) - 1);
        return proj_coord(p.x(), p.y(), 0, 0);
    }
    bool moveNext() override { return ++m_current <= m_end; }
    bool atEnd() const override { return m_current >= m_end; }
    bool setItem(PJ_COORD c) override
    {
        QPointF &p = *(std::min(m_current, m_end) - 1);
        p = QPointF(c.xy.x, c.xy.y);
        return GoOn || (isFiniteValue(c.xy.x) && isFiniteValue(c.xy.y));
    }

private:
    QPointF *m_current;
    QPointF *m_end;
};

// The same over a whole vector (detached once here).
template <bool GoOn>
class VectorCoordCursor : public PointCoordCursor<GoOn>
{
public:
    explicit VectorCoordCursor(QVector<QPointF> &points)
        : PointCoordCursor<GoOn>(points.data(), points.data() + points.size())
    {
    }
};

// Common (GoOn false) and Silent (GoOn true) vector strategies.
template <bool GoOn>
class TransformInternalVector : public TransformInternalBase
{
public:
    bool transform(QVector<QPointF> &points, const QVector<QPointF> &input) override;
    using TransformInternalBase::transform;
};

using TransformInternalCommon = TransformInternalVector<false>;
using TransformInternalSilent = TransformInternalVector<true>;

} // namespace norvia::cs
