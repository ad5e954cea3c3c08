#include <norvia/gui/MapTools.h>

#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace norvia::gui {

namespace {

// How far from the cursor a feature still counts as hit, in pixels.
constexpr int PickRadius = 3;
// A drag shorter than this is a click.
constexpr int DragThreshold = 4;

} // namespace

MapTool::MapTool(MapView *view) : Tool(view) {}

MapView *MapTool::mapView() const
{
    return static_cast<MapView *>(view());
}

bool ZoomInTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_start = event->pos();
    m_band = QRect();
    m_dragging = true;
    return true;
}

bool ZoomInTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    m_band = QRect(m_start, event->pos()).normalized();
    mapView()->update();
    return true;
}

bool ZoomInTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    const QRectF band = QRectF(QPointF(m_start), QPointF(event->pos())).normalized();
    m_band = QRect();
    if (band.width() > DragThreshold && band.height() > DragThreshold)
        mapView()->showRect(mapView()->mapViewport().mapToScene(band));
    else
        mapView()->zoomAt(event->pos(), 2.0);
    mapView()->update();
    return true;
}

void ZoomInTool::paint(QPainter &painter)
{
    if (m_band.isNull())
        return;
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_band);
}

bool ZoomOutTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    mapView()->zoomAt(event->pos(), 0.5);
    return true;
}

bool PanTool::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_last = event->pos();
    m_dragging = true;
    return true;
}

bool PanTool::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    mapView()->panBy(event->pos() - m_last);
    m_last = event->pos();
    return true;
}

bool PanTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    mapView()->panBy(event->pos() - m_last);
    m_dragging = false;
    return true;
}

QList<FeatureHit> featuresAt(const MapView &view, const QPoint &widgetPoint, int limit)
{
    QList<FeatureHit> hits;
    if (!view.map())
        return hits;
    const render::MapViewport &viewport = view.mapViewport();
    const QRectF pick(QPointF(widgetPoint) - QPointF(PickRadius, PickRadius), QSizeF(2 * PickRadius, 2 * PickRadius));
    const QRectF scene = viewport.mapToScene(pick);
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
        if (!tableLayer || !tableLayer->table())
            continue;
        const std::shared_ptr<dp::Table> &table = tableLayer->table();
        const dp::GeoRect rect = dp::GeoRect(scene, viewport.coordSystem()).transformedToCoordSystem(table->coordSystem());
        if (rect.isUnknown())
            continue;
        const dp::QuerySelectInMbr query(rect, {tableLayer->geometryAttributeName()});
        if (!table->isSupported(query))
            continue;
        const dp::CursorPtr cursor = table->select(query);
        int found = 0;
        // The last one drawn is on top.
        QList<FeatureHit> layerHits;
        while (cursor->moveNext())
            if (const dp::FeaturePtr feature = cursor->item())
                layerHits.prepend({tableLayer, table, feature->id()});
        for (const FeatureHit &hit : qAsConst(layerHits)) {
            if (found++ >= limit)
                break;
            hits.append(hit);
        }
    }
    return hits;
}

SelectTool::SelectTool(MapView *view, dp::SelectionManager *selection) : MapTool(view), m_selection(selection) {}

void selectFeatureAt(const MapView &view, dp::SelectionManager &selection, const QPoint &widgetPoint,
                     Qt::KeyboardModifiers modifiers)
{
    const QList<FeatureHit> hits = featuresAt(view, widgetPoint, 1);
    if (!(modifiers & Qt::ShiftModifier))
        selection.clearAll();
    if (!hits.isEmpty()) {
        const FeatureHit &hit = hits.constFirst();
        QList<dp::FeatureId> ids = selection.selection(hit.table.get());
        if (!ids.contains(hit.id))
            ids.append(hit.id);
        selection.setSelection(hit.table.get(), ids);
    }
}

bool selectForMouseEvent(ItemView *view, QMouseEvent *event)
{
    auto *map = qobject_cast<MapView *>(view);
    dp::SelectionManager *selection = map ? map->selectionManager() : nullptr;
    if (!selection || !event)
        return false;
    selectFeatureAt(*map, *selection, event->pos(), event->modifiers());
    return true;
}

bool SelectTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selection)
        return false;
    selectFeatureAt(*mapView(), *m_selection, event->pos(), event->modifiers());
    return true;
}

MapToolController::MapToolController(Kind kind, WidgetManagerService *widgets, dp::SelectionManager *selection,
                                     QObject *parent)
    : ToolController(widgets, parent), m_kind(kind), m_selection(selection)
{
    setObjectName(actionId(kind));
}

QString MapToolController::actionId(Kind kind)
{
    switch (kind) {
    case ZoomIn:
        return QStringLiteral("ZoomIn");
    case ZoomOut:
        return QStringLiteral("ZoomOut");
    case Pan:
        return QStringLiteral("Pan");
    case Select:
        break;
    }
    return QStringLiteral("Select");
}

bool MapToolController::accepts(ItemView *view) const
{
    return qobject_cast<MapView *>(view) != nullptr;
}

Tool *MapToolController::createTool(ItemView *view)
{
    auto *map = static_cast<MapView *>(view);
    switch (m_kind) {
    case ZoomIn:
        return new ZoomInTool(map);
    case ZoomOut:
        return new ZoomOutTool(map);
    case Pan:
        return new PanTool(map);
    case Select:
        break;
    }
    return new SelectTool(map, m_selection);
}

ZoomExtendController::ZoomExtendController(WidgetManagerService *widgets, QObject *parent)
    : ActionController(parent), m_widgets(widgets)
{
    if (widgets)
        connect(widgets, &WidgetManagerService::activeWidgetChanged, this, &ActionController::updateEnabled);
}

bool ZoomExtendController::enabled() const
{
    return m_widgets && m_widgets->activeWidget<MapView>();
}

void ZoomExtendController::triggered()
{
    if (MapView *view = m_widgets ? m_widgets->activeWidget<MapView>() : nullptr)
        view->zoomExtend();
}

void registerMapTools(ActionManager &actions, ToolControllerManager &tools, WidgetManagerService &widgets,
                      dp::SelectionManager *selection)
{
    struct Entry
    {
        MapToolController::Kind kind;
        const char *icon;
        const char *text;
    };
    static const Entry Entries[] = {
        {MapToolController::ZoomIn, "zoom_in", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Увеличить")},
        {MapToolController::ZoomOut, "zoom_out", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Уменьшить")},
        {MapToolController::Pan, "pan", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Сдвиг")},
        {MapToolController::Select, "select", QT_TRANSLATE_NOOP("norvia::gui::MapView", "Выбор")},
    };
    for (const Entry &entry : Entries) {
        const QString id = MapToolController::actionId(entry.kind);
        if (actions.actionByName(id))
            continue;
        auto *controller = new MapToolController(entry.kind, &widgets, selection);
        auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(entry.icon)),
                                   QCoreApplication::translate("norvia::gui::MapView", entry.text),
                                   actions.actionParent());
        action->setObjectName(id);
        controller->connectAction(action);
        tools.addController(controller);
        actions.addAction(action);
    }
    if (!actions.actionByName(QStringLiteral("ZoomExtend"))) {
        auto *action = new QAction(QIcon::fromTheme(QStringLiteral("zoom_extend")), MapView::tr("Показать всё"),
                                   actions.actionParent());
        action->setObjectName(QStringLiteral("ZoomExtend"));
        auto *controller = new ZoomExtendController(&widgets, action);
        controller->connectAction(action);
        actions.addAction(action);
    }
}

} // namespace norvia::gui
