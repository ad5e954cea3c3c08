/*
 * Lets the user drag single nodes of points, lines, polygons and collections of them. A press
 * finds the nearest node with nodeAt, mouse moves change only the Drag record and the picture, and
 * the release converts the target to the geometry's system and calls moveNode. Geometries are
 * changed by running a small Transform over their point lists, which gives a new geometry. When
 * the topology setting is on, nodes of other features near the old position move too. A clicked
 * node stays picked for removePickedNode.
 */
#include <norvia/gui/NodeEditor.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Transform.h>
#include <norvia/geometry/Operations.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/ItemView.h>
#include <norvia/render/Viewport.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/gui/MessageBox.h>

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>

namespace norvia::gui {

namespace {

// Moves every point equal to m_from, so the repeated end point of a ring goes along: (0,0) (4,0)
// (4,4) (0,0) with (0,0) moved to (1,1) becomes (1,1) (4,0) (4,4) (1,1) and stays closed.
class NodeMover : public geometry::Transform
{
public:
    NodeMover(cs::CoordSystemPtr system, const QPointF &from, const QPointF &to)
        : m_system(std::move(system)), m_from(from), m_to(to)
    {
    }
    bool isRectPreserving() const override { return false; }
    bool mapPoints(QPolygonF &points) const override
    {
        for (QPointF &point : points)
            if (point == m_from)
                point = m_to;
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }

private:
    cs::CoordSystemPtr m_system;
    QPointF m_from;
    QPointF m_to;
};

// Takes a node out of every part that has it; a part left too short marks the whole refused.
class NodeRemover : public geometry::Transform
{
public:
    NodeRemover(cs::CoordSystemPtr system, const QPointF &node) : m_system(std::move(system)), m_node(node) {}
    bool isRectPreserving() const override { return false; }
    bool mapPoints(QPolygonF &points) const override
    {
        // A ring repeats its first point at the end. The size check keeps a line of two equal
        // points from counting as a ring.
        const bool closed = points.size() > 2 && points.constFirst() == points.constLast();
        QPolygonF kept;
        for (const QPointF &point : qAsConst(points))
            if (point != m_node)
                kept.append(point);
        if (kept.size() == points.size())
            return true;
        // Taking out the shared end point removes both copies, so the ring is closed again on its
        // new first point: A B C D A without A gives B C D, then B C D B.
        if (closed && !kept.isEmpty() && kept.constFirst() != kept.constLast())
            kept.append(kept.constFirst());
        // A ring needs three corners and the closing point, a line two points, a single point one.
        // A B C A without B leaves A C A, three points, and is refused.
        const int minimum = closed ? 4 : points.size() > 1 ? 2 : 1;
        if (kept.size() < minimum)
            m_tooFew = true;
        else
            points = kept;
        // True even when the part is refused and left unchanged; the caller has to ask tooFew()
        // afterwards.
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }
    bool tooFew() const { return m_tooFew; }

private:
    cs::CoordSystemPtr m_system;
    QPointF m_node;
    mutable bool m_tooFew = false;
};

// Puts the node between two neighbouring points whichever way the part runs, as parts that share
// an edge may list it in opposite directions. Only the first such edge of a point list is split: A
// B C with N between B and A becomes A N B C.
class NodeInserter : public geometry::Transform
{
public:
    NodeInserter(cs::CoordSystemPtr system, const QPointF &after, const QPointF &before, const QPointF &node)
        : m_system(std::move(system)), m_after(after), m_before(before), m_node(node)
    {
    }
    bool isRectPreserving() const override { return false; }
    bool mapPoints(QPolygonF &points) const override
    {
        for (int i = 0; i + 1 < points.size(); ++i)
            if ((points[i] == m_after && points[i + 1] == m_before) || (points[i] == m_before && points[i + 1] == m_after)) {
                points.insert(i + 1, m_node);
                break;
            }
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }

private:
    cs::CoordSystemPtr m_system;
    QPointF m_after;
    QPointF m_before;
    QPointF m_node;
};

// A collection qualifies only if each of its parts does, nested ones included. A null pointer
// gives false, a collection without parts true.
bool hasPlainNodes(const geometry::Geometry *g)
{
    if (dynamic_cast<const geometry::PointImpl *>(g) || dynamic_cast<const geometry::LineString *>(g)
        || dynamic_cast<const geometry::PolygonImpl *>(g))
        return true;
    const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(g);
    if (!collection)
        return false;
    for (const geometry::GeometryUPtr &part : geometry::convertCollection(*g))
        if (!hasPlainNodes(part.get()))
            return false;
    return true;
}

int nodeSize()
{
    bool ok = false;
    const int size = typedSetting(DefaultSettingsList::EditNodeSize, 6).toInt(&ok);
    // A setting that is not a number, or is zero or negative, falls back to 6.
    return ok && size > 0 ? size : 6;
}

} // namespace

geometry::GeometryPtr withNodeMoved(const geometry::Geometry &g, const QPointF &from, const QPointF &to)
{
    return geometry::GeometryPtr(g.transformed(NodeMover(g.coordSystem(), from, to)));
}

geometry::GeometryPtr withNodeRemoved(const geometry::Geometry &g, const QPointF &node)
{
    const NodeRemover remover(g.coordSystem(), node);
    geometry::GeometryPtr result(g.transformed(remover));
    // The flag is meaningful only after transformed() has run. One part left too short refuses the
    // whole removal, even if other parts could spare the node.
    return remover.tooFew() ? nullptr : result;
}

geometry::GeometryPtr withNodeInserted(const geometry::Geometry &g, const QPointF &after, const QPointF &before,
                                       const QPointF &node)
{
    return geometry::GeometryPtr(g.transformed(NodeInserter(g.coordSystem(), after, before, node)));
}

bool NodeEditor::canEdit(const ItemList &items) const
{
    if (items.isEmpty())
        return false;
    for (const ItemPtr &item : items)
        if (!item || !item->geometry() || !hasPlainNodes(item->geometry().get()))
            return false;
    return true;
}

void NodeEditor::reset()
{
    m_drag.reset();
    m_picked.reset();
    m_moved = false;
    resetSnap();
}

// Distances are measured in device units, so the catch area stays the same at every zoom. The
// nearest node within the radius wins, and of equal ones the first found: with radius 6 and nodes
// at distances 3 and 5, the one at 3 is taken.
std::optional<NodeEditor::Drag> NodeEditor::nodeAt(const QPointF &device) const
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    if (!viewport)
        return std::nullopt;
    const double radius = std::max(nodeSize(), SnapFilter::sensitiveRadius());
    double best = std::numeric_limits<double>::infinity();
    std::optional<Drag> found;
    for (const ItemPtr &item : items()) {
        const geometry::GeometryPtr g = item->geometry();
        if (!g)
            continue;
        // Own and scene nodes lie in the same order.
        const QList<QPolygonF> own = nodeParts(*g, nullptr);
        const QList<QPolygonF> scene = nodeParts(*g, viewport->coordSystem());
        if (own.size() != scene.size())
            continue;
        for (int part = 0; part < own.size(); ++part)
            for (int i = 0; i < own[part].size() && i < scene[part].size(); ++i) {
                const QPointF d = viewport->sceneToDevice().map(scene[part][i]) - device;
                const double distance = std::hypot(d.x(), d.y());
                if (distance <= radius && distance < best) {
                    best = distance;
                    // The own point identifies the node when the geometry is changed later; the
                    // two scene points start out equal, and a drag changes only one.
                    found = Drag{item, own[part][i], scene[part][i], scene[part][i]};
                }
            }
    }
    return found;
}

void NodeEditor::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    if (event->button() != Qt::LeftButton || !hasEditableVisibleItems())
        return;
    m_drag = nodeAt(event->localPos());
    // A press away from the nodes clears the pick. This is a separate copy of m_drag, so its scene
    // point stays where the node was pressed.
    m_picked = m_drag;
    m_pressed = event->localPos();
    m_moved = false;
    if (m_drag) {
        resetSnap();
        event->accept();
    }
}

void NodeEditor::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
    if (!m_drag)
        return;
    m_drag->scene = fixedSnapPoint(mapToScene(event->pos()));
    m_moved = true;
    updateView();
    event->accept();
}

void NodeEditor::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    event->accept();
    // The release ends where it is, whatever moves came before.
    m_drag->scene = fixedSnapPoint(mapToScene(event->pos()));
    const Drag drag = *m_drag;
    // The distance test covers a release that arrives without a move event before it.
    const bool moved = m_moved || (event->localPos() - m_pressed).manhattanLength() >= 1;
    // The drag is ended before anything below can fail or return early; the copy taken above
    // carries what the rest needs.
    m_drag.reset();
    m_moved = false;
    resetSnap();
    // A node pressed and let go stays picked; a moved one is somewhere else now.
    if (moved)
        m_picked.reset();
    updateView();
    const geometry::GeometryPtr g = drag.item->geometry();
    if (!moved || !g)
        return;
    try {
        QPointF to = drag.scene;
        const cs::CoordSystemPtr scene = view()->viewport()->coordSystem();
        if (scene && g->coordSystem() && !cs::CoordSystem::testEqual(scene, g->coordSystem())) {
            // A one-point geometry carries the target from the scene to the item's system. If
            // nothing comes back, the node stays where it was.
            const QList<QPolygonF> carried = nodeParts(geometry::PointImpl(scene, to), g->coordSystem());
            if (carried.isEmpty() || carried.first().isEmpty())
                return;
            to = carried.first().first();
        }
        if (to == drag.from)
            return;
        moveNode(drag, to);
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()), view());
    }
}

// Expects an item with a geometry and a target in that geometry's system. Without a transactional
// table, a viewport or the topology setting, only the item itself changes.
void NodeEditor::moveNode(const Drag &drag, const QPointF &to)
{
    const geometry::GeometryPtr g = drag.item->geometry();
    const auto *feature = dynamic_cast<const FeatureItem *>(drag.item.get());
    const auto table = feature ? std::dynamic_pointer_cast<dp::TransactionalTable>(feature->table()) : nullptr;
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    if (!table || !viewport || !typedSetting(DefaultSettingsList::NearlyGeometriesTopology, false).toBool()) {
        drag.item->setGeometry(withNodeMoved(*g, drag.from, to));
        updateSafely(items(), 0);
        return;
    }
    // The other features with a node within the snap radius of where the node was.
    const double radius = std::max(1, SnapFilter::sensitiveRadius());
    const QTransform toDevice = viewport->sceneToDevice();
    const QPointF origin = toDevice.map(drag.origin);
    // The square around the node is built in device units and mapped back to the scene: radius 5
    // at (100, 50) covers 95 to 105 by 45 to 55.
    const QRectF around = toDevice.inverted().mapRect(QRectF(origin - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)));
    const QString attribute = feature->geometryAttribute();
    const dp::GeoRect rect = dp::GeoRect(around, viewport->coordSystem()).transformedToCoordSystem(table->coordSystem());
    QList<dp::FeaturePtr> moved;
    // The query only narrows the features down to candidates; the loop below measures their nodes.
    const dp::QuerySelectInMbr query(rect, table->tableSchema().names());
    if (!rect.isUnknown() && table->isSupported(query)) {
        const dp::CursorPtr cursor = table->select(query);
        while (cursor->moveNext()) {
            const dp::FeaturePtr other = cursor->item();
            if (!other || other->id() == feature->feature()->id())
                continue;
            const auto shape = std::dynamic_pointer_cast<geometry::Geometry>(
                other->getAttribute(attribute).value<serialization::SerializablePtr>());
            if (!shape)
                continue;
            const QList<QPolygonF> own = nodeParts(*shape, nullptr);
            const QList<QPolygonF> scene = nodeParts(*shape, viewport->coordSystem());
            // Starting at the radius makes the limit inclusive. Only the nearest node position of
            // a feature is moved.
            double best = radius;
            std::optional<QPointF> node;
            for (int part = 0; part < own.size() && part < scene.size(); ++part)
                for (int i = 0; i < own[part].size() && i < scene[part].size(); ++i)
                    if (const double d = QLineF(toDevice.map(scene[part][i]), origin).length(); d <= best) {
                        best = d;
                        node = own[part][i];
                    }
            if (!node || *node == to)
                continue;
            // The change goes into a copy, so the feature read from the cursor is left as it was.
            auto copy = std::make_shared<dp::Feature>(*other);
            copy->setAttribute(attribute, QVariant::fromValue(serialization::SerializablePtr(withNodeMoved(*shape, *node, to))),
                               true);
            // Collected here and written after the cursor loop, so the table is not modified while
            // it is being read.
            moved.append(copy);
        }
    }
    table->beginStep();
    try {
        drag.item->setGeometry(withNodeMoved(*g, drag.from, to));
        for (const dp::FeaturePtr &other : qAsConst(moved))
            table->modifyFeature(other);
    } catch (...) {
        // beginStep gets its endStep on the failure path too; the exception goes on to
        // mouseReleaseEvent, which reports it.
        table->endStep();
        throw;
    }
    table->endStep();
    updateSafely(items(), 0);
}

bool NodeEditor::removePickedNode()
{
    if (!m_picked || !m_picked->item || !m_picked->item->geometry())
        return false;
    const Drag picked = *m_picked;
    // The pick is dropped even when the removal is refused or fails, so another try needs a new
    // click.
    m_picked.reset();
    const geometry::GeometryPtr g = picked.item->geometry();
    const geometry::GeometryPtr removed = withNodeRemoved(*g, picked.from);
    if (!removed) {
        messageDlg(WarningMsg(tr("Удаление узла"), tr("Без этого узла у объекта осталось бы слишком мало узлов")),
                   view());
        return false;
    }
    try {
        picked.item->setGeometry(removed);
        updateSafely(items(), 0);
    } catch (const std::exception &) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError()), view());
        return false;
    }
    return true;
}

void NodeEditor::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
    // Nothing has been written during the drag, so forgetting it is enough to cancel.
    if (m_drag && event->key() == Qt::Key_Escape) {
        reset();
        updateView();
        event->accept();
    }
}

void NodeEditor::paintEventImpl(QPainter *painter, QPaintEvent *)
{
    const render::Viewport *viewport = view() ? view()->viewport() : nullptr;
    if (!viewport || !painter)
        return;
    const bool live = typedSetting(DefaultSettingsList::NodesUpdateMode, true).toBool();
    const QColor nodeColor(typedSetting(DefaultSettingsList::EditNodeColor, QColor(Qt::blue)).value<QColor>());
    const QColor outline(typedSetting(DefaultSettingsList::EditSelectionColor, QColor(Qt::blue)).value<QColor>());
    const double size = nodeSize();
    const QTransform toDevice = viewport->sceneToDevice();
    painter->save();
    for (const ItemPtr &item : items()) {
        geometry::GeometryPtr g = item->geometry();
        if (!g)
            continue;
        const bool dragged = m_drag && m_moved && m_drag->item == item;
        if (dragged && live) {
            // The scene point in the item's system is only known after the
            // release; drawing moves the scene node instead.
            QList<QPolygonF> parts = nodeParts(*g, viewport->coordSystem());
            const QList<QPolygonF> own = nodeParts(*g, nullptr);
            // Nodes are matched by their stored own point, so both end points of a ring follow the
            // mouse.
            for (int part = 0; part < parts.size() && part < own.size(); ++part)
                for (int i = 0; i < parts[part].size() && i < own[part].size(); ++i)
                    if (own[part][i] == m_drag->from)
                        parts[part][i] = m_drag->scene;
            painter->setPen(QPen(outline, 1.5, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            for (const QPolygonF &part : qAsConst(parts))
                painter->drawPolyline(toDevice.map(part));
        }
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(nodeColor);
        // The squares come from the stored geometry, so during a drag they mark the old positions.
        // The size is in device units: at 6, a square reaches 3 to either side of its node.
        for (const QPolygonF &part : nodeParts(*g, viewport->coordSystem()))
            for (const QPointF &node : part)
                painter->drawRect(QRectF(toDevice.map(node) - QPointF(size / 2, size / 2), QSizeF(size, size)));
    }
    // Not drawn during a move, because the pick still has the old position.
    if (m_picked && !m_moved) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 2));
        painter->drawRect(QRectF(toDevice.map(m_picked->scene) - QPointF(size, size), QSizeF(2 * size, 2 * size)));
    }
    if (m_drag && m_moved) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 2));
        painter->drawRect(QRectF(toDevice.map(m_drag->scene) - QPointF(size, size), QSizeF(2 * size, 2 * size)));
        if (isSnapped())
            paintSnapMarker(*painter, toDevice.map(m_drag->scene));
    }
    painter->restore();
}

} // namespace norvia::gui
