#pragma once
// What a legend window shows: its group's legend blocks drawn as print draws
// them, on the window's background, the chosen block outlined.

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace norvia::render {
class LegendItemGroup;
}

namespace norvia::gui {

class LegendCanvas : public QWidget
{
    Q_OBJECT
public:
    LegendCanvas(render::LegendItemGroup *group, const QColor &background, QWidget *parent = nullptr);
    ~LegendCanvas() override;

    // The chosen block's index in the group, -1 for none.
    int current() const { return m_current; }
    void setCurrent(int index);
    // The block under the point of the canvas, -1 for none.
    int itemAt(const QPoint &point) const;
    // The blocks and the margin around them, in pixels.
    QSize contentSize() const;

signals:
    void currentChanged();
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void relayout();
    // Where the group's top-left corner lies on the canvas.
    QPointF origin() const;

    QPointer<render::LegendItemGroup> m_group;
    QColor m_background;
    int m_current = -1;
};

} // namespace norvia::gui
