/*
 * Compares callouts by end type and line style, and fills a callout's arrowhead as an antialiased
 * triangle in the line style's colour, sized from the line width and the context's dpi.
 */
#include <norvia/render/Callout.h>

#include <norvia/render/Context.h>

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {
constexpr double HeadHalfAngle = 20.0; // degrees
constexpr double MinHeadLengthPt = 6.0;
} // namespace

bool Callout::isEqual(const Callout &other) const
{
    return m_endType == other.m_endType && style_equal(m_lineStyle.get(), other.m_lineStyle.get());
}

void Callout::drawArrow(const QPointF &from, const QPointF &to, const Context &ctx) const
{
    // Runs from the tip back to the tail, so the head's sides open around its angle; with equal
    // end points there is no direction and nothing is drawn.
    const QLineF shaft(to, from);
    if (shaft.length() == 0.0)
        return;
    QColor color = Qt::black;
    double width = 1.0;
    if (m_lineStyle) {
        width = std::max(1.0, m_lineStyle->width().toDeviceUnits(ctx.dpi()));
        if (const auto *colored = dynamic_cast<const ColoredStyle *>(m_lineStyle.get()))
            color = colored->color();
    }
    // Four line widths, but never less than the minimum: a width of 5 asks for 20 device units.
    const double length = std::max(4.0 * width, Unit::point().toDeviceUnits(MinHeadLengthPt, ctx.dpi()));
    QLineF side1(to, shaft.p2());
    side1.setLength(length);
    QLineF side2 = side1;
    side1.setAngle(shaft.angle() + HeadHalfAngle);
    side2.setAngle(shaft.angle() - HeadHalfAngle);

    QPainter *painter = ctx.painter();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPolygon(QPolygonF({to, side1.p2(), side2.p2()}));
    painter->restore();
}

} // namespace norvia::render
