#pragma once
// The marker page: a begin, end or continuous marker of a pattern, its
// shape as a table of points, fill, offsets and base attributes; for a
// continuous marker also its offset along the line, bending and intervals.
// Choosing a marker kind switches every other part of the pattern off.

#include "PainterPathModel.h"
#include "PatternWidgetBase.h"

#include <QHash>
#include <QItemSelection>

#include <memory>

namespace Ui {
class StrokeMarkerWidget;
}

class StrokeMarkerWidget : public PatternWidgetBase
{
    Q_OBJECT
public:
    explicit StrokeMarkerWidget(QWidget *parent = nullptr);
    ~StrokeMarkerWidget() override;

protected:
    void updateFromPattern() override;

private slots:
    void onPathDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onRowsInsertedOrRemoved(const QModelIndex &parent, int start, int end);
    void onPathChanged();
    void on_pbAdd_clicked();
    void on_pbMoveUp_clicked();
    void on_pbMoveDown_clicked();
    void on_pbDelete_clicked();
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_cbFill_toggled(bool checked);
    void on_dsbDashOffset_valueChanged(double value);
    void on_cbBend_toggled(bool checked);
    void verticalOffsetChanged(double value);
    void changeIntervalPattern();

private:
    void setMarkerType(const std::shared_ptr<norvia::StrokePattern> &pattern, norvia::StrokePattern::PatternTypes type);
    void setMarker(std::shared_ptr<norvia::Marker> marker);
    void setContinuousMarker(std::shared_ptr<norvia::ContinuousMarker> marker);
    void showMarker(const std::shared_ptr<norvia::Marker> &marker);
    void updateButtons();
    void selectMarkerType(norvia::StrokePattern::PatternTypes type);
    void initMarkerTypes();
    void applyPath();
    int selectedRow() const;

    std::unique_ptr<Ui::StrokeMarkerWidget> m_ui;
    QHash<int, int> m_indexOfType;
    std::shared_ptr<norvia::Marker> m_marker;
    std::shared_ptr<norvia::ContinuousMarker> m_continuousMarker;
    PainterPathModel m_pathModel;
};
