#pragma once
// The layer control: the layer tree of the current map view, each item
// with a check box that shows or hides it. It reports every visibility it
// changes (itemVisibilityChanged) so the main window can update its
// actions. Rows are dragged to change the drawing order, also into and out
// of groups; the map's groups change and the tree follows them.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace norvia::render {
class Layer;
class MapItem;
class LayerGroup;
} // namespace norvia::render

namespace norvia::gui {

class LayerControlActionExtension;
class MapView;
class MapViewManager;

// The commands of the context menu, shared by the controls that offer them.
using SharedLayerControlActions = std::shared_ptr<const std::vector<std::unique_ptr<LayerControlActionExtension>>>;

class LayerControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LayerControlWidget(MapViewManager *mapViews = nullptr, QWidget *parent = nullptr);
    ~LayerControlWidget() override;

    MapView *mapView() const { return m_view; }
    void setMapView(MapView *view);
    QTreeWidget *tree() const { return m_tree; }
    // The map item shown in the row, or null.
    render::MapItem *itemOf(QTreeWidgetItem *row) const;
    QTreeWidgetItem *rowOf(const render::MapItem *item) const;
    render::MapItem *currentItem() const;
    // Where a drop lands against the row it is dropped on.
    enum class DropPlace { Above, Below, Onto, End };
    // Moves the item as a drop places it: above or below the target, to the
    // top of a group dropped onto (onto a layer: above it), to the bottom of
    // the map on empty space (no target). A group never goes into itself.
    void dropItem(render::MapItem *item, render::MapItem *target, DropPlace place);
    // The one layer selected in the first layer control of the application,
    // when it belongs to the view's map; else null.
    static render::Layer *chosenLayer(const MapView *view);
    // The context menu of a row offers the commands that accept its item.
    void registerActionExtensions(SharedLayerControlActions actions);
    const SharedLayerControlActions &actionExtensions() const { return m_actions; }

public slots:
    void rebuild();

signals:
    void itemVisibilityChanged(norvia::render::MapItem *item);
    // The control shows another map view (null: none).
    void mapViewActivated(QWidget *mapView);
    void currentItemChanged(norvia::render::MapItem *item);

private:
    void addGroup(render::LayerGroup *group, QTreeWidgetItem *parent);
    // The tree follows the group's insertions, removals and reorders.
    void watchGroup(render::LayerGroup *group);
    // The map's editable layer shows in bold.
    void markEditable();
    void onRowChanged(QTreeWidgetItem *row, int column);

    void showContextMenu(const QPoint &pos);

    QPointer<MapView> m_view;
    SharedLayerControlActions m_actions;
    QTreeWidget *m_tree;
    bool m_building = false;
};

} // namespace norvia::gui
