#pragma once
// The current map view of the application (the last activated one).

#include <QList>
#include <QObject>
#include <QPointer>

namespace norvia::gui {

class MapView;

class MapViewManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    MapView *currentMapView() const { return m_current; }
    void setCurrentMapView(MapView *view);
    // The view's destruction clears it from the manager.
    void watch(MapView *view);
    // The watched views alive, in the order they came.
    QList<MapView *> mapViews() const;

signals:
    void currentMapViewChanged(norvia::gui::MapView *view);
    void mapViewRemoved(norvia::gui::MapView *view);

private:
    QPointer<MapView> m_current;
    QList<QPointer<MapView>> m_views;
};

} // namespace norvia::gui
