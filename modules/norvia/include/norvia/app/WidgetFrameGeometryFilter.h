#pragma once
// Reports the geometry of the widgets it watches: on Move, Resize and Show
// the widget's geometry, on Hide an empty rectangle. Never stops an event.

#include <QObject>
#include <QRect>

class WidgetFrameGeometryFilter : public QObject
{
    Q_OBJECT
public:
    explicit WidgetFrameGeometryFilter(QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void geometryChanged(const QRect &geometry);
};
