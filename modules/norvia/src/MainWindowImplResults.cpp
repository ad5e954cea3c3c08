// Results tables, export of data objects and closing.

#include <norvia/app/MainWindowImpl.h>

#include <norvia/app/MainDataObjectExporter.h>
#include <norvia/app/SelectionSpy.h>

#include <norvia/Gui.h>
#include <norvia/gui/ChoiceDialogs.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/SearchDialog.h>
#include <norvia/gui/SqlQueryDialog.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/CosmeticTable.h>
#include <norvia/render/Map.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStandardItemModel>

#include <limits>

using namespace norvia;

namespace {

// The ids of the features the cursor delivers, as one selection; the
// cursor's first feature is already current when `first` is set.
QList<dp::FeatureId> collectIds(dp::Cursor &cursor, const dp::FeaturePtr &first)
{
    // With the cursor standing on 7 and 8 and 9 still to come, the result is 7, 8, 9. The loop
    // moves before it reads, so 7 would be lost if it weren't passed in. Missing features are
    // skipped.
    QList<dp::FeatureId> ids;
    if (first)
        ids.append(first->id());
    while (cursor.moveNext())
        if (const dp::FeaturePtr feature = cursor.item())
            ids.append(feature->id());
    return ids;
}

// The cosmetic objects as a table to export. A non-Earth system gets the
// layer's bounds so that the file's coordinate range fits them; they go on a
// copy, since the layer's system is the live map's.
dp::DataObjectPtr cosmeticTableForExport(const render::CosmeticLayer &layer)
{
    cs::CoordSystemPtr system = layer.coordSystem();
    const QRectF bounds = layer.boundingRect();
    // Bounds without area can't serve as a coordinate range: a single point has width 0 and height
    // 0, a horizontal line height 0. The layer's own system is then used unchanged.
    if (system && system->isNonEarth() && bounds.width() > 0 && bounds.height() > 0) {
        system = system->clone();
        system->setRectCoordSystem(bounds);
    }
    return std::make_shared<dp::CosmeticTable>(layer, system);
}

} // namespace

// ---- results tables

void MainWindowImpl::showResultsTable(const std::shared_ptr<dp::Table> &table, gui::SelectionFlags flags)
{
    // Selects the rows of a result in its table and shows them as the flags ask. No flags means a
    // default: a new map window for a spatial table, a table window for another one.
    if (!table)
        return;
    dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
    // The emptiness test reads the first feature; it is kept, not skipped.
    const bool empty = !cursor || !cursor->moveNext();
    const QPointer<gui::MapView> active = widgetManager()->activeWidget<gui::MapView>();
    QPointer<SelectionSpy> spy;
    if (!empty) {
        // The spy has to exist before the selection is set, or it would miss the very change it
        // waits for. Without an active map or without rows there is none, and no zoom later.
        if (active)
            spy = new SelectionSpy(active);
        const QList<dp::FeatureId> ids = collectIds(*cursor, cursor->item());
        m_gui.selectionManager()->setSelection(table.get(), ids);
    }
    // The cursor is released before layers and windows begin to read the same table.
    cursor.reset();

    if (table->isSpatial()) {
        if (flags & gui::AddLayer) {
            // The layer goes into the active map or, without one, into a new window. It is
            // released only once it has been accepted; a refused one is deleted here.
            if (std::unique_ptr<render::Layer> layer = layerFor(table))
                if (active ? layerAddInCurrentWindow(layer.get()) : layerAddInNewWindow(layer.get()))
                    layer.release();
        }
        if ((flags & gui::ZoomToSelection) && spy) {
            dp::SelectionManager *selection = m_gui.selectionManager();
            // If the map has already taken up the selection, the zoom happens now; otherwise it
            // waits for the spy's callback.
            if (spy->hasChanged()) {
                gui::moveAndCloserViewportToSelection(active, *selection, {table});
            } else {
                // The callback may run after the table or the map has been closed. A weak pointer
                // doesn't keep the table alive, and both are checked before the zoom.
                const std::weak_ptr<dp::Table> weak = table;
                spy->setCallback([active, selection, weak] {
                    if (const auto shown = weak.lock(); shown && active)
                        gui::moveAndCloserViewportToSelection(active, *selection, {shown});
                });
                // Clearing the pointer keeps the cleanup below from cancelling the callback.
                spy = nullptr; // it goes by itself once it ran
            }
        }
        if (!flags) {
            if (std::unique_ptr<render::Layer> layer = layerFor(table))
                if (layerAddInNewWindow(layer.get()))
                    layer.release();
        }
    } else if (!flags) {
        // Sets the flag that the last step of this method tests.
        flags = gui::ShowTableWindow;
    }
    // Reached only when no zoom is pending: the spy is silenced first and then deleted on a later
    // event turn.
    if (spy) {
        spy->setCallback(nullptr);
        spy->deleteLater();
    }
    if (flags & gui::ShowTableWindow)
        showTableData(table);
}

void MainWindowImpl::showSearchDialog()
{
    gui::SearchDialog dialog(parentWidget());
    dialog.setCatalog(&m_catalog);
    // Without a table to search the dialog isn't shown.
    if (dialog.tables().isEmpty())
        return;
    if (dialog.run() == QDialog::Accepted && dialog.resultTable())
        showResultsTable(dialog.resultTable(), dialog.selectionFlags());
}

// Returns the selection of the table changed last, or else the first non-empty one whose table is
// in the catalog; an empty Selection if there is none.
dp::Selection MainWindowImpl::lastSelection() const
{
    const dp::SelectionManager *manager = m_gui.selectionManager();
    QList<const dp::Table *> candidates = manager->tables();
    // With tables {A, B} and B changed last, the order becomes {B, A, B}. The second B costs one
    // more test and changes nothing. A remembered table that the manager no longer lists is
    // ignored.
    if (candidates.contains(m_lastSelected))
        candidates.prepend(m_lastSelected);
    for (const dp::Table *table : candidates) {
        const dp::DataObjectRefPtr ref = m_catalog.findDataObjectRef(table);
        const QList<dp::FeatureId> ids = manager->selection(table);
        if (ref && !ids.isEmpty())
            return dp::Selection(ref->dataObject(), ids);
    }
    return {};
}

void MainWindowImpl::showSqlQueryDialog()
{
    sql::QueryService *service = sql::QueryService::of(&m_gui);
    if (!service) {
        gui::messageDlg(gui::WarningMsg(tr("SQL-запрос"), tr("SQL недоступен: ядро запросов не запущено")), parentWidget());
        return;
    }
    // Set before each run, also when empty, so that a query doesn't work on the selection of an
    // earlier one.
    service->setSelection(lastSelection());
    gui::SqlQueryDialog dialog(service, &m_catalog, m_gui.settings(), parentWidget());
    if (dialog.run() != QDialog::Accepted || !dialog.resultTable())
        return;
    // showResultsTable doesn't add to the catalog, so it is done here. lastSelection also finds a
    // table only through its catalog entry.
    m_catalog.add(dialog.resultTable());
    showResultsTable(dialog.resultTable(), dialog.selectionFlags());
}

// ---- export

gui::ExportFileAction *MainWindowImpl::makeExportFileAction()
{
    auto *action = new gui::ExportFileAction(&m_gui, &m_catalog, this);
    action->setObjectName(QStringLiteral("ExportFile"));
    connect(action, &QAction::triggered, this, [this, action] {
        // The empty list offers no candidate, so the choice is made among the cosmetic layers and
        // the tables of the catalog.
        if (const dp::DataObjectPtr object = getDataObjectForExport({}))
            execExportDataObject(action, object);
    });
    auto exporter = std::make_unique<MainDataObjectExporter>(this, action);
    // The arbiter gets the new exporter before the assignment below destroys a previous one, so
    // its plain pointer doesn't dangle in between.
    m_closeArbiter.setExporter(exporter.get());
    m_exporter = std::move(exporter);
    return action;
}

QList<QFileInfo> MainWindowImpl::execExportDataObjectWithoutOpen(gui::ExportFileAction *action,
                                                                 const dp::DataObjectPtr &object)
{
    if (!action)
        return {};
    // Passed on before each run, so that the action works with the current providers.
    action->setDataProviders(m_gui.dataProviders());
    return action->exec(object);
}

// True means that at least one file was written, whether or not it was then opened.
bool MainWindowImpl::execExportDataObject(gui::ExportFileAction *action, const dp::DataObjectPtr &object)
{
    // Only what was written is offered.
    QList<QFileInfo> files;
    for (QFileInfo file : execExportDataObjectWithoutOpen(action, object)) {
        // QFileInfo caches what it has read, and an entry made before the export could still say
        // that the file is missing.
        file.refresh();
        if (file.exists())
            files.append(file);
    }
    if (files.isEmpty())
        return false;
    QStringList paths;
    for (const QFileInfo &file : files)
        paths.append(file.absoluteFilePath());
    gui::QuestionMsg question(tr("Экспорт"), files.size() == 1 ? tr("Открыть полученный файл '%1'?").arg(paths.first())
                                                              : tr("Открыть полученные файлы?"));
    if (files.size() > 1)
        question.setDetailedText(paths.join(QLatin1Char('\n')));
    if (gui::messageDlg(question, parentWidget()) == QMessageBox::Yes) {
        {
            // The guard ends with this block, so the mode is already reset when the other files
            // are opened.
            const auto resetMode = qScopeGuard([this] { resetOpenModeType(); });
            openFile(paths.first(), m_openMode);
        }
        // Of three files the first follows the current mode, and the second and third go to the
        // active window without a question of their own.
        for (int i = 1; i < paths.size(); ++i)
            openFile(paths[i], gui::ActiveWindow);
    } else {
        // Several files leave just the first one in the recent list.
        addRecentFile(paths.first());
    }
    return true;
}

// The first table among the candidates wins without a question. Otherwise the user chooses among
// non-empty cosmetic layers, offered as temporary tables, and the tables of the catalog.
dp::DataObjectPtr MainWindowImpl::getDataObjectForExport(const QList<dp::DataObjectPtr> &candidates)
{
    const auto exportable = [](const dp::DataObjectPtr &object) {
        return std::dynamic_pointer_cast<dp::Table>(object) != nullptr;
    };
    for (const dp::DataObjectPtr &candidate : candidates)
        if (candidate && exportable(candidate))
            return candidate;
    QList<DataObjectDescriptor> descriptors;
    for (QWidget *widget : widgetManager()->allWidgets()) {
        auto *view = qobject_cast<gui::MapView *>(widget);
        if (!view || !view->map())
            continue;
        const QWidget *window = m_windowSystem.windowOf(view);
        // The title tells apart the cosmetic layers of different maps, which may bear the same
        // name.
        const QString title = window ? window->windowTitle() : view->windowTitle();
        for (render::Layer *layer : view->map()->layers())
            if (auto *cosmetic = qobject_cast<render::CosmeticLayer *>(layer); cosmetic && !cosmetic->features().isEmpty())
                descriptors.append({cosmeticTableForExport(*cosmetic), tr("%1 (%2)").arg(cosmetic->name(), title)});
    }
    for (const auto &ref : sortedRefs(m_catalog.allDataObjectRefs()))
        if (exportable(ref->dataObject()))
            descriptors.append({ref->dataObject(), ref->name()});
    if (descriptors.isEmpty())
        return nullptr;
    return chooseDataObjectFromList(descriptors);
}

dp::DataObjectPtr MainWindowImpl::chooseDataObjectFromList(const QList<DataObjectDescriptor> &descriptors)
{
    // The model counts its rows in int, so a longer list is rejected before the conversion.
    if (qint64(descriptors.size()) > qint64(std::numeric_limits<qint32>::max()))
        throw std::invalid_argument("objects");
    if (descriptors.isEmpty())
        return nullptr;
    // A single entry is taken without a dialog.
    if (descriptors.size() == 1)
        return descriptors.first().object;
    // Declared before the dialog, so it is destroyed after it; the dialog uses it by pointer. The
    // model owns the items put into it.
    QStandardItemModel model(descriptors.size(), 1);
    model.setHorizontalHeaderLabels({tr("Имя источника")});
    for (int row = 0; row < descriptors.size(); ++row)
        model.setItem(row, 0, new QStandardItem(descriptors[row].name));
    gui::DataGridDisplayDialog dialog(parentWidget());
    dialog.setWindowTitle(tr("Выберите таблицу"));
    dialog.setModel(&model);
    const int row = dialog.execSelect(0);
    // A row outside the list counts as no choice.
    return row >= 0 && row < descriptors.size() ? descriptors[row].object : nullptr;
}

// ---- closing

bool MainWindowImpl::closeAll()
{
    // Reports are closed first, because the other windows may be needed by one that refuses. Those
    // windows stay open, and the result is then false with the data untouched.
    QList<QPointer<gui::ReportView>> refusing;
    for (QWidget *window : m_windowSystem.subWindows()) {
        auto *report = qobject_cast<gui::ReportView *>(m_windowSystem.getContent(window));
        if (report && !window->close())
            refusing.append(report);
    }
    int legends = 0;
    for (const QPointer<QWidget> window : m_windowSystem.subWindows()) {
        QWidget *content = m_windowSystem.getContent(window);
        if (qobject_cast<gui::LegendView *>(content)) {
            // Legends are counted but not closed here, so those that remain don't count as a
            // refusal below.
            ++legends;
            continue;
        }
        if (qobject_cast<gui::ReportView *>(content))
            continue;
        const bool needed = std::any_of(refusing.begin(), refusing.end(), [&window](const QPointer<gui::ReportView> &report) {
            return report && report->isDepends(window);
        });
        if (!needed && window)
            window->close();
    }
    // Closed windows go on the next event turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With one legend counted, two windows left mean that something stayed open, while one or none
    // lets the closing go on. Without the flush above, closed windows still awaiting deletion
    // could be counted as well.
    if (m_windowSystem.subWindows().size() > legends)
        return false;
    // The data goes last, after the windows that show it. Unsaved edits can still stop it, and
    // then the windows are already closed.
    return closeAllDataObjects();
}

void MainWindowImpl::closeDataObject()
{
    // The references are filtered before the names are listed, so that a row of the dialog is also
    // the index of its reference.
    DataObjectRefs refs;
    for (const auto &ref : sortedRefs(m_catalog.allDataObjectRefs()))
        if (ref->dataObject())
            refs.append(ref);
    if (refs.isEmpty())
        return;
    gui::ChoiceOneDialog dialog(tr("Выберите таблицы"), QString(), parentWidget());
    QStringList names;
    for (const auto &ref : refs)
        names.append(ref->name());
    dialog.addItems(names);
    if (dialog.exec() != QDialog::Accepted)
        return;
    DataObjectRefs chosen;
    for (int row : dialog.resultRows())
        if (row >= 0 && row < refs.size())
            chosen.append(refs[row]);
    // An accepted dialog without a valid row makes no request. The rest is left to the arbiter, as
    // in closeDatabaseSource.
    if (!chosen.isEmpty())
        m_closeArbiter.onCloseRequest(chosen);
}
