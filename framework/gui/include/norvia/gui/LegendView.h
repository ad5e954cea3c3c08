#pragma once
// A legend window of a map view: one row per visible layer of the map.

#include <norvia/gui/ItemView.h>

#include <QPointer>

class QListWidget;

namespace norvia::render {
class Map;
}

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
    QStringList entries() const;
    // The area the legends take (their list's rows), in pixels.
    QRectF legendsRect() const;

public slots:
    void refresh();

private:
    QPointer<MapView> m_mapView;
    QListWidget *m_list;
};

} // namespace norvia::gui
