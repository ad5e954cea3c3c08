#pragma once
// Nodes a user clicks one by one on a map (a polygon to select by, a
// polyline or polygon to draw): a left release adds a node, a double click
// ends (the release that follows adds none), Return or Enter end,
// Backspace drops the last node, Esc cancels. The tool says what ending
// and cancelling do.

#include <QPointF>
#include <QPolygonF>

namespace norvia::gui {

class NodeClicks
{
public:
    enum class KeyAnswer { Ignored, Changed, Finish, Cancel };

    const QPolygonF &nodes() const { return m_nodes; }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    // The cursor's scene point, where the next node would go.
    const QPointF &cursor() const { return m_cursor; }
    void moveTo(const QPointF &scene) { m_cursor = scene; }

    // A left release at the scene point.
    void release(const QPointF &scene);
    void doubleClicked() { m_afterDoubleClick = true; }
    // Nothing while no node is there.
    KeyAnswer key(int key);
    // After an end or a cancel; the double click's release is still awaited.
    void clearNodes() { m_nodes.clear(); }
    // The tool goes: nothing is awaited any more.
    void reset();

private:
    QPolygonF m_nodes;
    QPointF m_cursor;
    bool m_afterDoubleClick = false;
};

} // namespace norvia::gui
