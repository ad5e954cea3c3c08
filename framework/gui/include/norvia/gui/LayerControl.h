#pragma once
// The layer control: the layer tree of the current map view, each item
// with a check box that shows or hides it. It reports every visibility it
// changes (itemVisibilityChanged) so the main window can update its
// actions.

#include <QPointer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace norvia::render {
class Layer;
class MapItem;
class LayerGroup;
} // namespace norvia::render

namespace norvia::gui {

class MapView;
class MapViewManager;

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
    // The one layer selected in the first layer control of the application,
    // when it belongs to the view's map; else null.
    static render::Layer *chosenLayer(const MapView *view);

public slots:
    void rebuild();

signals:
    void itemVisibilityChanged(norvia::render::MapItem *item);
    void currentItemChanged(norvia::render::MapItem *item);

private:
    void addGroup(render::LayerGroup *group, QTreeWidgetItem *parent);
    // The map's editable layer shows in bold.
    void markEditable();
    void onRowChanged(QTreeWidgetItem *row, int column);

    QPointer<MapView> m_view;
    QTreeWidget *m_tree;
    bool m_building = false;
};

} // namespace norvia::gui
