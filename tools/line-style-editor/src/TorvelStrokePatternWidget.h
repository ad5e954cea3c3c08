#pragma once
// The pattern editor page: the sub-patterns of the document's composite
// pattern in a table with buttons to add, copy, delete and move them, and a
// preview of the whole pattern. Every change of the pattern made here is
// announced by exactly one patternChanged().

#include "TorvelPatternModel.h"

#include <QItemSelection>
#include <QWidget>

#include <memory>

namespace Ui {
class TorvelStrokePatternWidget;
}

class TorvelStrokePatternWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TorvelStrokePatternWidget(QWidget *parent = nullptr);
    ~TorvelStrokePatternWidget() override;

    // Not owned; null disables the page. Announces nothing.
    void setPattern(norvia::TorvelStrokePattern *pattern);
    norvia::TorvelStrokePattern *pattern() const { return m_pattern; }
    // Appends the sub-patterns of `read` to the shown pattern, shared, not
    // copied. Announces nothing: the caller marks the document.
    void appendSubPatterns(const norvia::TorvelStrokePattern &read);

signals:
    void patternChanged();
    void changePageRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pbNew_clicked();
    void on_pbUp_clicked();
    void on_pbDown_clicked();
    void on_pbDelete_clicked();
    void on_pbEdit_clicked();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onRowsInsertedOrRemoved(const QModelIndex &parent, int start, int end);
    void onLayoutChanged();
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_pbCopy_clicked();
    void on_tvSubPatterns_doubleClicked(const QModelIndex &index);
    void on_nextPageButton_clicked();

private:
    void updateButtons();
    // The row of the first selected index; -1 without a selection.
    int selectedRow() const;

    std::unique_ptr<Ui::TorvelStrokePatternWidget> m_ui;
    norvia::TorvelStrokePattern *m_pattern = nullptr;
    TorvelPatternModel m_model;
};
