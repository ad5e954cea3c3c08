/*
 * Registers the editing commands as actions and runs each one against whatever the active window
 * offers. The target is worked out anew at every call: a report with its own history, the writable
 * table behind the editable layer or the table window, or layers whose objects are kept by a
 * RasterAsVectorExtension. Signals from the windows, the catalog, the tables, the active map and
 * the selection lead to updateActions, which recomputes every action's state from scratch. A
 * handler whose change sends none of these signals has to call updateActions itself. Inserts,
 * deletions and attribute changes on tables run inside shown, so a failure ends as a message.
 */
#include <norvia/app/EditCommands.h>
#include <norvia/app/ObjectClipboard.h>

#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/dp/Query.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/ItemPropertiesDialog.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/MapFeatureItem.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/ModifiedTablesDialog.h>
#include <norvia/gui/NodeEditor.h>
#include <norvia/gui/RasterAsVectorExtension.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/ErrorTracer.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>

#include <algorithm>

namespace ids = norvia::gui::ActionIds;

namespace norvia {

namespace {

using Category = gui::RibbonId::Category;

// Runs an edit; a failure (a journal that cannot be written) is shown.
template <class F>
void shown(QWidget *parent, F &&edit)
{
    try {
        edit();
    } catch (const std::exception &) {
        // traceFatalError takes no argument, so it is called inside the handler, while the
        // exception is still the current one. The exception stops here: code after a call of shown
        // also runs when the edit failed, so a step that depends on success belongs inside the
        // lambda. Exceptions not derived from std::exception pass through.
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), parent);
    }
}

} // namespace

// The actions must exist before anything is followed, because follow and followActiveMap end in
// updateActions, which looks them up by id. Both widgets and selection may be null; the handlers
// test them before use.
EditCommands::EditCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, dp::DataCatalog &catalog,
                           dp::SelectionManager *selection, QWidget *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_catalog(catalog), m_selection(selection),
      m_window(window)
{
    // One row of the command table. The texts stay untranslated literals here, marked for
    // translation by QT_TR_NOOP, and go through tr() when the action is made.
    struct Command
    {
        QString id;
        const char *text;
        const char *toolTip;
        const char *icon;
        QString category;
        QKeySequence shortcut;
        // Null for a command whose method does not fit this signature; such a command is told
        // apart by its id when it is triggered.
        void (EditCommands::*run)();
    };
    // Two ids may share a handler: RemoveRow runs the same deleteSelected as DeleteSelected, and a
    // double click on a geometry opens the same properties as the menu command. The handler does
    // not learn which id started it, so it has to decide from the active window alone.
    const Command commands[] = {
        {ids::ToggleEdit, QT_TR_NOOP("Изменяемый слой"),
         QT_TR_NOOP("Сделать слой, выбранный в управлении слоями, изменяемым или закончить его изменение"), "edit_layer",
         Category::Element, {}, &EditCommands::toggleEdit},
        {ids::Undo, QT_TR_NOOP("Отменить"), QT_TR_NOOP("Отмена последнего изменения таблицы"), "undo",
         Category::Element, QKeySequence(QKeySequence::Undo), &EditCommands::undo},
        {ids::Redo, QT_TR_NOOP("Повторить"), QT_TR_NOOP("Повтор отменённого изменения таблицы"), "redo",
         Category::Element, QKeySequence(QKeySequence::Redo), &EditCommands::redo},
        {ids::DeleteSelected, QT_TR_NOOP("Удалить"),
         QT_TR_NOOP("Удаление выбранных объектов изменяемого слоя или узла, выбранного на объекте"),
         "delete", Category::Element, QKeySequence(QKeySequence::Delete), &EditCommands::deleteSelected},
        {ids::PropsSelection, QT_TR_NOOP("Свойства объекта..."),
         QT_TR_NOOP("Геометрия и стиль выбранного объекта"), "object_properties", Category::Element, {},
         &EditCommands::showProperties},
        {ids::DoubleClickOnGeometry, QT_TR_NOOP("Свойства объекта по двойному щелчку"),
         QT_TR_NOOP("Двойной щелчок по объекту инструментом выбора открывает его свойства"), "object_properties",
         Category::Element, {}, &EditCommands::showProperties},
        {ids::SaveTables, QT_TR_NOOP("Сохранить таблицы..."), QT_TR_NOOP("Сохранение изменённых таблиц"),
         "save_table", Category::File, {}, nullptr},
        {ids::RestoreTables, QT_TR_NOOP("Отменить изменения таблиц..."),
         QT_TR_NOOP("Отказ от несохранённых изменений таблиц"), "restore_table", Category::File, {},
         &EditCommands::restoreTables},
        {ids::Copy, QT_TR_NOOP("Копировать"),
         QT_TR_NOOP("Копирование выбранных объектов с их стилем и атрибутами в буфер обмена"), "copy",
         Category::Element, QKeySequence(QKeySequence::Copy), &EditCommands::copy},
        {ids::Cut, QT_TR_NOOP("Вырезать"),
         QT_TR_NOOP("Перенос выбранных объектов изменяемого слоя в буфер обмена"), "cut", Category::Element,
         QKeySequence(QKeySequence::Cut), &EditCommands::cut},
        {ids::PasteAttributes, QT_TR_NOOP("Вставить атрибуты"),
         QT_TR_NOOP("Значения первого объекта из буфера обмена в одноимённые поля выбранных объектов"),
         "paste_attributes", Category::Element, {}, &EditCommands::pasteAttributes},
        {ids::InsertRow, QT_TR_NOOP("Добавить строку"), QT_TR_NOOP("Добавление пустой строки в таблицу окна списка"),
         "insert_row", Category::Element, {}, &EditCommands::insertRow},
        {ids::RemoveRow, QT_TR_NOOP("Удалить строки"), QT_TR_NOOP("Удаление выбранных строк окна списка"),
         "remove_row", Category::Element, {}, &EditCommands::deleteSelected},
        {ids::Paste, QT_TR_NOOP("Вставить"),
         QT_TR_NOOP("Вставка объектов из буфера обмена (или текста WKT) в изменяемый слой"), "paste",
         Category::Element, QKeySequence(QKeySequence::Paste), &EditCommands::paste},
    };
    for (const Command &command : commands) {
        // The pointer and the id are copied into the lambda, because the table they come from is a
        // local array that is gone once the constructor returns.
        const auto run = command.run;
        QAction *action = m_actions.addAction(
            QIcon::fromTheme(QLatin1String(command.icon)), tr(command.text), command.id, window,
            [this, run, id = command.id] {
                // saveTables returns bool, so its address cannot be stored in run. Its row holds a
                // null pointer and is matched by id here; another row with a null pointer would do
                // nothing until it gets a branch of its own.
                if (run)
                    (this->*run)();
                else if (id == ids::SaveTables)
                    saveTables();
            },
            gui::RibbonActionInfo{{}, {}, command.category}, command.shortcut, false);
        action->setToolTip(tr(command.toolTip));
        if (command.id == ids::ToggleEdit)
            action->setCheckable(true);
    }
    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &EditCommands::followActiveMap);
    // Objects added later arrive by the signal, those already open are walked once below. Both
    // ways are needed, or undo in a table opened before this object was made would not refresh the
    // actions.
    connect(&m_catalog, &dp::DataCatalog::dataObjectAdded, this, &EditCommands::follow);
    for (const dp::DataObjectPtr &object : m_catalog.openObjects())
        follow(object);
    if (m_selection)
        connect(m_selection, &dp::SelectionManager::changed, this, &EditCommands::updateActions);
    // Sets the first state: connects to the map that is active already, since activeWidgetChanged
    // reports only later changes, and updates the actions.
    followActiveMap();
}

EditCommands::~EditCommands() = default;

// Objects that are not transactional tables have no history to listen to, but they still trigger
// an update. The connection is what lets undo and redo return early for a table: its
// historyChanged signal refreshes the actions.
void EditCommands::follow(const dp::DataObjectPtr &object)
{
    if (auto *table = qobject_cast<dp::TransactionalTable *>(object.get()))
        connect(table, &dp::TransactionalTable::historyChanged, this, &EditCommands::updateActions);
    updateActions();
}

void EditCommands::followActiveMap()
{
    render::Map *map = activeMap();
    // Connections are moved only when the map really differs. Activating the same map again would
    // otherwise connect the same slots a second time.
    if (map != m_followedMap) {
        if (m_followedMap) {
            // Drops every connection from the old map to this object, whatever the signal, and the
            // next line does the same for its root group. A connection added below to another
            // sender needs its own line here.
            disconnect(m_followedMap, nullptr, this, nullptr);
            disconnect(m_followedMap->rootGroup(), nullptr, this, nullptr);
        }
        // May become null when no map view is active; the next activation then has nothing to
        // disconnect.
        m_followedMap = map;
        if (map) {
            connect(map, &render::Map::editableLayerChanged, this, &EditCommands::updateActions);
            // Layers of objects that keep their own edits come and go.
            connect(map->rootGroup(), &render::LayerGroup::itemInserted, this, &EditCommands::updateActions);
            connect(map->rootGroup(), &render::LayerGroup::itemRemoved, this, &EditCommands::updateActions);
        }
    }
    // A report window's edits are undone through the same commands.
    if (auto *report = qobject_cast<gui::ReportView *>(m_widgets ? m_widgets->activeWidget() : nullptr))
        connect(report, &gui::ReportView::commandsChanged, this, &EditCommands::updateActions, Qt::UniqueConnection);
    updateActions();
}

// Asks for the active widget by the MapView type, whereas activeTable takes the plain active
// widget. The two questions differ, so do not assume that a map returned here belongs to the
// window whose table is being edited.
render::Map *EditCommands::activeMap() const
{
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                           : nullptr;
    return view ? view->map() : nullptr;
}

namespace {

QList<dp::FeatureId> selectedRowIds(gui::TableWindow &window)
{
    QList<dp::FeatureId> ids;
    // Qt's selectedRows() returns a row only when all its columns are selected, so a few marked
    // cells do not count as a chosen row. Rows for which the model gives no feature are left out.
    for (const QModelIndex &row : window.tableView()->selectionModel()->selectedRows())
        if (const dp::FeaturePtr feature = window.model()->feature(row.row()))
            ids.append(feature->id());
    return ids;
}

} // namespace

// In a table window the selected rows count and the table argument is not looked at, so callers
// must pass the table of activeTable, which is that window's own. Elsewhere the shared selection
// is asked for this table. An empty list means nothing is chosen.
QList<dp::FeatureId> EditCommands::chosenIds(const dp::Table &table) const
{
    if (auto *window = qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr))
        return selectedRowIds(*window);
    return m_selection ? m_selection->selection(&table) : QList<dp::FeatureId>();
}

// Gives the table that edits go to, or null when there is none. For a map that is the table of its
// editable layer. A table window needs no edit mode: its table is taken as soon as it is
// transactional and not read-only. Callers can therefore treat a non-null result as writable.
std::shared_ptr<dp::TransactionalTable> EditCommands::activeTable() const
{
    QWidget *active = m_widgets ? m_widgets->activeWidget() : nullptr;
    if (auto *view = qobject_cast<gui::MapView *>(active))
        return gui::editableTableOf(view->map());
    if (auto *window = qobject_cast<gui::TableWindow *>(active)) {
        auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(window->table());
        return table && !table->isReadOnly() ? table : nullptr;
    }
    return nullptr;
}

// Searches the whole catalog, not just the active window, so saving and restoring also reach
// tables that no window shows at the moment.
QList<std::shared_ptr<dp::TransactionalTable>> EditCommands::modifiedTables() const
{
    QList<std::shared_ptr<dp::TransactionalTable>> modified;
    for (const auto &table : dp::findTransationalTables(m_catalog.allDataObjectRefs()))
        if (dp::isModifiedAndCanSave(table.get()))
            modified.append(table);
    return modified;
}

void EditCommands::updateActions()
{
    // An id without a registered action is passed over, so the calls below need no tests of their
    // own.
    const auto enable = [this](const QString &id, bool on) {
        if (QAction *action = m_actions.actionByName(id))
            action->setEnabled(on);
    };
    render::Map *map = activeMap();
    const auto table = activeTable();
    enable(ids::ToggleEdit, map != nullptr);
    // The check mark is derived from the map. Clicking a checkable action flips its mark before
    // the handler has decided anything, so toggleEdit relies on this line to put the mark right
    // when it refuses.
    if (QAction *toggle = m_actions.actionByName(ids::ToggleEdit))
        toggle->setChecked(map && map->editableLayer());
    auto *report = qobject_cast<gui::ReportView *>(m_widgets ? m_widgets->activeWidget() : nullptr);
    const render::Report *layout = report ? report->report() : nullptr;
    const QList<render::Layer *> objects = objectLayers();
    // objectLayers keeps only layers for which serving() gave an extension, which is why its
    // result is used here without a null test. A change index of 0 means there is nothing to take
    // back in that layer.
    const bool objectUndo = std::any_of(objects.cbegin(), objects.cend(), [](render::Layer *layer) {
        return gui::RasterAsVectorExtension::serving(layer)->currentChangeIndex(layer) > 0;
    });
    const bool objectRedo = std::any_of(objects.cbegin(), objects.cend(), [](render::Layer *layer) {
        return gui::RasterAsVectorExtension::serving(layer)->canRollForward(layer);
    });
    // One source with something to undo is enough. For example, a map whose table has an empty
    // history but whose second object layer stands at change index 3 still gets an enabled
    // command, and undo then finds that layer by the same tests. Keep these conditions in step
    // with undo and redo.
    enable(ids::Undo, (table && table->canUndo()) || (layout && layout->canUndo()) || objectUndo);
    enable(ids::Redo, (table && table->canRedo()) || (layout && layout->canRedo()) || objectRedo);
    enable(ids::DeleteSelected, table != nullptr || !objects.isEmpty());
    enable(ids::PropsSelection, map != nullptr);
    enable(ids::Copy, map != nullptr || qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr));
    // Cutting needs the editable table, while pasting is also open to layers that keep their own
    // objects. Selected objects of such layers can be copied, but cut does not remove them.
    enable(ids::Cut, map && gui::editableTableOf(map));
    enable(ids::Paste, map && (gui::editableTableOf(map) || !objects.isEmpty()));
    // A non-null table means it is writable, so a read-only table window leaves both row commands
    // disabled.
    const bool tableWindow = table && qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr);
    enable(ids::PasteAttributes, table != nullptr);
    enable(ids::InsertRow, tableWindow);
    enable(ids::RemoveRow, tableWindow);
    const bool modified = !modifiedTables().isEmpty();
    enable(ids::SaveTables, modified);
    enable(ids::RestoreTables, modified);
}

// Switches edit mode on for the chosen layer or off for the current one. With layers A and B and A
// editable, choosing B moves the mode to B, while choosing A, or choosing nothing, ends it.
void EditCommands::toggleEdit()
{
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                           : nullptr;
    render::Map *map = view ? view->map() : nullptr;
    if (!map)
        return;
    render::Layer *layer = gui::LayerControlWidget::chosenLayer(view);
    if (!layer) {
        // A map of one table needs no choice.
        QList<render::Layer *> tables;
        for (render::Layer *each : map->layers())
            if (qobject_cast<render::TableLayer *>(each))
                tables.append(each);
        // With two or more table layers the choice would be arbitrary, so layer stays null and the
        // user is asked to pick one, unless a mode is on that can be ended.
        if (tables.size() == 1)
            layer = tables.first();
    }
    // Both cases mean "switch off" if a layer is editable. The warning is left for the case where
    // nothing is chosen and nothing is being edited.
    if (!layer || layer == map->editableLayer()) {
        if (map->editableLayer())
            map->setEditableLayer(nullptr);
        else
            gui::messageDlg(gui::WarningMsg(tr("Изменяемый слой"), tr("Выберите слой в окне управления слоями")),
                            m_window);
        // Nothing about the map may have changed on this path, so no signal would come; the
        // explicit call takes back the check mark that the click has set.
        updateActions();
        return;
    }
    // The test comes before the map is touched, so a refused layer leaves the previously editable
    // one in place.
    if (!gui::editableTableOf(layer)) {
        gui::messageDlg(gui::WarningMsg(tr("Изменяемый слой"),
                                        tr("Слой %1 нельзя изменять: его таблица открыта только для чтения")
                                            .arg(layer->name())),
                        m_window);
        updateActions();
        return;
    }
    map->setEditableLayer(layer);
    updateActions();
}

void EditCommands::undo()
{
    // A report has its own history and is asked first. Its commandsChanged signal, connected in
    // followActiveMap, refreshes the actions, which is why this path returns without doing so.
    if (auto *report = qobject_cast<gui::ReportView *>(m_widgets ? m_widgets->activeWidget() : nullptr)) {
        report->undo();
        return;
    }
    // A table with an empty history does not end the search; the layers that keep their own
    // objects get their turn below.
    if (const auto table = activeTable(); table && table->canUndo()) {
        shown(m_window, [&] { table->undo(); });
        return;
    }
    // The first layer in map order that has a change takes the command, and the loop stops there,
    // so one call touches one layer. With indexes 0, 2 and 5 the second layer is rolled back and
    // the third keeps its changes.
    for (render::Layer *layer : objectLayers()) {
        gui::RasterAsVectorExtension *objects = gui::RasterAsVectorExtension::serving(layer);
        if (const quint64 changes = objects->currentChangeIndex(layer)) {
            objects->rollBack(layer, changes);
            break;
        }
    }
    // The object layers have no history signal connected here, so the state must be refreshed by
    // hand.
    updateActions();
}

void EditCommands::redo()
{
    if (auto *report = qobject_cast<gui::ReportView *>(m_widgets ? m_widgets->activeWidget() : nullptr)) {
        report->redo();
        return;
    }
    if (const auto table = activeTable(); table && table->canRedo()) {
        shown(m_window, [&] { table->redo(); });
        return;
    }
    // Takes the first layer that can go forward, in the same map order as undo. With several
    // layers this need not be the one undone last.
    for (render::Layer *layer : objectLayers()) {
        gui::RasterAsVectorExtension *objects = gui::RasterAsVectorExtension::serving(layer);
        if (objects->canRollForward(layer)) {
            objects->rollForward(layer);
            break;
        }
    }
    updateActions();
}

// Tries the targets from the most specific to the least: a picked node, then the chosen rows of
// the active table, then objects selected inside layers that keep their own. It stops at the first
// that applies, so a picked node shields its object from deletion.
void EditCommands::deleteSelected()
{
    const auto table = activeTable();
    if (!table) {
        deleteSelectedObjects();
        return;
    }
    // A node picked on the map goes, not its object.
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget()) : nullptr;
    // Each step of this chain yields null when the one before did, so a table window simply falls
    // through to the chosen rows.
    auto *editors = view ? view->findChild<gui::MapSelectionEditors *>() : nullptr;
    if (auto *nodes = editors ? qobject_cast<gui::NodeEditor *>(editors->activeEditor()) : nullptr;
        nodes && nodes->hasPickedNode()) {
        nodes->removePickedNode();
        return;
    }
    const QList<dp::FeatureId> ids = chosenIds(*table);
    // An editable layer without a selection does not end the command: the user may have selected
    // objects in a layer that keeps its own.
    if (ids.isEmpty()) {
        deleteSelectedObjects();
        return;
    }
    shown(m_window, [&] {
        // The selection is cleared after the deletion and inside the same lambda. If the deletion
        // throws, the rows are still there and stay selected; if it succeeds, no ids of deleted
        // rows remain in the selection.
        table->deleteFeatures(ids);
        if (m_selection)
            m_selection->clear(table.get());
    });
}

// Callers depend on two properties of this list: serving() is non-null for each layer in it, and
// the order is that of the map, which decides whose turn comes first in undo, redo and paste.
QList<render::Layer *> EditCommands::objectLayers() const
{
    QList<render::Layer *> layers;
    if (render::Map *map = activeMap())
        for (render::Layer *layer : map->layers())
            if (gui::RasterAsVectorExtension::serving(layer))
                layers.append(layer);
    return layers;
}

void EditCommands::deleteSelectedObjects()
{
    for (render::Layer *layer : objectLayers())
        gui::RasterAsVectorExtension::serving(layer)->deleteSelection(layer);
    updateActions();
}

// Opens the properties of a single object even if many are selected: the first id of the first
// layer whose selection can be read. If the editable layer A has no selection and B has three
// objects, the dialog shows B's first one, not editable. When no table layer yields an object,
// layers with objects of their own are tried.
void EditCommands::showProperties()
{
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                           : nullptr;
    render::Map *map = view ? view->map() : nullptr;
    if (!map || !m_selection)
        return;
    // The editable layer's selection first: that is where a change goes.
    QList<render::TableLayer *> layers;
    if (auto *editable = qobject_cast<render::TableLayer *>(map->editableLayer()))
        layers.append(editable);
    // The contains test keeps the editable layer from being listed twice, once in front and once
    // at its place in the map.
    for (render::Layer *each : map->layers())
        if (auto *layer = qobject_cast<render::TableLayer *>(each); layer && !layers.contains(layer))
            layers.append(layer);
    for (render::TableLayer *layer : qAsConst(layers)) {
        const std::shared_ptr<dp::Table> &table = layer->table();
        const QList<dp::FeatureId> ids = table ? m_selection->selection(table.get()) : QList<dp::FeatureId>();
        if (ids.isEmpty())
            continue;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectById({ids.first()}, table->tableSchema().names()));
        const dp::FeaturePtr feature = cursor->moveNext() ? cursor->item() : nullptr;
        // A selected id may no longer have a record; the search then goes on with the next layer
        // instead of ending.
        if (!feature)
            continue;
        auto item = std::make_shared<gui::FeatureItem>(table, *feature, layer->geometryAttributeName());
        // Both conditions count: the layer must be the one in edit mode and its table must accept
        // changes.
        const bool editable = layer == map->editableLayer() && gui::editableTableOf(layer);
        gui::ItemPropertiesDialog dialog(item, view->mapProperties(), view->distanceUnit(), editable, m_window);
        // Cancelling ends the whole command. Going on would open a second dialog for an object in
        // another layer.
        if (gui::execDialog(dialog) != QDialog::Accepted)
            return;
        const gui::ItemPropertiesDialog::Result result = dialog.result();
        shown(m_window, [&] { item->change(result.geometry, result.style); });
        return;
    }
    showLayerObjectProperties(*view);
}

// Looks at visible layers alone, unlike showProperties, and shows the first selected object that
// has a geometry.
void EditCommands::showLayerObjectProperties(gui::MapView &view)
{
    for (render::Layer *layer : view.map()->rootGroup()->visibleLayers()) {
        gui::RasterAsVectorExtension *objects = gui::RasterAsVectorExtension::serving(layer);
        if (!objects || objects->selectionCount(layer) == 0)
            continue;
        const dp::CursorPtr cursor = objects->selectionAsCursor(layer);
        const dp::FeaturePtr feature = cursor && cursor->moveNext() ? cursor->item() : nullptr;
        if (!feature)
            continue;
        const dp::TableSchema &schema = feature->schema();
        geometry::GeometryPtr shape;
        // The loop ends at the first geometry attribute that really holds a geometry. A null value
        // or one of another type leaves shape empty, and the next geometry attribute is tried.
        for (int i = 0; i < schema.count() && !shape; ++i)
            if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
                shape = std::dynamic_pointer_cast<geometry::Geometry>(
                    feature->getAttribute(i).value<serialization::SerializablePtr>());
        if (!shape)
            continue;
        // The layer's own objects change through their layer, never here.
        gui::ItemPropertiesDialog dialog(std::make_shared<gui::MapFeatureItem>(feature, shape, layer),
                                         view.mapProperties(), view.distanceUnit(), false, m_window);
        gui::execDialog(dialog);
        return;
    }
}

// Returns false when the user cancels the choice, so a caller can tell that saving was called off.
// With one modified table no choice is offered.
bool EditCommands::saveTables()
{
    QList<std::shared_ptr<dp::TransactionalTable>> tables = modifiedTables();
    if (tables.size() > 1) {
        // Several: the user ticks those to save, all of them at first.
        gui::ChoiceOneDialog dialog(tr("Сохранить таблицы"), tr("Выберите таблицы для сохранения"), m_window);
        dialog.setSelectionMode(QAbstractItemView::MultiSelection);
        QStringList names;
        for (const auto &table : tables)
            names << table->name();
        dialog.addItems(names);
        for (int row = 0; row < tables.size(); ++row)
            dialog.selectCurrentIndex(row);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        QList<std::shared_ptr<dp::TransactionalTable>> chosen;
        // Rows were added in the order of tables, so a row number is an index into that list. The
        // range test drops anything the dialog might return outside it.
        for (int row : dialog.resultRows())
            if (row >= 0 && row < tables.size())
                chosen.append(tables[row]);
        tables = chosen;
    }
    const bool saved = gui::ModifiedTablesDialog::saveTables(tables, m_window);
    updateActions();
    return saved;
}

void EditCommands::restoreTables()
{
    // The list is taken once, before the question, so exactly the tables named to the user are the
    // ones discarded, even if another is modified meanwhile.
    const auto tables = modifiedTables();
    if (tables.isEmpty())
        return;
    QStringList names;
    for (const auto &table : tables)
        names << table->name();
    if (gui::messageDlg(gui::QuestionMsg(tr("Отмена изменений"),
                                         tr("Отменить все несохранённые изменения в таблицах?\n%1")
                                             .arg(names.join(QLatin1Char('\n')))),
                        m_window)
        != QMessageBox::Yes)
        return;
    for (const auto &table : tables)
        table->discardChanges();
    updateActions();
}

namespace {

// For features that come without a layer to name their geometry attribute. The first geometry
// attribute wins, and an empty string means the schema has none.
QString geometryAttributeOf(const dp::TableSchema &schema)
{
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            return schema.attribute(i).name();
    return QString();
}

void appendObjects(QList<ClipboardObject> &objects, const dp::Table &table, const QList<dp::FeatureId> &ids,
                   const QString &geometryAttribute)
{
    // Without ids there is nothing to read, so the query is spared. This is the usual case for
    // layers in which nothing is selected.
    if (ids.isEmpty())
        return;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectById(ids, table.tableSchema().names()));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            objects.append(ObjectClipboard::fromFeature(*feature, geometryAttribute));
}

} // namespace

// Collects what copy and cut put on the clipboard. With editableOnly, a table window yields
// nothing and a map is reduced to its editable layer. Hidden layers are passed over in either
// mode, even if their objects are still selected.
QList<ClipboardObject> EditCommands::selectedObjects(bool editableOnly) const
{
    QList<ClipboardObject> objects;
    QWidget *active = m_widgets ? m_widgets->activeWidget() : nullptr;
    if (auto *window = qobject_cast<gui::TableWindow *>(active)) {
        if (editableOnly || !window->table())
            return objects;
        appendObjects(objects, *window->table(), selectedRowIds(*window), geometryAttributeOf(window->table()->tableSchema()));
        return objects;
    }
    render::Map *map = activeMap();
    if (!map || !m_selection)
        return objects;
    for (render::Layer *each : map->rootGroup()->visibleLayers()) {
        auto *layer = qobject_cast<render::TableLayer *>(each);
        if (!layer || !layer->table() || (editableOnly && each != map->editableLayer()))
            continue;
        appendObjects(objects, *layer->table(), m_selection->selection(layer->table().get()),
                      layer->geometryAttributeName());
    }
    // Objects selected inside layers that keep their own (a kit map's); such a layer is never the editable one.
    if (!editableOnly)
        for (render::Layer *each : map->rootGroup()->visibleLayers()) {
            gui::RasterAsVectorExtension *extension = gui::RasterAsVectorExtension::serving(each);
            const dp::CursorPtr cursor =
                extension && extension->selectionCount(each) > 0 ? extension->selectionAsCursor(each) : nullptr;
            while (cursor && cursor->moveNext())
                if (const dp::FeaturePtr feature = cursor->item())
                    objects.append(ObjectClipboard::fromFeature(*feature, geometryAttributeOf(feature->schema())));
        }
    return objects;
}

void EditCommands::copy()
{
    const QList<ClipboardObject> objects = selectedObjects(false);
    // An empty selection leaves the clipboard as it was instead of emptying it.
    if (!objects.isEmpty())
        QApplication::clipboard()->setMimeData(ObjectClipboard::toMime(objects));
}

void EditCommands::cut()
{
    render::Map *map = activeMap();
    const auto table = gui::editableTableOf(map);
    if (!table || !m_selection)
        return;
    const QList<dp::FeatureId> ids = m_selection->selection(table.get());
    const QList<ClipboardObject> objects = selectedObjects(true);
    // Both lists are needed. If the editable layer is hidden, its table can still have selected
    // ids while selectedObjects gives nothing; deleting then would lose rows that never reached
    // the clipboard.
    if (ids.isEmpty() || objects.isEmpty())
        return;
    // The clipboard is filled before the deletion. If the deletion fails, the rows are still in
    // the table and the copy does no harm.
    QApplication::clipboard()->setMimeData(ObjectClipboard::toMime(objects));
    shown(m_window, [&] {
        table->deleteFeatures(ids);
        m_selection->clear(table.get());
    });
}

void EditCommands::paste()
{
    render::Map *map = activeMap();
    const auto table = gui::editableTableOf(map);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    if (!table) {
        pasteIntoObjects(*data);
        return;
    }
    // The table's coordinate system is passed along for reading the clipboard data.
    const QList<ClipboardObject> objects = ObjectClipboard::fromMime(*data, table->coordSystem());
    if (objects.isEmpty()) {
        gui::messageDlg(gui::WarningMsg(tr("Вставка"), tr("В буфере обмена нет объектов")), m_window);
        return;
    }
    QStringList lacking;
    const auto *styles = serviceLocator.get<render::StyleService>();
    shown(m_window, [&] {
        // The step groups all insertions, so pasting ten objects is undone by one command. Each
        // beginStep needs its endStep on the failing path too, which is why the exception is
        // caught and thrown on to shown.
        table->beginStep();
        try {
            for (const ClipboardObject &object : objects)
                gui::EditableLayerInsert::insertSafely(map, object.geometry, object.style, styles, object.attributes,
                                                       &lacking);
        } catch (...) {
            // What went in before the failure stays one step the user can undo.
            table->endStep();
            throw;
        }
        table->endStep();
    });
    // Reached after a failed paste as well, since shown does not pass the exception on. The field
    // names found missing up to then are still reported.
    if (!lacking.isEmpty())
        gui::messageDlg(gui::WarningMsg(tr("Вставка"), tr("В слое %1 нет полей: %2")
                                                               .arg(map->editableLayer()->name(),
                                                                    lacking.join(QStringLiteral(", ")))),
                        m_window);
}

void EditCommands::pasteIntoObjects(const QMimeData &data)
{
    auto *view = m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                           : nullptr;
    const QList<render::Layer *> layers = objectLayers();
    if (!view || layers.isEmpty())
        return;
    // The layer chosen in the layer control, else the map's first that takes objects.
    render::Layer *target = gui::LayerControlWidget::chosenLayer(view);
    // The chosen layer may be null or one that does not take objects. Neither is in the list, so
    // this single test covers both.
    if (!layers.contains(target))
        target = layers.first();
    gui::RasterAsVectorExtension *extension = gui::RasterAsVectorExtension::serving(target);
    const QList<ClipboardObject> objects = ObjectClipboard::fromMime(data, target->coordSystem());
    if (objects.isEmpty()) {
        gui::messageDlg(gui::WarningMsg(tr("Вставка"), tr("В буфере обмена нет объектов")), m_window);
        return;
    }
    // One schema for all: the geometries in the first one's system, then
    // every field the objects were copied with, as text.
    const cs::CoordSystemPtr system = objects.first().geometry ? objects.first().geometry->coordSystem() : nullptr;
    const QString geometryName = QStringLiteral("geometry");
    dp::AttributeList attributes{dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(geometryName, system))};
    QStringList fields;
    // Builds the union of the field names in order of first appearance. A field called "geometry"
    // in any letter case is left out, because that name is taken by attribute 0.
    for (const ClipboardObject &object : objects)
        for (auto value = object.attributes.cbegin(); value != object.attributes.cend(); ++value)
            if (!fields.contains(value.key()) && value.key().compare(geometryName, Qt::CaseInsensitive) != 0) {
                fields.append(value.key());
                attributes.append(dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(value.key(), QMetaType::QString)));
            }
    const dp::TableSchema schema(attributes);
    QVector<dp::FeaturePtr> features;
    for (const ClipboardObject &object : objects) {
        if (!object.geometry)
            continue;
        geometry::GeometryPtr g = object.geometry;
        // Only a geometry with a known, different system is transformed. If the first object has
        // no geometry or no system, system is null and all geometries stay as they are.
        if (system && g->coordSystem() && !g->coordSystem()->isEqual(*system))
            g = geometry::GeometryPtr(g->transformed(system));
        // A transformation without a result drops this object while the others are still pasted.
        if (!g)
            continue;
        QVector<QVariant> values(attributes.size());
        values[0] = QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(g));
        // Field i of fields is attribute i + 1, since the geometry takes place 0. With fields NAME
        // and LENGTH, LENGTH is found at 1 and stored in values[2]. Null values and the skipped
        // "geometry" field, which indexOf reports as -1, leave their places empty.
        for (auto value = object.attributes.cbegin(); value != object.attributes.cend(); ++value)
            if (const int at = fields.indexOf(value.key()); at >= 0 && !value.value().isNull())
                values[1 + at] = value.value().toString();
        // The id is counted from the features already accepted, not from the objects, so it has no
        // gaps: of three objects, the second without a geometry, the others get ids 1 and 2.
        features.append(std::make_shared<dp::Feature>(schema, QVariant(features.size() + 1), values));
    }
    try {
        const QVariant where = extension->getLayerParamInRaster(target, features, m_window);
        // An invalid answer means there is no place to insert at, and nothing is changed.
        if (where.isValid())
            extension->insertFeatureList(features, target, where);
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(tr("Вставка"), QString::fromUtf8(error.what())), m_window);
    }
    updateActions();
}

// Takes the first clipboard object as the pattern and writes its values to all chosen rows. Fields
// the table lacks are skipped without a message, unlike in paste. A null value is written as well
// and replaces what the row had.
void EditCommands::pasteAttributes()
{
    const auto table = activeTable();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!table || !data)
        return;
    const QList<ClipboardObject> objects = ObjectClipboard::fromMime(*data, table->coordSystem());
    if (objects.isEmpty() || objects.first().attributes.isEmpty()) {
        gui::messageDlg(gui::WarningMsg(tr("Вставка атрибутов"), tr("В буфере обмена нет объектов с атрибутами")),
                        m_window);
        return;
    }
    const QList<dp::FeatureId> ids = chosenIds(*table);
    if (ids.isEmpty())
        return;
    const QVariantMap &values = objects.first().attributes;
    const dp::TableSchema schema = table->tableSchema();
    // All rows are read and changed as copies first and written afterwards, so the cursor is
    // exhausted before the table is modified.
    QList<dp::FeaturePtr> changed;
    const dp::CursorPtr cursor = table->select(dp::QuerySelectById(ids, schema.names()));
    while (cursor->moveNext()) {
        auto feature = std::make_shared<dp::Feature>(*cursor->item());
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            if (const int at = schema.tryIndexOf(value.key()); at >= 0)
                feature->setAttribute(at, value.value());
        changed.append(feature);
    }
    shown(m_window, [&] {
        // One step for all rows. If a row fails, the step is still closed, and the rows written
        // before it can be undone together.
        table->beginStep();
        try {
            for (const dp::FeaturePtr &feature : qAsConst(changed))
                table->modifyFeature(feature);
        } catch (...) {
            table->endStep();
            throw;
        }
        table->endStep();
    });
}

// Works for a table window alone; with a map active, activeTable may give a table but window is
// null. The new row gets a transient id and no attribute values.
void EditCommands::insertRow()
{
    auto *window = qobject_cast<gui::TableWindow *>(m_widgets ? m_widgets->activeWidget() : nullptr);
    const auto table = activeTable();
    if (!window || !table)
        return;
    shown(m_window, [&] {
        table->insertFeature(std::make_shared<dp::Feature>(table->tableSchema(), dp::makeTransientFeatureId()));
    });
}

} // namespace norvia
