/*
 * Tracks the living map views and the current one, and builds a legend widget for one map view. A
 * LegendView starts without layer rows: initAllFromMapView() adds the item that holds them and
 * connects the map view's signals. From then on visibility changes and finished renders run
 * refreshLayers(), which compares fresh rows with the shown ones and replaces them when they
 * differ. The canvas draws from the same item group that entries() reads.
 */
#include <norvia/gui/LegendView.h>

#include "LegendCanvas.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QScrollArea>
#include <QReadLocker>
#include <QPainter>
#include <QVBoxLayout>

namespace norvia::gui {

void MapViewManager::watch(MapView *view)
{
    // Entries of destroyed views have turned null by themselves; they are cleared out whenever a
    // new view arrives.
    m_views.removeAll(nullptr);
    m_views.append(view);
    connect(view, &QObject::destroyed, this, [this, view] {
        // By now the view is reduced to its QObject base, so receivers may compare the pointer but
        // must not call MapView methods on it.
        emit mapViewRemoved(view);
        // The guarded pointer is already null when destroyed is emitted, so a null m_current here
        // covers the case that the current view was the one destroyed.
        if (m_current.isNull())
            emit currentMapViewChanged(nullptr);
    });
}

QList<MapView *> MapViewManager::mapViews() const
{
    QList<MapView *> alive;
    for (const QPointer<MapView> &view : m_views)
        if (view)
            alive.append(view);
    return alive;
}

void MapViewManager::setCurrentMapView(MapView *view)
{
    // Setting the same view again emits nothing, so listeners hear of real changes.
    if (m_current == view)
        return;
    m_current = view;
    emit currentMapViewChanged(view);
}

namespace {

// The style a layer's row shows: the layer's one style while it shows one.
// The styles of the features are not read: that is a scan of the table on
// every redraw.
render::StylePtr layerSwatch(const render::Layer &layer)
{
    const auto *table = qobject_cast<const render::TableLayer *>(&layer);
    // Layers other than table layers get a null style for their row.
    return table ? table->overridenStyle() : nullptr;
}

QColor legendBackground()
{
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    const QColor colour = settings ? settings->value(DefaultSettingsList::LegendBackgroundColor).value<QColor>() : QColor();
    // White stands in both when there is no settings service and when the stored value doesn't
    // convert to a colour.
    return colour.isValid() ? colour : QColor(Qt::white);
}

} // namespace

bool canCreateLegendForMap(const render::Map *map)
{
    return map && !map->rootGroup()->visibleLayers().isEmpty();
}

LegendView::LegendView(MapView *mapView, QWidget *parent)
    : ItemView(parent), m_mapView(mapView), m_group(new render::LegendItemGroup(this)),
      // The legend window's background is the user's.
      m_canvas(new LegendCanvas(m_group, legendBackground()))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the canvas.
    scroll->setWidget(m_canvas);
    layout->addWidget(scroll);
    connect(m_group, &render::LegendItemGroup::changed, this, &LegendView::updateCommands);
    addCommands();
}

LegendView::~LegendView() = default;

void LegendView::initAllFromMapView()
{
    // m_layers doubles as the mark that this was done; a second run would add another item and
    // connect the signals twice.
    if (m_layers || !m_mapView)
        return;
    m_layers = new render::LegendItem;
    m_group->append(m_layers);
    connect(m_mapView, &MapView::mapItemVisibilityChanged, this, &LegendView::refreshLayers);
    connect(m_mapView, &MapView::renderFinished, this, &LegendView::refreshLayers);
    refreshLayers();
}

void LegendView::refreshLayers()
{
    if (!m_layers)
        return;
    // With the map view or its map gone the list stays empty, and the comparison below then clears
    // the rows shown before.
    QList<render::LegendItemComponent> rows;
    if (m_mapView && m_mapView->map())
        for (const render::Layer *layer : m_mapView->map()->rootGroup()->visibleLayers())
            rows.append({true, layer->name().isEmpty() ? layer->defaultName() : layer->name(), layerSwatch(*layer)});
    // The sizes are compared first, which keeps the index valid for both lists: with 3 new rows
    // against 2 shown, same is false, the loop is skipped and the rows are replaced. Visibility is
    // not compared because each row built here is visible.
    bool same = rows.size() == m_layers->styleItems().size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = rows[i].description == m_layers->styleItems()[i].description
            && render::style_equal(rows[i].style, m_layers->styleItems()[i].style);
    // Renders finish often with the same layers, so an unchanged legend is left alone.
    if (!same)
        m_layers->setStyleItems(rows);
}

QString LegendView::defaultNameText()
{
    return tr("Легенда");
}

// Lists the texts item by item: caption, subcaption, then the visible rows. Empty captions are
// skipped, but a visible row with an empty description still gives an entry.
QStringList LegendView::entries() const
{
    QStringList result;
    for (int i = 0; i < m_group->count(); ++i) {
        const render::LegendItem *item = m_group->at(i);
        for (const QString &text : {item->caption(), item->subCaption()})
            if (!text.isEmpty())
                result.append(text);
        for (const render::LegendItemComponent &row : item->styleItems())
            if (row.visible)
                result.append(row.description);
    }
    return result;
}

QRectF LegendView::legendsRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_canvas->contentSize()));
}

void LegendView::refresh()
{
    refreshLayers();
    // Repaints even when refreshLayers() found the rows unchanged.
    m_canvas->update();
}

} // namespace norvia::gui
