#pragma once
// The on-map editor of the nodes of selected points, lines, polylines and
// polygons (and their collections): the nodes are drawn in EditNodeColor
// at EditNodeSize; a node dragged with the left button moves there
// (snapped while the view snaps), one step of the table's history, drawn
// live while NodesUpdateMode is on, else on the release. Esc drops a drag.
// The last node pressed stays picked: removePickedNode() takes it out.
// While NearlyGeometriesTopology is on, a moved node of a table's feature
// takes with it the nodes of the table's other features lying within the
// snap radius of where it was, in the same step: shared borders stay shared.

#include <norvia/gui/ItemEditor.h>

#include <optional>

namespace norvia::gui {

// The geometry with every node equal to `from` moved to `to` (both in the
// geometry's system): the closing node of a ring moves with its first.
geometry::GeometryPtr withNodeMoved(const geometry::Geometry &g, const QPointF &from, const QPointF &to);
// The geometry without the node (a ring closes again); null when a part
// would fall below its minimum (a point, a line of two, a ring of three).
geometry::GeometryPtr withNodeRemoved(const geometry::Geometry &g, const QPointF &node);
// The geometry with a node inserted between two neighbouring nodes; the same
// geometry when no part has them side by side.
geometry::GeometryPtr withNodeInserted(const geometry::Geometry &g, const QPointF &after, const QPointF &before,
                                       const QPointF &node);

class NodeEditor : public ItemEditor
{
    Q_OBJECT
public:
    using ItemEditor::ItemEditor;

    // Items of plain kinds only: the family's shapes keep their own editors.
    bool canEdit(const ItemList &items) const override;
    void reset() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    bool hasPickedNode() const { return m_picked.has_value(); }
    // Removes the picked node, one step of the table's history; a part that
    // would fall below its minimum is refused with a message. False when
    // nothing was removed.
    bool removePickedNode();

protected:
    void paintEventImpl(QPainter *painter, QPaintEvent *event) override;

private:
    struct Drag
    {
        ItemPtr item;
        QPointF from;  // in the item's system
        QPointF scene; // where it is now
        QPointF origin; // where it was, in the scene
    };
    // Moves the dragged node, and the coinciding ones of other features while the setting says so.
    void moveNode(const Drag &drag, const QPointF &to);
    // The node of an item nearest a device point, within the pick radius.
    std::optional<Drag> nodeAt(const QPointF &device) const;

    std::optional<Drag> m_drag;
    std::optional<Drag> m_picked;
    QPointF m_pressed;
    bool m_moved = false;
};

} // namespace norvia::gui
