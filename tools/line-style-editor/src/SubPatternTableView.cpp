/*
 * Lets the table handle the press first, then drops the selection if no cell was hit.
 */
#include "SubPatternTableView.h"

#include <QMouseEvent>

void SubPatternTableView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (!indexAt(event->pos()).isValid())
        clearSelection();
}
