#include <norvia/gui/LegendView.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>

#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QListWidget>
#include <QReadLocker>
#include <QPainter>
#include <QVBoxLayout>

namespace norvia::gui {

void MapViewManager::watch(MapView *view)
{
    m_views.removeAll(nullptr);
    m_views.append(view);
    connect(view, &QObject::destroyed, this, [this, view] {
        emit mapViewRemoved(view);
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
    if (m_current == view)
        return;
    m_current = view;
    emit currentMapViewChanged(view);
}

namespace {

const QSize SwatchSize(32, 18);

// The style a layer's row shows: the layer's one style while it shows one.
// The styles of the features are not read: that is a scan of the table on
// every redraw.
render::StylePtr layerSwatch(const render::Layer &layer)
{
    const auto *table = qobject_cast<const render::TableLayer *>(&layer);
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
    return colour.isValid() ? colour : QColor(Qt::white);
}

QColor itemBackground(const render::LegendItem *item)
{
    return item ? item->look().background : QColor(Qt::transparent);
}

} // namespace

bool canCreateLegendForMap(const render::Map *map)
{
    return map && !map->rootGroup()->visibleLayers().isEmpty();
}

LegendView::LegendView(MapView *mapView, QWidget *parent)
    : ItemView(parent), m_mapView(mapView), m_list(new QListWidget(this)), m_group(new render::LegendItemGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setIconSize(SwatchSize);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    // The legend window's background is the user's.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, legendBackground());
    m_list->setPalette(palette);
    connect(m_group, &render::LegendItemGroup::changed, this, &LegendView::relist);
    addCommands();
}

LegendView::~LegendView() = default;

void LegendView::initAllFromMapView()
{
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
    QList<render::LegendItemComponent> rows;
    if (m_mapView && m_mapView->map())
        for (const render::Layer *layer : m_mapView->map()->rootGroup()->visibleLayers())
            rows.append({true, layer->name().isEmpty() ? layer->defaultName() : layer->name(), layerSwatch(*layer)});
    bool same = rows.size() == m_layers->styleItems().size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = rows[i].description == m_layers->styleItems()[i].description
            && render::style_equal(rows[i].style, m_layers->styleItems()[i].style);
    if (!same)
        m_layers->setStyleItems(rows);
}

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
        height += qMax(m_list->sizeHintForRow(i), 0);
    }
    return QRectF(0, 0, width + frame, height + frame);
}

void LegendView::refresh()
{
    refreshLayers();
    relist();
}

void LegendView::relist()
{
    const int current = currentLegend();
    m_list->clear();
    for (int i = 0; i < m_group->count(); ++i) {
        const render::LegendItem *item = m_group->at(i);
        const auto add = [this, i](QListWidgetItem *entry, const QFont &font) {
            entry->setData(Qt::UserRole, i);
            if (font != QFont())
                entry->setFont(font);
            if (itemBackground(m_group->at(i)).alpha() > 0)
                entry->setBackground(itemBackground(m_group->at(i)));
        };
        if (!item->caption().isEmpty())
            add(new QListWidgetItem(item->caption(), m_list), item->look().captionFont);
        if (!item->subCaption().isEmpty())
            add(new QListWidgetItem(item->subCaption(), m_list), item->look().subCaptionFont);
        for (const render::LegendItemComponent &row : item->styleItems())
            if (row.visible) {
                auto *entry = new QListWidgetItem(row.description, m_list);
                if (row.style)
                    entry->setIcon(QIcon(QPixmap::fromImage(render::styleSample(row.style, SwatchSize))));
                add(entry, item->look().textFont);
            }
    }
    setCurrentLegend(current);
    updateCommands();
}

} // namespace norvia::gui
