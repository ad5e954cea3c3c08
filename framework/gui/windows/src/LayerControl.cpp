/*
 * Shows the current map's tree of groups, layers and raster sublayers, with a check box for
 * visibility. The map is the model: rows hold pointers to its items, and a drop changes the map,
 * whose group signals then rebuild the rows. A check box goes through onRowChanged() to the item,
 * and a visibility change made elsewhere comes back through the view's signal. Both directions
 * share m_building, which is raised while code edits rows so that those edits are not taken for
 * the user's. The context menu is filled from the registered action extensions.
 */
#include <norvia/gui/LayerControl.h>

#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/Panels.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/RasterSublayer.h>

#include <QDropEvent>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <functional>

namespace norvia::gui {

namespace {

// Column 0 of each row keeps its map item under this role; itemOf() reads it back.
constexpr int ItemRole = Qt::UserRole + 1;

// A drop moves map items, not rows: the rows are rebuilt from the map.
class LayerTree : public QTreeWidget
{
public:
    static constexpr const char *MimeType = "application/x-norvia-map-item";

    using QTreeWidget::QTreeWidget;
    std::function<void(QTreeWidgetItem *dragged, QTreeWidgetItem *target, LayerControlWidget::DropPlace place)> dropped;

protected:
    // The rows' items are no data to copy: the drag only names itself.
    QStringList mimeTypes() const override { return {QString::fromLatin1(MimeType)}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *>) const override
    {
        auto *named = new QMimeData;
        // The view compares a drag's formats with mimeTypes(), so the format must be present even
        // though its data is empty.
        named->setData(QString::fromLatin1(MimeType), QByteArray());
        return named;
    }
    void dropEvent(QDropEvent *event) override
    {
        // Refuses drags from other widgets, another layer control included: currentItem() below is
        // the dragged row only when the drag began here.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTreeWidgetItem *target = itemAt(event->pos());
        const DropIndicatorPosition position = target ? dropIndicatorPosition() : OnViewport;
        const auto place = position == AboveItem   ? LayerControlWidget::DropPlace::Above
                           : position == BelowItem ? LayerControlWidget::DropPlace::Below
                           : position == OnItem    ? LayerControlWidget::DropPlace::Onto
                                                   : LayerControlWidget::DropPlace::End;
        // Not a move for the view: it must not remove the dragged row itself.
        event->setDropAction(Qt::CopyAction);
        // Not acceptProposedAction(), which would put the proposed move back in place of the copy.
        event->accept();
        if (dropped)
            dropped(currentItem(), target, place);
    }
};

} // namespace

LayerControlWidget::LayerControlWidget(MapViewManager *mapViews, QWidget *parent)
    : QWidget(parent), m_tree(new LayerTree(this))
{
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    static_cast<LayerTree *>(m_tree)->dropped = [this](QTreeWidgetItem *dragged, QTreeWidgetItem *target,
                                                        DropPlace place) {
        // After the drag has ended: the move rebuilds the rows.
        const QPointer<render::MapItem> item = itemOf(dragged);
        // The rows may be gone when the timer fires, so the items are kept instead, in pointers
        // that turn null if an item is deleted meanwhile.
        const QPointer<render::MapItem> onto = itemOf(target);
        const bool hasTarget = target != nullptr;
        QTimer::singleShot(0, this, [this, item, onto, hasTarget, place] {
            // hasTarget tells a drop on empty space, which means the end, from a target deleted
            // since the drop, for which nothing is moved.
            if (item && (onto || !hasTarget))
                dropItem(item, onto, place);
        });
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    connect(m_tree, &QTreeWidget::itemChanged, this, &LayerControlWidget::onRowChanged);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *row) { emit currentItemChanged(itemOf(row)); });
    if (mapViews) {
        connect(mapViews, &MapViewManager::currentMapViewChanged, this, &LayerControlWidget::setMapView);
        setMapView(mapViews->currentMapView());
    }
}

LayerControlWidget::~LayerControlWidget() = default;

void LayerControlWidget::setMapView(MapView *view)
{
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    // Must run before the rebuild: the old rows are the list of the groups being watched. The root
    // group has no row and is disconnected separately below.
    if (m_view && m_view->map())
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if (auto *group = qobject_cast<render::LayerGroup *>(itemOf(*it)))
                disconnect(group, nullptr, this, nullptr);
    if (m_view && m_view->map()) {
        disconnect(m_view->map()->rootGroup(), nullptr, this, nullptr);
        disconnect(m_view->map(), nullptr, this, nullptr);
    }
    m_view = view;
    if (view && view->map()) {
        // Visibility changed elsewhere shows here; tree changes rebuild.
        connect(view, &MapView::mapItemVisibilityChanged, this, [this](render::MapItem *item) {
            // Without the flag, setting the check box would come back through onRowChanged() as if
            // the user had clicked it.
            if (QTreeWidgetItem *row = rowOf(item)) {
                m_building = true;
                row->setCheckState(0, item->isVisible() ? Qt::Checked : Qt::Unchecked);
                m_building = false;
            }
        });
        connect(view->map(), &render::Map::editableLayerChanged, this, &LayerControlWidget::markEditable);
    }
    rebuild();
    emit mapViewActivated(view);
}

void LayerControlWidget::registerActionExtensions(SharedLayerControlActions actions)
{
    // The menu is connected when the first list arrives; a later call just swaps the list, so one
    // click does not open two menus.
    if (!m_actions) {
        m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_tree, &QWidget::customContextMenuRequested, this, &LayerControlWidget::showContextMenu);
    }
    m_actions = std::move(actions);
}

void LayerControlWidget::showContextMenu(const QPoint &pos)
{
    if (!m_actions)
        return;
    QMenu menu(this);
    // Null over empty space. The extensions still get asked, so accepts() has to cope with a null
    // item.
    render::MapItem *item = itemOf(m_tree->itemAt(pos));
    MapView *view = mapView();
    // Held by the menu's commands while it runs.
    const SharedLayerControlActions actions = m_actions;
    for (const auto &extension : *actions) {
        // A command that cannot run here is not shown.
        if (!extension->accepts(view, item))
            continue;
        QAction *action = menu.addAction(extension->text());
        action->setObjectName(extension->actionId());
        connect(action, &QAction::triggered, this,
                [extension = extension.get(), view, item] { extension->trigger(view, item); });
    }
    // exec() blocks until the menu closes, so with a dialog answerer present the menu is filled
    // but not opened.
    if (!hasDialogAnswerer())
        menu.exec(m_tree->viewport()->mapToGlobal(pos));
}

void LayerControlWidget::watchGroup(render::LayerGroup *group)
{
    // Each rebuild passes through here again for the same groups. Without unique connections,
    // every pass would add another rebuild per change.
    connect(group, &render::LayerGroup::itemInserted, this, &LayerControlWidget::rebuild, Qt::UniqueConnection);
    connect(group, &render::LayerGroup::itemRemoved, this, &LayerControlWidget::rebuild, Qt::UniqueConnection);
    connect(group, &render::LayerGroup::childOrderChanged, this, &LayerControlWidget::rebuild, Qt::UniqueConnection);
}

void LayerControlWidget::dropItem(render::MapItem *item, render::MapItem *target, DropPlace place)
{
    // A sublayer stays in its layer.
    if (!item || item == target || !m_view || !m_view->map() || qobject_cast<render::RasterSublayer *>(item)
        || qobject_cast<render::RasterSublayer *>(target))
        return;
    render::LayerGroup *group = m_view->map()->rootGroup();
    // -1 stands for the end of the group; with no target that is the end of the root group.
    int index = -1;
    if (target) {
        if (auto *onto = qobject_cast<render::LayerGroup *>(target); onto && place == DropPlace::Onto) {
            group = onto;
            index = 0;
        } else {
            // Beside the target, in its group. Dropping onto an item that is not a group counts as
            // dropping above it.
            group = target->parentGroup();
            if (!group)
                return;
            index = group->indexOf(target) + (place == DropPlace::Below ? 1 : 0);
        }
    }
    // Walks from the receiving group to the root. Meeting the item on the way means that a group
    // would land inside itself or one of its own descendants.
    for (const render::MapItem *up = group; up; up = up->parentGroup())
        if (up == item)
            return;
    if (item->parentGroup() != group) {
        group->insert(index, item);
        return;
    }
    const int from = group->indexOf(item);
    if (index < 0)
        index = group->count();
    // Taking the item out shifts the later ones down by one. In A, B, C, D, dropping A below C
    // gives from 0 and index 3, hence move(0, 2) and B, C, A, D; dropping D above B keeps index 1.
    group->move(from, from < index ? index - 1 : index);
}

void LayerControlWidget::rebuild()
{
    m_building = true;
    // The current row, the selection and any collapsed branches are lost here; all groups come
    // back expanded.
    m_tree->clear();
    if (m_view && m_view->map())
        addGroup(m_view->map()->rootGroup(), nullptr);
    m_tree->expandAll();
    m_building = false;
    // Needed since new rows have a plain font. It comes after the flag is lowered because
    // markEditable() lowers the flag itself after each row.
    markEditable();
}

void LayerControlWidget::markEditable()
{
    const render::Layer *editable = m_view && m_view->map() ? m_view->map()->editableLayer() : nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QFont font = (*it)->font(0);
        // With no editable layer no row turns bold, which also clears the mark from the layer that
        // had it before.
        font.setBold(editable && itemOf(*it) == editable);
        m_building = true;
        (*it)->setFont(0, font);
        (*it)->setToolTip(0, font.bold() ? tr("Изменяемый слой") : QString());
        m_building = false;
    }
}

// Adds the group's items in their order and calls itself for subgroups. A null parent means top
// level, so the root group gets no row of its own.
void LayerControlWidget::addGroup(render::LayerGroup *group, QTreeWidgetItem *parent)
{
    watchGroup(group);
    for (int i = 0; i < group->count(); ++i) {
        render::MapItem *item = group->item(i);
        auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        QString name = item->name();
        // Only layers have a default name to fall back on; a nameless group keeps an empty row
        // text.
        if (name.isEmpty())
            if (auto *layer = qobject_cast<render::Layer *>(item))
                name = layer->defaultName();
        row->setText(0, name);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, item->isVisible() ? Qt::Checked : Qt::Unchecked);
        // Stored as QObject *, the same type that itemOf() asks the variant for.
        row->setData(0, ItemRole, QVariant::fromValue<QObject *>(item));
        if (auto *sub = qobject_cast<render::LayerGroup *>(item))
            addGroup(sub, row);
        if (const auto *parts = dynamic_cast<const render::RasterLayerWithSublayers *>(item))
            for (render::RasterSublayer *sublayer : parts->sublayers()) {
                auto *part = new QTreeWidgetItem(row);
                part->setText(0, sublayer->name());
                // Sublayers can be checked but neither dragged nor dropped on, matching
                // dropItem(), which refuses them.
                part->setFlags((part->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDragEnabled & ~Qt::ItemIsDropEnabled);
                part->setCheckState(0, sublayer->isVisible() ? Qt::Checked : Qt::Unchecked);
                part->setData(0, ItemRole, QVariant::fromValue<QObject *>(sublayer));
            }
    }
}

render::MapItem *LayerControlWidget::itemOf(QTreeWidgetItem *row) const
{
    return row ? qobject_cast<render::MapItem *>(row->data(0, ItemRole).value<QObject *>()) : nullptr;
}

QTreeWidgetItem *LayerControlWidget::rowOf(const render::MapItem *item) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (itemOf(*it) == item)
            return *it;
    return nullptr;
}

render::MapItem *LayerControlWidget::currentItem() const
{
    return itemOf(m_tree->currentItem());
}

void LayerControlWidget::onRowChanged(QTreeWidgetItem *row, int column)
{
    if (m_building || column != 0)
        return;
    render::MapItem *item = itemOf(row);
    if (!item)
        return;
    const bool visible = row->checkState(0) == Qt::Checked;
    // The signal also comes for changes other than the check box, such as text; those leave the
    // visibility equal and end here.
    if (item->isVisible() == visible)
        return;
    item->setVisible(visible);
    emit itemVisibilityChanged(item);
}

// Looks through the application's widgets for a layer control. The first one found decides, even
// when its answer is null. The answer is null unless exactly one row is selected, it is a layer,
// and that layer belongs to the given view's map, so a control showing another map does not supply
// a foreign layer.
render::Layer *LayerControlWidget::chosenLayer(const MapView *view)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *control = qobject_cast<LayerControlWidget *>(widget);
        if (!control)
            continue;
        const QList<QTreeWidgetItem *> rows = control->tree()->selectedItems();
        auto *layer = rows.size() == 1 ? qobject_cast<render::Layer *>(control->itemOf(rows.first())) : nullptr;
        return layer && view && view->map() && view->map()->layers().contains(layer) ? layer : nullptr;
    }
    return nullptr;
}

} // namespace norvia::gui
