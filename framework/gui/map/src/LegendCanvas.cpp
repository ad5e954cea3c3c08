/*
 * Shows a group of legend blocks and lets the user choose one with the mouse. Blocks keep the
 * group's own coordinates; origin() gives the shift to the canvas, and drawing and hit testing
 * share it, so a click finds what is seen there. The group is held by a guarded pointer and may
 * vanish first, which leaves an empty canvas. Its changed signal brings the size and the choice up
 * to date.
 */
#include "LegendCanvas.h"

#include <norvia/render/Legend.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace norvia::gui {

namespace {

constexpr int Margin = 8;
// Legend points are pixels of a 96 dpi screen; Qt scales them on denser ones.
constexpr double ScreenDpi = 96;

} // namespace

LegendCanvas::LegendCanvas(render::LegendItemGroup *group, const QColor &background, QWidget *parent)
    : QWidget(parent), m_group(group), m_background(background)
{
    // paintEvent() fills the background itself.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    connect(group, &render::LegendItemGroup::changed, this, &LegendCanvas::relayout);
    relayout();
}

LegendCanvas::~LegendCanvas() = default;

void LegendCanvas::setCurrent(int index)
{
    // Any index may be passed: with three blocks, 3 becomes -1, no choice.
    if (!m_group || index < -1 || index >= m_group->count())
        index = -1;
    if (index == m_current)
        return;
    m_current = index;
    update();
    emit currentChanged();
}

QPointF LegendCanvas::origin() const
{
    const QRectF bounds = m_group ? m_group->rect() : QRectF();
    // Bounds starting at (-5, 20) give (13, -12), which brings that corner to (8, 8).
    return QPointF(Margin, Margin) - bounds.topLeft();
}

QSize LegendCanvas::contentSize() const
{
    const QRectF bounds = m_group ? m_group->rect() : QRectF();
    // Rounded up so that a fractional edge is not cut off: a width of 100.2 gives 101 + 16 = 117.
    return QSize(int(std::ceil(bounds.width())) + 2 * Margin, int(std::ceil(bounds.height())) + 2 * Margin);
}

int LegendCanvas::itemAt(const QPoint &point) const
{
    if (!m_group)
        return -1;
    // The top block first: the last one drawn.
    for (int i = m_group->count() - 1; i >= 0; --i)
        if (m_group->at(i)->rect().translated(origin()).contains(point))
            return i;
    return -1;
}

void LegendCanvas::relayout()
{
    // Blocks may have been removed. An index still in range is kept, whichever block it now means.
    if (m_group && m_current >= m_group->count())
        setCurrent(-1);
    setMinimumSize(contentSize());
    update();
}

void LegendCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!m_group)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin());
    for (int i = 0; i < m_group->count(); ++i)
        m_group->at(i)->draw(painter, ScreenDpi);
    // With no choice this asks for index -1 and relies on getting null.
    if (const render::LegendItem *chosen = m_group->at(m_current)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.drawRect(chosen->rect().adjusted(-2, -2, 2, 2));
    }
}

void LegendCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setCurrent(itemAt(event->pos()));
    QWidget::mousePressEvent(event);
}

void LegendCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && itemAt(event->pos()) >= 0) {
        setCurrent(itemAt(event->pos()));
        // Sent after setCurrent(), so listeners find the clicked block already current.
        emit activated();
    }
}

} // namespace norvia::gui
