#pragma once
// The on-map editor of one selected text object: a drag of the box moves
// the text, of the rotation marker (16 pixels beyond the top-right corner)
// turns it about its start point, of a corner scales it about the opposite
// corner. A change starts only after the button was held 300 ms; a shorter
// click, or a hold without a move, is an ordinary selection click. Until
// the release a preview is drawn (with Alt held, the glyphs). On release
// the release point is snapped (in the view's snap mode) and the text is
// written back through the item: a text beyond the range of longitudes is
// brought back by whole turns, and unless the release was snapped its
// start point is fitted to what the item's store holds. Escape drops the
// change: nothing is written.
//
// States: idle -> pressed (timer running) -> started -> moved -> idle.

#include <norvia/gui/ItemEditor.h>

#include <QPointF>

#include <memory>

namespace norvia::geometry {
class TextImpl;
}

namespace norvia {

class OverrideTorvelTextStyle;
class TorvelTextStyleData;

class TextItemEditor : public gui::ItemEditor
{
    Q_OBJECT
public:
    enum ChangingState {
        Moving = 0,
        Rotating = 1,
        ScalingBottomLeft = 2,
        ScalingBottomRight = 3,
        ScalingTopRight = 4,
        ScalingTopLeft = 5
    };
    static constexpr int DelayMs = 300;
    static constexpr double MarkerOffset = 16;

    explicit TextItemEditor(QObject *parent = nullptr);
    ~TextItemEditor() override;

    bool canEdit(const gui::ItemList &items) const override;
    bool isActive() const override;
    void reset() override;
    void onItemsUpdated() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    bool isStarted() const { return m_started; }
    bool isPressed() const { return m_pressed; }
    ChangingState state() const { return m_state; }

    // The rotation marker of a text in device pixels.
    static QPointF rotationMarker(const geometry::TextImpl &deviceText);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEventImpl(QPainter *painter, QPaintEvent *event) override;

private:
    std::shared_ptr<const geometry::TextImpl> text() const;
    TorvelTextStyleData styleData() const;
    geometry::TextImpl initialText(const geometry::TextImpl &text, const TorvelTextStyleData &data) const;
    geometry::TextImpl deviceText(const geometry::TextImpl &text) const;
    void changeText(geometry::TextImpl &t, Qt::KeyboardModifiers modifiers) const;
    void rotateText(geometry::TextImpl &t, Qt::KeyboardModifiers modifiers) const;
    void scaleText(geometry::TextImpl &t) const;
    void fixPosition(geometry::TextImpl &t) const;
    std::shared_ptr<geometry::TextImpl> updateTextGeometry(geometry::TextImpl t, const TorvelTextStyleData &data,
                                                           Qt::KeyboardModifiers modifiers) const;
    void killDelayTimer();
    bool isScaling() const { return m_state >= ScalingBottomLeft; }

    QPointF m_startPoint;
    QPointF m_currentPoint;
    QPointF m_rotationPoint;
    int m_timerId = 0;
    bool m_started = false;
    bool m_moved = false;
    bool m_pressed = false;
    ChangingState m_state = Moving;
    ChangingState m_pendingState = Moving;
};

} // namespace norvia
