#include <norvia/python/gui/ShadowViews.h>

#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/Numbers.h>

#include <stdexcept>

namespace norvia::python::gui {

using norvia::gui::MapView;

std::unique_ptr<ShadowView> ShadowView::wrap(QWidget *widget)
{
    if (auto *map = qobject_cast<MapView *>(widget))
        return std::make_unique<ShadowMapView>(map);
    if (auto *table = qobject_cast<norvia::gui::TableWindow *>(widget))
        return std::make_unique<ShadowTableView>(table);
    if (auto *report = qobject_cast<norvia::gui::ReportView *>(widget))
        return std::make_unique<ShadowReportView>(report);
    if (auto *legend = qobject_cast<norvia::gui::LegendView *>(widget))
        return std::make_unique<ShadowLegendView>(legend);
    return nullptr;
}

ShadowMapView::ShadowMapView(MapView *view) : ShadowView(view) {}

norvia::gui::ReportView &ShadowReportView::inner() const
{
    auto *view = qobject_cast<norvia::gui::ReportView *>(m_widget.data());
    if (!view)
        throw std::runtime_error(QStringLiteral("Internal object of type '%1' does not exist")
                                     .arg(QLatin1String(typeid(norvia::gui::ReportView).name()))
                                     .toStdString());
    return *view;
}

MapView *ShadowMapView::inner() const
{
    return qobject_cast<MapView *>(m_widget.data());
}

double ShadowMapView::mapUnitsPer(const cs::LinearUnit *unit) const
{
    if (!unit)
        return 1.0;
    const cs::CoordSystemPtr system = coordsystem();
    const cs::LinearUnit own = system ? system->unit() : cs::LinearUnit();
    if (!own.isValid() || !(own.conversion() > 0) || !(unit->conversion() > 0) || own.isDegree() != unit->isDegree())
        throw std::runtime_error(QStringLiteral("The map's coordinates do not convert into %1")
                                     .arg(unit->name())
                                     .toStdString());
    return unit->conversion() / own.conversion();
}

double ShadowMapView::zoom(const cs::LinearUnit *unit) const
{
    const MapView *view = inner();
    return view ? view->viewport()->sceneRect().width() / mapUnitsPer(unit) : 0.0;
}

void ShadowMapView::setZoom(double width, const cs::LinearUnit *unit)
{
    setZoomAndCenter(width, center(), unit);
}

void ShadowMapView::setZoomAndCenter(double zoomWidth, const QPointF &center, const cs::LinearUnit *unit)
{
    MapView *view = inner();
    if (!view || !(zoomWidth > 0))
        return;
    const double width = zoomWidth * mapUnitsPer(unit);
    const QRectF device = view->viewport()->deviceRect();
    const double height = device.width() > 0 ? width * device.height() / device.width() : width;
    view->showRect(QRectF(center.x() - width / 2, center.y() - height / 2, width, height));
}

QPointF ShadowMapView::center() const
{
    const QRectF rect = sceneRect();
    return QPointF(rect.x() + 0.5 * rect.width(), rect.y() + 0.5 * rect.height());
}

void ShadowMapView::setCenter(const QPointF &center)
{
    if (MapView *view = inner())
        view->setCenter(center);
}

double ShadowMapView::scale() const
{
    const MapView *view = inner();
    return view ? utils::significantRound(view->scaleDenominator(), 3) : 0.0;
}

QRectF ShadowMapView::sceneRect() const
{
    const MapView *view = inner();
    return view ? view->viewport()->sceneRect() : QRectF();
}

QRectF ShadowMapView::deviceRect() const
{
    const MapView *view = inner();
    return view ? view->viewport()->deviceRect() : QRectF();
}

void ShadowMapView::setSceneRect(const QRectF &rect)
{
    if (MapView *view = inner())
        view->showRect(rect);
}

QTransform ShadowMapView::sceneToDeviceTransform() const
{
    const MapView *view = inner();
    return view ? view->viewport()->sceneToDevice() : QTransform();
}

QTransform ShadowMapView::deviceToSceneTransform() const
{
    const MapView *view = inner();
    return view ? view->viewport()->deviceToScene() : QTransform();
}

cs::CoordSystemPtr ShadowMapView::coordsystem() const
{
    const MapView *view = inner();
    return view ? view->viewport()->coordSystem() : nullptr;
}

void ShadowMapView::setCoordSystem(const cs::CoordSystemPtr &system)
{
    if (MapView *view = inner())
        view->setCoordSystem(system);
}

void ShadowMapView::showAll()
{
    if (MapView *view = inner())
        view->zoomExtend();
}

bool ShadowMapView::showSelection()
{
    MapView *view = inner();
    auto *running = dynamic_cast<Gui *>(serviceLocator.get<Core>());
    if (!view || !view->map() || !running)
        return false;
    QList<std::shared_ptr<dp::Table>> tables;
    for (const render::Layer *layer : view->map()->rootGroup()->visibleLayers())
        if (const auto *tableLayer = dynamic_cast<const render::TableLayer *>(layer))
            if (tableLayer->table())
                tables.append(tableLayer->table());
    return norvia::gui::moveAndCloserViewportToSelection(view, *running->selectionManager(), tables);
}

void ShadowMapView::offset(double dx, double dy)
{
    MapView *view = inner();
    if (!view)
        return;
    // The view's own pan, dragged from the centre to the centre moved by (dx, dy).
    const QPointF from = center();
    const QTransform toDevice = view->viewport()->sceneToDevice();
    view->panBy(toDevice.map(from + QPointF(dx, dy)) - toDevice.map(from));
}

void ShadowMapView::waitForRender()
{
    if (MapView *view = inner())
        view->waitForRender();
}

ShadowTableView::ShadowTableView(norvia::gui::TableWindow *window) : ShadowView(window) {}

std::shared_ptr<dp::DataObject> ShadowTableView::dataobject() const
{
    const auto *window = qobject_cast<norvia::gui::TableWindow *>(m_widget.data());
    return window ? window->table() : nullptr;
}

ShadowReportView::ShadowReportView(norvia::gui::ReportView *view) : ShadowView(view) {}

ShadowLegendView::ShadowLegendView(norvia::gui::LegendView *view) : ShadowView(view) {}

std::unique_ptr<ShadowMapView> ShadowLegendView::mapview() const
{
    const auto *legend = qobject_cast<norvia::gui::LegendView *>(m_widget.data());
    return legend && legend->mapView() ? std::make_unique<ShadowMapView>(legend->mapView()) : nullptr;
}

} // namespace norvia::python::gui
