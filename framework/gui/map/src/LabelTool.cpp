/*
 * Puts custom labels on map features by mouse and removes them again. A press remembers the
 * feature under the cursor and whether it already has a custom label; the release either moves
 * that label or labels the feature now under the cursor. Both ways end in placeLabel(), which
 * writes to the map's label container and asks the layer for a redraw. Registration adds the tool
 * and the clearing command, each only when its name is still free.
 */
#include <norvia/gui/LabelTool.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/MapView.h>
#include <norvia/render/Labels.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>
#include <QMouseEvent>

namespace norvia::gui {

namespace {

// A drag shorter than this is a click.
constexpr int DragDistance = 4;

// The view must have a map. In labelFeatureAt() a non-empty hit list proves that; the release
// handler checks it itself.
void placeLabel(MapView &view, const FeatureHit &hit, const QPointF &scene)
{
    render::FeatureLabelContainer &labels = view.map()->labelContainer();
    // The stored properties are read first and written back whole, so moving a label changes
    // nothing but its position.
    render::LabelProperties label = labels.value(hit.layer, hit.id);
    label.setPosition(std::make_shared<geometry::PointImpl>(view.mapViewport().coordSystem(), scene));
    labels.insert(hit.layer, hit.id, label);
    hit.layer->needRedraw(1);
}

} // namespace

// The feature is sought at widgetPoint, in pixels, while the label goes to labelScene, in the
// viewport's coordinates, so the two may differ. Without a hit nothing changes and the result is
// false.
bool labelFeatureAt(MapView &view, const QPoint &widgetPoint, const QPointF &labelScene)
{
    const QList<FeatureHit> hits = featuresAt(view, widgetPoint, 1);
    if (hits.isEmpty())
        return false;
    placeLabel(view, hits.constFirst(), labelScene);
    return true;
}

void clearCustomLabels(MapView &view)
{
    if (!view.map())
        return;
    render::FeatureLabelContainer &labels = view.map()->labelContainer();
    // Noted before clear(), as afterwards the container can no longer tell which layers had
    // labels.
    const QList<const render::Layer *> layers = labels.layers();
    labels.clear();
    for (render::Layer *layer : view.map()->layers())
        if (layers.contains(layer))
            layer->needRedraw(1);
}

bool LabelTool::mousePressEvent(QMouseEvent *event)
{
    MapView *view = mapView();
    if (!view || !view->map() || event->button() != Qt::LeftButton)
        return false;
    const QList<FeatureHit> hits = featuresAt(*view, event->pos(), 1);
    m_pressed = hits.isEmpty() ? FeatureHit() : hits.constFirst();
    // Only a feature that already has a custom label can be dragged. A press on any other ends as
    // a click, however far the mouse moves.
    m_dragging = m_pressed.layer && view->map()->labelContainer().contains(m_pressed.layer, m_pressed.id);
    m_pressedAt = event->pos();
    return true;
}

bool LabelTool::mouseReleaseEvent(QMouseEvent *event)
{
    MapView *view = mapView();
    if (!view || !view->map() || event->button() != Qt::LeftButton)
        return false;
    const QPointF scene = view->mapViewport().mapToScene(QPointF(event->pos()));
    // The distance is the sum of both axes: from (10, 10) to (12, 11) is 3, a click, and to (12,
    // 12) is 4, a drag.
    const bool moved = (event->pos() - m_pressedAt).manhattanLength() >= DragDistance;
    // A drag keeps to the feature that was pressed, even when released over another one; a click
    // takes the feature under the release point.
    if (m_dragging && moved && m_pressed.layer)
        placeLabel(*view, m_pressed, scene);
    else
        labelFeatureAt(*view, event->pos(), scene);
    // Forgotten so that a release without a new press cannot move this label again.
    m_pressed = FeatureHit();
    m_dragging = false;
    return true;
}

namespace {

class LabelToolController : public ToolController
{
public:
    using ToolController::ToolController;
    bool accepts(ItemView *view) const override { return qobject_cast<MapView *>(view) != nullptr; }

protected:
    // The cast holds only for views that accepts() has let through.
    Tool *createTool(ItemView *view) override { return new LabelTool(static_cast<MapView *>(view)); }
};

const RibbonActionInfo LabelPlacement{{}, {}, RibbonId::Category::Maptool};

// Both texts must be marked with QT_TRANSLATE_NOOP in this same context, or the lookup finds no
// translation.
QAction *newAction(ActionManager &actions, const QString &id, const char *icon, const char *text, const char *toolTip)
{
    auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)),
                               QCoreApplication::translate("norvia::gui::LabelTool", text), actions.actionParent());
    action->setObjectName(id);
    action->setToolTip(QCoreApplication::translate("norvia::gui::LabelTool", toolTip));
    return action;
}

} // namespace

void registerLabelTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets)
{
    const QString label = QStringLiteral("Label");
    if (!actions.actionByName(label)) {
        auto *controller = new LabelToolController(&widgets);
        controller->setObjectName(label);
        QAction *action = newAction(actions, label, "label_feature", QT_TRANSLATE_NOOP("norvia::gui::LabelTool", "Подпись"),
                                    QT_TRANSLATE_NOOP("norvia::gui::LabelTool",
                                                      "Подписать объект: щелчок по объекту даёт ему подпись, её можно "
                                                      "перетащить"));
        controller->connectAction(action);
        tools.addController(controller);
        actions.addAction(action, nullptr, LabelPlacement);
    }
    const QString clear = QStringLiteral("ClearCustomLabels");
    if (!actions.actionByName(clear)) {
        QAction *action = newAction(actions, clear, "clear_labels", QT_TRANSLATE_NOOP("norvia::gui::LabelTool", "Удалить подписи"),
                                    QT_TRANSLATE_NOOP("norvia::gui::LabelTool",
                                                      "Удалить подписи, заданные инструментом «Подпись», на активной карте"));
        // The action is the controller's parent, so they go together. The empty condition enables
        // the command for any active map view.
        auto *controller =
            new MapCommandController(&widgets, [](MapView &view) { clearCustomLabels(view); }, {}, action);
        controller->connectAction(action);
        actions.addAction(action, nullptr, LabelPlacement);
    }
}

} // namespace norvia::gui
