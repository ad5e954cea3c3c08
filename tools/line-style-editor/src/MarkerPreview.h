#pragma once
// The figure of a marker, unscaled, or "Нет" for an empty one.

#include <norvia/style/StrokePattern.h>

#include <QFrame>

#include <memory>

class MarkerPreview : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    void setMarker(std::shared_ptr<norvia::Marker> marker);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<norvia::Marker> m_marker;
};
