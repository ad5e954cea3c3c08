#pragma once
// A legend window of a map view: the legend items of its group, each a
// caption and its rows. Filled from the map view, the first item lists the
// map's visible layers and follows them.

#include <norvia/gui/ItemView.h>

#include <QPointer>

class QListWidget;

namespace norvia::render {
class LegendItem;
class LegendItemGroup;
class Map;
} // namespace norvia::render

namespace norvia::gui {

class MapView;

// A map can get a legend when it holds a visible layer.
bool canCreateLegendForMap(const render::Map *map);

class LegendView : public ItemView
{
    Q_OBJECT
public:
    explicit LegendView(MapView *mapView, QWidget *parent = nullptr);
    ~LegendView() override;

    static QString defaultNameText();
    QString defaultName() const override { return defaultNameText(); }
    MapView *mapView() const { return m_mapView; }
    render::LegendItemGroup *legendItemGroup() const { return m_group; }
    // Adds the item of the map's visible layers.
    void initAllFromMapView();
    // Every item's caption (when it has one) and visible rows, in order.
    QStringList entries() const;
    // The area the legends take (their list's rows), in pixels.
    QRectF legendsRect() const;

public slots:
    void refresh();

private:
    void refreshLayers();
    void relist();

    QPointer<MapView> m_mapView;
    QListWidget *m_list;
    render::LegendItemGroup *m_group;
    QPointer<render::LegendItem> m_layers;
};

} // namespace norvia::gui
