#pragma once
// Paints the previewed composite pattern with the preview settings four
// times: wavy (top) and straight (bottom), antialiased (left) and not
// (right), with an optional grid of width-sized cells over the straight lines.

#include <QFrame>

class TorvelStrokeStyleWidget;

class TorvelStrokeStylePreview : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

    void setStyleWidget(const TorvelStrokeStyleWidget *widget) { m_styleWidget = widget; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Cells one preview width high, placed so that the quadrant's straight
    // line runs along the middle of one row; nothing below one device pixel.
    void drawGrid(QPainter &painter, int x, int y, int w, int h) const;

    const TorvelStrokeStyleWidget *m_styleWidget = nullptr;
};
