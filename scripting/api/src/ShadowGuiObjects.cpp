/*
 * Gives Python scripts the selection, document windows, workspaces and main window of a running
 * Gui. The wrappers take their pointers when they are built, and most misuse of a lost object ends
 * in an exception from gone(). Feature ids cross the border as plain ints and are converted on the
 * way in and out. Workspace calls go to the main window's commands if there is one, and otherwise
 * work directly on the Gui's data catalog. Adding a layer is a handover of ownership, settled in
 * addLayer() by whether a map view came back.
 */
#include <norvia/python/gui/ShadowGuiObjects.h>

#include <norvia/Gui.h>
#include <norvia/app/CreateMainWindow.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/NorviaApplication.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/SelectionTools.h>
#include <norvia/gui/SimpleWorkspaceContexts.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/UrlTextBrowser.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/python/core/dp/Feature.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/python/ShadowInnerProtector.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QIcon>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace norvia::python::gui {

namespace {

using norvia::dp::FeatureId;
using Record = core::dp::Feature;

// Marked noreturn so that callers can dereference right after their null check without a further
// branch.
template <class T>
[[noreturn]] void gone()
{
    innerObjectGone<T>();
}

// Used by set(), add() and remove(), so a null object or one that is not a table throws before the
// selection is changed.
std::shared_ptr<dp::Table> tableOf(const std::shared_ptr<dp::DataObject> &object)
{
    auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        throw std::runtime_error("Not a table");
    return table;
}

// Unique ids in the table's order.
QList<FeatureId> sortedIds(const dp::Table &table, QList<FeatureId> ids)
{
    const dp::FeatureIdComparator less = table.featureIdComparator();
    std::sort(ids.begin(), ids.end(), less);
    // std::unique drops only neighbours, so the sort must come first. The comparator offers just
    // "less", so two ids are equal when neither is less than the other: 5, 2, 5 in numeric order
    // becomes 2, 5, 5 and then 2, 5.
    ids.erase(std::unique(ids.begin(), ids.end(),
                          [&](const FeatureId &a, const FeatureId &b) { return !less(a, b) && !less(b, a); }),
              ids.end());
    return ids;
}

// Order and duplicates are kept as given: {3, 3} gives two entries. ids() does the opposite
// conversion with fromFeatureId().
QList<FeatureId> featureIds(const QVector<int> &ids)
{
    QList<FeatureId> result;
    for (int id : ids)
        result.append(Record::toFeatureId(id));
    return result;
}

// Returns the nearest enclosing subwindow. The search starts at the parent, so the widget itself
// is not tested, and a null widget gives null.
QMdiSubWindow *windowAround(QWidget *widget)
{
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto *window = qobject_cast<QMdiSubWindow *>(parent))
            return window;
    return nullptr;
}

} // namespace

// ---- selection

ShadowSelectionManager::ShadowSelectionManager(const ShadowGui &gui)
    : m_gui(gui.instance()), m_manager(gui.instance() ? gui.instance()->selectionManager() : nullptr)
{
}

dp::SelectionManager &ShadowSelectionManager::alive() const
{
    // A wrapper built from an empty ShadowGui is accepted by the constructor; the missing manager
    // shows up here, at the first use.
    if (!m_manager)
        gone<dp::SelectionManager>();
    return *m_manager;
}

// Takes the first table, in the manager's order, that has anything selected. With selections in
// two tables, table(), count() and ids() all describe that first one only. Null means that nothing
// is selected.
const dp::Table *ShadowSelectionManager::selectedTable() const
{
    for (const dp::Table *table : alive().tables())
        if (!alive().selection(table).isEmpty())
            return table;
    return nullptr;
}

// Unlike alive(), this does not throw and may return null, so the caller has to check.
dp::SelectionManager *ShadowSelectionManager::inner() const
{
    return m_manager;
}

std::shared_ptr<dp::DataObject> ShadowSelectionManager::table() const
{
    const dp::Table *selected = selectedTable();
    if (!selected || !m_gui)
        return nullptr;
    // The selection knows the table only by raw pointer; the shared pointer comes from the
    // catalog's reference to it. A table the catalog has no reference for gives null, just like an
    // empty selection.
    const dp::DataObjectRefPtr ref = m_gui->dataCatalog()->findDataObjectRef(selected);
    return ref ? ref->dataObject() : nullptr;
}

int ShadowSelectionManager::count() const
{
    const dp::Table *selected = selectedTable();
    return selected ? alive().selection(selected).size() : 0;
}

QVector<int> ShadowSelectionManager::ids() const
{
    QVector<int> result;
    // Sorting makes the result independent of the order in which features were selected.
    if (const dp::Table *selected = selectedTable())
        for (const FeatureId &id : sortedIds(*selected, alive().selection(selected)))
            result.append(Record::fromFeatureId(id));
    return result;
}

void ShadowSelectionManager::clear()
{
    alive().clearAll();
}

void ShadowSelectionManager::set(const std::shared_ptr<dp::DataObject> &object, const QVector<int> &ids)
{
    alive().replace(tableOf(object), featureIds(ids));
}

void ShadowSelectionManager::add(const std::shared_ptr<dp::DataObject> &object, const QVector<int> &ids)
{
    alive().extend(tableOf(object), featureIds(ids));
}

void ShadowSelectionManager::remove(const std::shared_ptr<dp::DataObject> &object, const QVector<int> &ids)
{
    alive().shrink(tableOf(object), featureIds(ids));
}

// ---- document windows

ShadowWidgetManager::ShadowWidgetManager(const ShadowGui &gui)
{
    // Checked at construction, unlike in ShadowSelectionManager, because both members below are
    // read from the Gui at once.
    if (!gui.instance())
        throw std::runtime_error("Gui is not initialized.");
    m_service = gui.instance()->widgetManagerService();
    m_mapViews = gui.instance()->mapViewManager();
}

norvia::gui::WidgetManagerService *ShadowWidgetManager::service() const
{
    return m_service;
}

std::vector<std::unique_ptr<ShadowView>> ShadowWidgetManager::views() const
{
    std::vector<std::unique_ptr<ShadowView>> result;
    // Widgets that ShadowView::wrap() has no wrapper for are left out, so the list can be shorter
    // than the service's. Without a service it is empty.
    if (m_service)
        for (QWidget *widget : m_service->allWidgets())
            if (auto view = ShadowView::wrap(widget))
                result.push_back(std::move(view));
    return result;
}

std::unique_ptr<ShadowView> ShadowWidgetManager::active() const
{
    return m_service ? ShadowView::wrap(m_service->activeWidget()) : nullptr;
}

// A widget inside an MDI subwindow is activated through its area, and nothing else is told. Any
// other widget goes through the widget service and the map view manager.
void ShadowWidgetManager::activate(QWidget *widget)
{
    if (!widget)
        return;
    if (QMdiSubWindow *window = windowAround(widget)) {
        if (QMdiArea *area = window->mdiArea())
            area->setActiveSubWindow(window);
        return;
    }
    if (m_service)
        m_service->activateWidget(widget);
    // For a widget that is not a map view the cast gives null, and that null is passed on as the
    // current map view.
    if (m_mapViews)
        m_mapViews->setCurrentMapView(qobject_cast<norvia::gui::MapView *>(widget));
}

void ShadowWidgetManager::close(QWidget *widget)
{
    // Closing the window may already delete its content. The QPointer then turns null and the
    // delete below is skipped; a plain pointer would lead to a double delete. A widget outside any
    // subwindow is left alone.
    QPointer<QWidget> watched = widget;
    QMdiSubWindow *window = windowAround(widget);
    // A window that refused (a document the user kept) keeps its content.
    if (window && window->close() && watched)
        delete watched.data();
}

// ---- workspace

ShadowWorkspace::ShadowWorkspace(const ShadowGui &gui) : m_gui(gui.instance()) {}

// Throws if the Gui is gone, so after this call the methods below may dereference m_gui. A null
// result is no error: it selects the route without a main window.
QObject *ShadowWorkspace::mainWindow() const
{
    if (!m_gui)
        gone<Gui>();
    return m_gui->dependencyContainer()->service(QStringLiteral("MainWindowImpl"));
}

namespace {

void invoke(QObject &target, const char *slot, const QString &argument)
{
    // The slot is found by name at run time, so a missing slot or a different parameter list shows
    // only as a false result. From another thread the call is queued, and true then means only
    // that it was posted.
    if (!QMetaObject::invokeMethod(&target, slot, Qt::AutoConnection, Q_ARG(QString, argument)))
        throw std::runtime_error(QStringLiteral("The main window has no command %1").arg(QLatin1String(slot)).toStdString());
}

// Without a main window: the workspace's data objects join the catalog.
void loadAlone(Gui &gui, const QString &name, const norvia::gui::mxp::Workspace &document)
{
    norvia::gui::SimpleWorkspaceLoadContext context(gui, gui.dataCatalog());
    norvia::gui::WorkspaceLoader(name, context).load(document);
    // Problems are collected in the context during the load and read afterwards, so the script
    // gets them all in one exception, one message per line.
    QStringList errors;
    for (const norvia::gui::LoadMessage &message : context.errors())
        errors.append(message.text);
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
}

// The caller owns the returned document and chooses its form: save_file() writes it to a file,
// save_string() turns it into text.
std::unique_ptr<norvia::gui::mxp::Workspace> saveAlone(Gui &gui, const QString &name)
{
    norvia::gui::SimpleWorkspaceSaveContext context(gui, gui.dataCatalog());
    return norvia::gui::WorkspaceSaver(name, context).save();
}

} // namespace

void ShadowWorkspace::load_file(const QString &fileName)
{
    if (QObject *window = mainWindow())
        return invoke(*window, "openWorkspace", fileName);
    // Checked only on this route; with a main window the name is passed on as it is. A bad
    // argument gives a logic_error, a failed load a runtime_error.
    if (!QFileInfo::exists(fileName))
        throw std::logic_error(QStringLiteral("File '%1' doesn't exist.").arg(fileName).toStdString());
    norvia::gui::mxp::Workspace document;
    document.loadFile(fileName);
    loadAlone(*m_gui, fileName, document);
}

void ShadowWorkspace::load_string(const QString &data)
{
    if (QObject *window = mainWindow())
        return invoke(*window, "openWorkspaceFromString", data);
    if (data.isEmpty())
        throw std::logic_error("Input string is empty.");
    norvia::gui::mxp::Workspace document;
    document.loadFromString(data);
    // Text has no file behind it, so the loader gets an empty name.
    loadAlone(*m_gui, QString(), document);
}

void ShadowWorkspace::save_file(const QString &fileName)
{
    if (QObject *window = mainWindow())
        return invoke(*window, "saveWorkspace", fileName);
    saveAlone(*m_gui, fileName)->saveFile(fileName);
}

QString ShadowWorkspace::save_string()
{
    QObject *window = mainWindow();
    if (!window)
        return saveAlone(*m_gui, QString())->saveString();
    QString text;
    // invoke() cannot be used because a value has to come back. Qt does not deliver return values
    // over queued calls, so a call from a thread other than the window's fails and throws as well.
    if (!QMetaObject::invokeMethod(window, "saveWorkspaceToString", Qt::AutoConnection, Q_RETURN_ARG(QString, text)))
        throw std::runtime_error("The main window has no command saveWorkspaceToString");
    return text;
}

// ---- main window

ShadowMainWindow::ShadowMainWindow(QMainWindow *window) : m_window(qobject_cast<MainWindow *>(window)) {}

// Takes the first MainWindow among the top-level widgets. If there is none, the wrapper is empty:
// qt_object() gives null and methods that go through alive() throw.
ShadowMainWindow ShadowMainWindow::running()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return ShadowMainWindow(window);
    return ShadowMainWindow(nullptr);
}

ShadowMainWindow ShadowMainWindow::create(const ShadowGui &gui)
{
    if (!gui.instance())
        gone<Gui>();
    QMainWindow *window = createMainWindow(*gui.instance());
    // Closing the window also deletes it, so the wrapper must not delete it itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return ShadowMainWindow(window);
}

QMainWindow *ShadowMainWindow::qt_object() const
{
    return m_window;
}

// Returns the base type, and callers cast it down to MainWindow. That cast is valid because the
// constructor stores only what qobject_cast to MainWindow accepted; another kind of QMainWindow
// becomes null there.
QMainWindow &ShadowMainWindow::alive() const
{
    if (!m_window)
        gone<MainWindow>();
    return *m_window;
}

void ShadowMainWindow::open_workspace(const QString &fileName)
{
    static_cast<MainWindow &>(alive()).openWorkspace(fileName);
}

void ShadowMainWindow::save_workspace(const QString &fileName)
{
    static_cast<MainWindow &>(alive()).saveWorkspace(fileName);
}

QMdiSubWindow *ShadowMainWindow::add(const ShadowView &view)
{
    MainWindowImpl *impl = static_cast<MainWindow &>(alive()).impl();
    if (!impl)
        gone<MainWindowImpl>();
    // Stays null for a view of another kind or one without a widget, so the result is null too.
    QWidget *window = nullptr;
    QWidget *widget = view.widget();
    if (auto *map = qobject_cast<norvia::gui::MapView *>(widget))
        window = impl->addMapView(map);
    else if (auto *table = qobject_cast<norvia::gui::TableWindow *>(widget))
        window = impl->addTableView(table);
    else if (auto *report = qobject_cast<norvia::gui::ReportView *>(widget))
        window = impl->addReportView(report);
    else if (auto *legend = qobject_cast<norvia::gui::LegendView *>(widget))
        window = impl->addLegendView(legend, MainWindowImpl::NoArrange);
    return dynamic_cast<QMdiSubWindow *>(window);
}

bool ShadowMainWindow::addDockWidget(QDockWidget *dock, Qt::DockWidgetArea area, const QIcon &icon)
{
    auto &window = static_cast<MainWindow &>(alive());
    // The search covers all depths, so a dock that already belongs to this window is refused, and
    // it gets neither a new icon nor a second menu entry.
    if (!dock || window.findChildren<QDockWidget *>(QString(), Qt::FindChildrenRecursively).contains(dock))
        return false;
    // A null icon leaves the action's present icon untouched.
    if (!icon.isNull())
        dock->toggleViewAction()->setIcon(icon);
    window.addDockWidget(area, dock);
    window.addDockToPanelMenu(dock);
    return true;
}

// Undoes both steps of addDockWidget(), the layout and the panel menu. The dock itself is not
// deleted here.
void ShadowMainWindow::removeDockWidget(QDockWidget *dock)
{
    auto &window = static_cast<MainWindow &>(alive());
    window.removeDockWidget(dock);
    window.removeDockFromPanelMenu(dock);
}

// Shared course of the three add methods, which differ only in the call passed as add. The layer
// counts as taken only if add returns a view; a null view or an exception means it was not.
template <class Add>
std::unique_ptr<ShadowMapView> ShadowMainWindow::addLayer(render::ShadowLayer &layer, Add add)
{
    // Fetched first, so a lost window throws before forTaking() can make a copy that would need
    // cleaning up.
    auto &window = static_cast<MainWindow &>(alive());
    norvia::render::Layer *given = layer.forTaking();
    if (!given)
        return nullptr;
    // A copy nobody took goes; the script's own layer stays the script's.
    const auto dropUntaken = [&] {
        // forTaking() hands out either the script's own layer or a copy. Equal pointers mean the
        // own layer, which must survive a failed add; a different pointer is a copy that nobody
        // else would free.
        if (given != layer.layer())
            delete given;
    };
    norvia::gui::MapView *view = nullptr;
    try {
        view = add(window, given);
    } catch (...) {
        // The copy is released before the same exception travels on to the script.
        dropUntaken();
        throw;
    }
    if (!view) {
        dropUntaken();
        return nullptr;
    }
    // Told only after success: from here on the layer belongs to the map, and dropUntaken() must
    // no longer run.
    layer.taken(given);
    return std::make_unique<ShadowMapView>(view);
}

std::unique_ptr<ShadowMapView> ShadowMainWindow::addLayerInteractive(render::ShadowLayer &layer)
{
    return addLayer(layer, [](MainWindow &window, norvia::render::Layer *given) {
        return window.addLayerInteractive(given);
    });
}

std::unique_ptr<ShadowMapView> ShadowMainWindow::addLayerCurrentMap(render::ShadowLayer &layer)
{
    return addLayer(layer, [](MainWindow &window, norvia::render::Layer *given) {
        // Targets the active window, where addLayerNewMap() asks for a new one; the ownership
        // rules are the same.
        return window.addLayer(given, norvia::gui::ActiveWindow);
    });
}

std::unique_ptr<ShadowMapView> ShadowMainWindow::addLayerNewMap(render::ShadowLayer &layer)
{
    return addLayer(layer, [](MainWindow &window, norvia::render::Layer *given) {
        return window.addLayer(given, norvia::gui::NewWindow);
    });
}

QWidget *ShadowMainWindow::showHtmlUrl(const QString &caption, const QUrl &url)
{
    // Does not go through alive(), so it also works on an empty wrapper.
    return norvia::gui::UrlTextBrowser::showWidget(caption, url, nullptr);
}

void ShadowGuiUtils::selectByMouseClick(const ShadowView &view, QMouseEvent *event)
{
    // Only map views have a selection by mouse; for other views the call does nothing.
    // selectByRect() follows the same rule.
    if (auto *map = qobject_cast<norvia::gui::MapView *>(view.widget()))
        norvia::gui::selectForMouseEvent(map, event);
}

void ShadowGuiUtils::selectByRect(const ShadowView &view, const QRectF &sceneRect, Qt::KeyboardModifiers modifiers)
{
    if (auto *map = qobject_cast<norvia::gui::MapView *>(view.widget()))
        norvia::gui::marqueeSelection(map, sceneRect, modifiers);
}

void initializeApplication()
{
    // Has an effect only once a QApplication exists. With no application, or a plain
    // QCoreApplication, the cast gives null and nothing happens.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        NorviaApplication::initialize(app);
}

} // namespace norvia::python::gui
