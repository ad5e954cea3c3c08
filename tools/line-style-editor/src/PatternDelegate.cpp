/*
 * Draws table cells that hold a line sample. The delegate paints the item background first, then
 * renders the row's sub-pattern into a pixmap of the cell's size and copies it into place; the
 * free function does that rendering on whatever painter it is given. Without a sub-pattern the
 * cell shows just its background.
 */
#include "PatternDelegate.h"

#include "TorvelPatternModel.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

void PatternDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const auto *model = qobject_cast<const TorvelPatternModel *>(index.model());
    const auto sub = model ? model->subPatternAt(index.row()) : nullptr;
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    if (sub && sub->currentAttr() && isLightColor(sub->currentAttr()->defaultColor))
        painter->fillRect(option.rect, QBrush(QColor(100, 100, 100, 100)));
    if (sub && !option.rect.isEmpty()) {
        // On a pixmap of its own the sample starts at (0, 0), and the clip taken from the
        // painter's window is the cell, not the whole view.
        QPixmap sample(option.rect.size());
        sample.fill(Qt::transparent);
        QPainter samplePainter(&sample);
        paintSubPatternSample(&samplePainter, *sub, QRectF(0, 0, sample.width(), sample.height()),
                              norvia::StraightForm);
        samplePainter.end();
        painter->drawPixmap(option.rect.topLeft(), sample);
    }
    painter->restore();
}

bool PatternDelegate::isLightColor(const QColor &color)
{
    // value() is the largest of red, green and blue; 240 does not count as light, 241 does.
    return color.value() > 240;
}

void paintSubPatternSample(QPainter *painter, const norvia::StrokePattern &pattern, const QRectF &rect,
                           norvia::StrokeForm form)
{
    // The context points at this local copy, so the stroke painter must not outlive the call.
    norvia::StrokePattern copy(pattern);
    norvia::StrokePainterContext context;
    context.painter = painter;
    context.pattern = &copy;
    context.dpi = 96.0;
    context.color = Qt::black;
    context.width = norvia::render::UnitValue(norvia::render::Unit::pixel(), 1.0);
    context.clipRect = QRectF(painter->window());
    context.startDistance = 0;
    context.cosmetic = false;
    if (copy.currentAttr()) {
        copy.currentAttr()->offset = 0;
        copy.currentAttr()->enabled = true;
    }
    norvia::StrokePainter strokePainter(context);
    norvia::paintSample(&strokePainter, rect, form);
}
