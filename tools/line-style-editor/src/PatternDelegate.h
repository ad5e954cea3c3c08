#pragma once
// Paints the sample of a sub-pattern in column 0 of the sub-pattern table.

#include <norvia/style/StrokePainter.h>

#include <QStyledItemDelegate>

class PatternDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // White and near-white samples get a grey ground to stay visible.
    static bool isLightColor(const QColor &color);
};

// A sample of the sub-pattern, shown whether it is hidden or shifted: a copy
// is drawn, enabled and centred on the line, black and 1 pixel wide.
void paintSubPatternSample(QPainter *painter, const norvia::StrokePattern &pattern, const QRectF &rect,
                           norvia::StrokeForm form);
