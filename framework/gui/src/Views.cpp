/*
 * Tracks the current map view and provides two item views: a page preview of a report and a text
 * list of a map's visible layers. The report view repaints when its report changes, and tells
 * whether a window is used by the report by matching item ids against ids built from views. The
 * layer list is rebuilt from scratch after visibility changes and finished renders, so its entries
 * and measured size are those of the last refresh.
 */
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/ReportView.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>

#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace norvia::gui {

void MapViewManager::watch(MapView *view)
{
    // When destroyed() arrives the MapView part is already gone, so receivers of mapViewRemoved()
    // may compare the pointer but must not use the object. A null m_current here means that the
    // current view has died or that none was set.
    connect(view, &QObject::destroyed, this, [this, view] {
        emit mapViewRemoved(view);
        if (m_current.isNull())
            emit currentMapViewChanged(nullptr);
    });
}

void MapViewManager::setCurrentMapView(MapView *view)
{
    if (m_current == view)
        return;
    m_current = view;
    emit currentMapViewChanged(view);
}

ReportView::ReportView(render::Report *report, QWidget *parent) : ItemView(parent), m_report(report)
{
    if (report) {
        // Only a report without a parent is adopted and then deleted with this view; one that has
        // a parent stays with its owner.
        if (!report->parent())
            report->setParent(this);
        connect(report, &render::Report::changed, this, qOverload<>(&QWidget::update));
    }
}

ReportView::~ReportView() = default;

QString ReportView::itemIdOf(const ItemView *view)
{
    // An id of 7 gives "view:7", the form that isDepends() compares with the report items' ids.
    return view ? QStringLiteral("view:%1").arg(view->id()) : QString();
}

bool ReportView::isDepends(const QWidget *windowOrView) const
{
    if (!m_report || !windowOrView)
        return false;
    QList<const ItemView *> views;
    // findChildren() searches at every depth below the widget but leaves out the widget itself, so
    // a view passed directly has to be added here.
    if (const auto *view = qobject_cast<const ItemView *>(windowOrView))
        views.append(view);
    for (const ItemView *child : windowOrView->findChildren<const ItemView *>())
        views.append(child);
    for (const render::ReportItem &item : m_report->items())
        for (const ItemView *view : views)
            if (item.id == itemIdOf(view))
                return true;
    return false;
}

QString ReportView::defaultNameText()
{
    return tr("Отчёт");
}

void ReportView::updateVisibled()
{
    update();
}

void ReportView::clearActiveEditWidget()
{
    emit currentWidgetChanged(this);
}

void ReportView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_report)
        return;
    const QSizeF page = m_report->pageSize();
    if (page.isEmpty())
        return;
    // The page fitted into the view, millimetres to pixels.
    const double scale = std::min((width() - 20) / page.width(), (height() - 20) / page.height());
    // The 20 pixels are a margin of 10 on each side. A 230 by 614 view of a 210 by 297 page gives
    // min(1, 2) = 1; a view 20 pixels wide or less gives no positive scale and shows no page.
    if (scale <= 0)
        return;
    painter.translate(10, 10);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    // A pen of width 0 is cosmetic: frames stay one pixel wide whatever the scale.
    painter.setPen(QPen(Qt::black, 0));
    for (const render::ReportItem &item : m_report->items())
        if (item.visible && item.frame)
            painter.drawRect(item.rect);
}

bool canCreateLegendForMap(const render::Map *map)
{
    return map && !map->rootGroup()->visibleLayers().isEmpty();
}

LegendView::LegendView(MapView *mapView, QWidget *parent)
    : ItemView(parent), m_mapView(mapView), m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    if (mapView) {
        connect(mapView, &MapView::mapItemVisibilityChanged, this, &LegendView::refresh);
        connect(mapView, &MapView::renderFinished, this, &LegendView::refresh);
    }
    refresh();
}

LegendView::~LegendView() = default;

QString LegendView::defaultNameText()
{
    return tr("Легенда");
}

QStringList LegendView::entries() const
{
    QStringList result;
    for (int i = 0; i < m_list->count(); ++i)
        result.append(m_list->item(i)->text());
    return result;
}

QRectF LegendView::legendsRect() const
{
    const int frame = 2 * m_list->frameWidth();
    int width = 0;
    int height = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        width = qMax(width, m_list->sizeHintForColumn(0));
        // A row that cannot be measured reports -1, which must not shrink the sum. Three rows of
        // 18 with a frame width of 1 give 3 * 18 + 2 = 56; an empty list measures just its frame.
        height += qMax(m_list->sizeHintForRow(i), 0);
    }
    return QRectF(0, 0, width + frame, height + frame);
}

void LegendView::refresh()
{
    // Cleared before the checks, so that losing the map empties the list instead of leaving old
    // names.
    m_list->clear();
    if (!m_mapView || !m_mapView->map())
        return;
    for (const render::Layer *layer : m_mapView->map()->rootGroup()->visibleLayers())
        m_list->addItem(layer->name().isEmpty() ? layer->defaultName() : layer->name());
}

} // namespace norvia::gui
