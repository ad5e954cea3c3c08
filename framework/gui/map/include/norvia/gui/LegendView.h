#pragma once
// A legend window of a map view: the legend items of its group, each a
// block of a caption and its rows drawn as print draws it. Filled from the map view, the first item lists the
// map's visible layers and follows them. Its commands (context menu): a
// legend of its own for each chosen layer, the legends arranged one below
// the other, the chosen legend's properties, and the real size.

#include <norvia/gui/ItemView.h>

#include <QPointer>

class QAction;

namespace norvia::render {
class LegendItem;
class LegendItemGroup;
class Map;
} // namespace norvia::render

namespace norvia::gui {

class LegendCanvas;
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
    // The area the legends take with the margin around them, in pixels.
    QRectF legendsRect() const;

    QAction *command(const QString &id) const;
    // The commands' ids, texts and icons in their order, with no view made.
    static QList<ViewCommandText> commandTexts();
    // The map's layers that have no legend of their own yet.
    QStringList layersWithoutLegend() const;
    // A legend "Легенда <name>" for each named layer; how many were made.
    int addLayerLegends(const QStringList &layers);
    // The legends one below the other, in order.
    void arrange();
    // The legend the user chose (its index in the group), -1 for none.
    int currentLegend() const;
    void setCurrentLegend(int index);
    void setScale100();

public slots:
    void refresh();

signals:
    void commandsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addCommands();
    void updateCommands();
    void chooseLayers();
    void editCurrent();
    void refreshLayers();

    QPointer<MapView> m_mapView;
    render::LegendItemGroup *m_group;
    LegendCanvas *m_canvas;
    QPointer<render::LegendItem> m_layers;
    QList<QAction *> m_commands;
};

} // namespace norvia::gui
