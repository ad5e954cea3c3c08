#pragma once
// The sub-pattern table: a press below the rows clears the selection.

#include <QTableView>

class SubPatternTableView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
