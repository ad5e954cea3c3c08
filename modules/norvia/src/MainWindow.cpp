/*
 * Builds the main window and connects it to the document logic in MainWindowImpl, to which most
 * public methods simply forward. The constructor registers actions with the action manager, then
 * creates the docks, status bar and notifications, publishes services and installs the close
 * filters. Later, catalog, window and visibility signals drive the enabling rules, which look
 * actions up by id. Start-up runs through processArguments and openLastWorkspace, which share a
 * flag, and closing saves the session that openLastWorkspace offers next time. Service look-ups
 * take the locator's lock in short scopes.
 */
#include <norvia/app/MainWindow.h>

#include <norvia/app/DiHelpers.h>
#include <norvia/app/EditCommands.h>
#include <norvia/app/GeometryCommands.h>
#include <norvia/app/TableCommands.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/PluginsDialog.h>
#include <norvia/gui/PreferencesDialog.h>
#include <norvia/gui/RunLog.h>
#include <norvia/app/MainWindowHotLinkInterface.h>
#include <norvia/app/MainWindowImpl.h>
#include <norvia/app/WidgetFrameGeometryFilter.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/AuthenticationServiceImpl.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/app/ExportDBDialog.h>
#include <norvia/app/WindowCommands.h>
#include <norvia/app/RefreshDbTablesAction.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/ReportTemplates.h>
#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/ItemView.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/Menus.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Notifications.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/ReportView.h>
#include <norvia/app/ReportCommands.h>
#include <norvia/gui/ScrollAreaFocusInFilter.h>
#include <norvia/gui/StatusBar.h>
#include <norvia/gui/Theme.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/core/sql/DataCatalogTableContext.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/TorvelCoordSystem.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/ForeignKeyManagerExtension.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/python/ScriptHost.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapQueries.h>
#include <norvia/render/StyleCatalogService.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/EventFilter.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QMimeData>
#include <QReadLocker>
#include <QScreen>
#include <QShortcut>
#include <QTextCodec>
#include <QTimer>
#include <QWriteLocker>

#include <algorithm>
#include <stdexcept>

using namespace norvia;
namespace ids = norvia::gui::ActionIds;

namespace {

// One action of the window made from a slot of the window.
struct SlotAction
{
    // Ids and categories are held by reference, so a table entry has to name strings that outlive
    // the table.
    const QString &id;
    // Texts and tool tips are untranslated source strings, marked with QT_TR_NOOP where the table
    // is written and passed through tr() when the action is made.
    const char *text;
    // May be null, in which case the action keeps its default tool tip.
    const char *toolTip;
    // A name in the icon theme, not a path.
    const char *icon;
    QKeySequence shortcut;
    const QString &category;
    const char *slot;
    // The state at start. Actions that need open data begin disabled and are switched on by the
    // enabling rules below.
    bool enabled;
};

// The slot name of a SLOT() string, normalized, for the meta-object look-up.
QByteArray slotSignature(const char *slot)
{
    // SLOT() puts a one-character code before the signature: SLOT(newMap()) is "1newMap()".
    // Skipping that character leaves "newMap()", the form in which indexOfSlot expects it.
    return QMetaObject::normalizedSignature(slot + 1);
}

// Report-template action ids of the window, beside the shared vocabulary.
const QString OpenReportTemplateAction = QStringLiteral("OpenReportTemplateAction");

bool isTable(const dp::DataObjectPtr &object)
{
    return bool(std::dynamic_pointer_cast<dp::Table>(object));
}

bool isRaster(const dp::DataObjectPtr &object)
{
    return bool(std::dynamic_pointer_cast<dp::Raster>(object));
}

bool isDatabaseSource(const dp::DataObjectPtr &object)
{
    // The null test has to come first, because a catalog reference may hold no object and the
    // source is read through it.
    return object && bool(std::dynamic_pointer_cast<dp::DatabaseSource>(object->originalSource()));
}

// Null references are skipped and an empty list gives false. The predicate can still receive a
// null object, which the three tests above answer with false.
template <class Predicate>
bool anyObject(const QList<dp::DataObjectRefPtr> &refs, Predicate predicate)
{
    return std::any_of(refs.begin(), refs.end(), [&](const dp::DataObjectRefPtr &ref) {
        return ref && predicate(ref->dataObject());
    });
}

} // namespace

MainWindow::MainWindow(MainWindowImpl *impl, Gui &gui, sql::DataCatalogTableContext &tableContext,
                       gui::IWindowSystem &windowSystem, gui::ActionManager &actionManager,
                       gui::CloseRequestArbiter &closeArbiter, const PanelExtensions &panels, QWidget *parent)
    : QMainWindow(parent), m_impl(impl), m_gui(gui), m_windowSystem(windowSystem),
      m_statusBar(new gui::StatusBar(this)), m_actionManager(&actionManager), m_tableContext(tableContext),
      m_closeArbiter(closeArbiter)
{
    // The members used here are set in the initializer list, so the window logic and the action
    // manager get their parent before any action or dock is created.
    m_closeArbiter.setInteractionFilter(m_gui.userInteractionMediator());
    m_impl->setParentWidget(this);
    actionManager.setActionParent(this);

    // The window's own signal is passed on as the signal of the document logic, so closeEvent
    // announces the closing to the listeners of both.
    connect(this, &MainWindow::signalClosed, m_impl, &MainWindowImpl::signalClosed);
    connect(m_impl, &MainWindowImpl::currentWidgetChanged, this, &MainWindow::onCurrentWidgetChanged);
    connect(m_impl, &MainWindowImpl::mapItemVisibilityChanged, this, &MainWindow::onMapItemVisibilityChanged);

    // The window actions the factory registered work in the window too.
    QMainWindow::addActions(actionManager.actions());

    setWindowIcon(QIcon(QStringLiteral("://icons/share/32px/logo.png")));
    setWindowTitle(mainWindowTitle());

    // The link colour is set on the application palette, so it reaches dialogs and panels outside
    // this window too.
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Link, QBrush(theme::linkColor()));
    QApplication::setPalette(palette);

    connect(&m_windowSystem, &gui::IWindowSystem::windowActivated, this, &MainWindow::onWindowActivated);
    setCentralWidget(m_windowSystem.widget());

    // The window takes 80 percent of the first screen: 1920 by 1080 gives 1536 by 864. Without a
    // screen the default size stays.
    if (const QList<QScreen *> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        const QSize screen = screens.first()->size();
        resize(qRound(screen.width() * 0.8), qRound(screen.height() * 0.8));
    }
    setWindowModality(Qt::NonModal);

    // Actions come before docks, because addDockWidgets looks up the cascade and tile actions by
    // id and leaves out those not registered yet.
    initActionsAndTools();
    addDockWidgets(panels);

    setObjectName(gui::globalMainWindowObjName());

    // Services are published by class name, so that code without access to this window can find
    // them in the container by the name of the interface.
    di::DependencyContainer *container = m_gui.dependencyContainer();
    container->registerService(&m_tableContext,
                               QString::fromLatin1(sql::DataCatalogTableContext::staticMetaObject.className()));
    container->registerService(new MainWindowHotLinkInterface(m_impl),
                               QString::fromLatin1(gui::HotLinkInterface::staticMetaObject.className()));

    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setSelectionManager(m_gui.selectionManager());
    setStatusBar(m_statusBar);
    auto *geometryFilter = new WidgetFrameGeometryFilter(this);
    installEventFilter(geometryFilter);
    // Creates m_notificationArea, so it has to run before the connect below uses that pointer. It
    // also has to follow addDockWidgets, because it searches the window for the notification dock.
    initNotifications();
    connect(geometryFilter, &WidgetFrameGeometryFilter::geometryChanged, m_notificationArea,
            &gui::NotificationArea::onParentRectChanged);

    dp::DataCatalogWithSelection *catalog = dataCatalog();
    // Opening or closing data and changing a table's structure both lead to the same re-evaluation
    // of the enabling rules.
    connect(catalog, &dp::DataCatalog::updated, this, &MainWindow::onDataCatalogUpdated);
    connect(catalog, &dp::DataCatalog::tableSchemaChanged, this, &MainWindow::onDataCatalogUpdated);

    container->registerService(this, QStringLiteral("MainWindow"));
    container->registerService(m_impl, QStringLiteral("MainWindowImpl"));

    // A plain letter without a modifier toggles snapping in the active view.
    auto *snap = new QShortcut(QKeySequence(QStringLiteral("S")), this);
    connect(snap, &QShortcut::activated, this, &MainWindow::toggleSnapMode);
    setAcceptDrops(true);
    initStyleCatalogActions();

    auto *foreignKeys = new dp::ForeignKeyManagerExtension();
    // The same extension object is given to the Gui and published in the service locator, so both
    // work with one instance.
    m_gui.prependExtension(foreignKeys);
    m_authenticationService = new gui::AuthenticationServiceImpl(this);
    {
        // Adding services needs the write lock, as other threads may be reading the locator. The
        // braces release it before the rest of the constructor runs.
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.add<dp::ForeignKeyManagerExtension>(foreignKeys);
        serviceLocator.add<web::AuthenticationService>(m_authenticationService);
    }

    installEventFilter(new utils::details::MultiEventFilterObject(
        {QEvent::Close},
        [this](QObject *, QEvent *event) {
            // Closing is refused while a widget holds the mouse, for example in the middle of a
            // drag, or when the open table transactions could not be closed. The mouse test comes
            // first, so the user is not asked about transactions during a drag. Returning true
            // stops the event before it reaches closeEvent.
            if (QWidget::mouseGrabber() || !m_impl->tryCloseAllTransactionalTable()) {
                event->ignore();
                return true;
            }
            return false;
        },
        this));
    // Qt calls the filter installed last first, so the arbiter sees a close request before the
    // transaction filter above does. Swapping the two installations would change which of them is
    // asked first.
    installEventFilter(&m_closeArbiter);
    // Parented to the window, so that a later window does not stack a second one.
    qApp->installEventFilter(new gui::ScrollAreaFocusInFilter(this));

    // The zero timer delays the check until the event loop runs, when the constructor has
    // finished.
    QTimer::singleShot(0, this, &MainWindow::startCoordSystemCatalogCheck);
}

MainWindow::~MainWindow()
{
    // The document windows die with the children below, after the members:
    // their activation signals must no longer reach this window.
    disconnect(&m_windowSystem, nullptr, this, nullptr);
    // The catalog is reached through the document logic, so both disconnects depend on that
    // pointer still being set.
    if (m_impl) {
        disconnect(m_impl, nullptr, this, nullptr);
        disconnect(m_impl->dataCatalog(), nullptr, this, nullptr);
    }
    // A later window registers its own; a dead one must not hide it.
    QWriteLocker lock(&serviceLocator.lock());
    // The lock taken above is held until the end of the destructor body, which covers the removal.
    serviceLocator.remove<web::AuthenticationService>(m_authenticationService);
}

gui::MapViewManager *MainWindow::mapViewManager() const
{
    return m_gui.mapViewManager();
}

// Forwarding to the document logic.

void MainWindow::showTableData(const std::shared_ptr<dp::Table> &table)
{
    m_impl->showTableData(table);
}

void MainWindow::registerDataObject(const dp::DataObjectPtr &dataObject, OpenModeType mode)
{
    m_impl->registerDataObject(dataObject, mode);
}

dp::DataCatalogWithSelection *MainWindow::dataCatalog() const
{
    return m_impl->dataCatalog();
}

gui::WidgetManagerService *MainWindow::widgetManager() const
{
    return m_impl->widgetManager();
}

gui::MapView *MainWindow::addLayer(render::Layer *layer, OpenModeType mode)
{
    return m_impl->addLayer(layer, mode);
}

gui::MapView *MainWindow::addLayerInteractive(render::Layer *layer)
{
    // Passes Ask as the mode, for callers that have none of their own.
    return m_impl->addLayer(layer, gui::Ask);
}

std::vector<std::shared_ptr<dp::Table>> MainWindow::listTables() const
{
    const auto tables = m_impl->listTables();
    // The document logic returns its own container type, so the tables are copied into a vector.
    // The vector shares ownership of the tables but does not follow later catalog changes.
    return {tables.begin(), tables.end()};
}

void MainWindow::createFile() { m_impl->createFile(); }
void MainWindow::openFile() { m_impl->openFile(); }
bool MainWindow::openFile(const QString &filename) { return m_impl->openFile(filename); }
bool MainWindow::openFile(const QString &filename, OpenModeType openMode) { return m_impl->openFile(filename, openMode); }
void MainWindow::openDatabaseConnect() { m_impl->openDatabaseConnect(); }
void MainWindow::openDatabaseSql() { m_impl->openDatabaseSql(); }
void MainWindow::closeDatabaseConnect() { m_impl->closeDatabaseConnect(); }
bool MainWindow::closeDataObjects(const QList<dp::DataObjectRefPtr> &refs) { return m_impl->closeDataObjects(refs); }
void MainWindow::closeDataObject() { m_impl->closeDataObject(); }
bool MainWindow::closeAllDataObjects() { return m_impl->closeAllDataObjects(); }
bool MainWindow::closeAll() { return m_impl->closeAll(); }
void MainWindow::showSearchDialog() { m_impl->showSearchDialog(); }
void MainWindow::showSqlQueryDialog() { m_impl->showSqlQueryDialog(); }
void MainWindow::registerRaster() { m_impl->registerRaster(); }
void MainWindow::openReportTemplate() { m_impl->openReportTemplate(); }
void MainWindow::setActiveSubWindow(const QString &windowName) { m_impl->setActiveSubWindow(windowName); }
void MainWindow::setActiveSubWindow(QWidget *widget) { m_impl->setActiveSubWindow(widget); }
void MainWindow::setActiveSubWindow(const dp::DataObjectPtr &dataObject) { m_impl->setActiveSubWindow(dataObject); }
QList<gui::TableWindow *> MainWindow::newBrowser() { return m_impl->newBrowser(); }
gui::MapView *MainWindow::newMap() { return m_impl->newMap(); }
gui::ReportView *MainWindow::newReport() { return m_impl->newReport(); }
gui::LegendView *MainWindow::newLegend() { return m_impl->newLegend(); }
void MainWindow::newThematic() { m_impl->newThematic(nullptr, nullptr); }
void MainWindow::openWorkspace() { m_impl->openWorkspace(); }
void MainWindow::openWorkspace(const QString &path) { m_impl->openWorkspace(path); }
void MainWindow::saveWorkspace() { m_impl->saveWorkspace(); }
void MainWindow::saveWorkspace(const QString &path) { m_impl->saveWorkspace(path); }
void MainWindow::addRecentFile(const QString &path) { m_impl->addRecentFile(path); }

gui::MapView *MainWindow::createMapViewForLayerList(const QList<render::Layer *> &layers, const QString &title)
{
    return m_impl->createMapViewForLayerList(layers, title);
}

// Actions.

QAction *MainWindow::findAction(const QString &name) const
{
    // Returns null for an unknown id and leaves a line in the log. Callers treat that as normal,
    // because some actions exist only when another module registered them.
    QAction *action = m_actionManager ? m_actionManager->actionByName(name) : nullptr;
    if (!action)
        LOG_INFO().noquote() << tr("Действие %0 не найдено").arg(name);
    return action;
}

void MainWindow::setEnabledAction(const QString &name, bool enabled)
{
    // An id that is not registered is ignored, so the enabling rules can name actions without
    // checking for them.
    if (QAction *action = findAction(name))
        action->setEnabled(enabled);
}

QAction *MainWindow::addAction(const QIcon &icon, const QString &text, const QString &name, QObject *receiver,
                               const char *slot, const QKeySequence &shortcut, bool enabled)
{
    auto *action = new QAction(icon, text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    // With this context the shortcut works while the focus is in the window or one of its child
    // widgets. It takes effect because the action is also added to the window below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Looked up first: a failed connect would only warn.
    if (receiver->metaObject()->indexOfSlot(slotSignature(slot)) < 0 ||
        !connect(action, SIGNAL(triggered()), receiver, slot))
        throw std::logic_error(QStringLiteral("No slot %1 for the action %2")
                                   .arg(QString::fromLatin1(slotSignature(slot)), name)
                                   .toStdString());
    QMainWindow::addAction(action);
    return action;
}

QAction *MainWindow::addAction(const QIcon &icon, const QString &text, const QString &name, QObject *receiver,
                               std::function<void()> callable, const QKeySequence &shortcut, bool enabled)
{
    auto *action = new QAction(icon, text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    // The receiver is the context of the connection, so the callable is no longer run once the
    // receiver is destroyed.
    connect(action, &QAction::triggered, receiver, std::move(callable));
    QMainWindow::addAction(action);
    return action;
}

// Makes an action without a shortcut or a connection and does not add it to the window. Callers
// connect it or give it a menu, then register it with the manager.
QAction *MainWindow::addPlainAction(const QIcon &icon, const QString &text, const QString &name,
                                    const QString &toolTip)
{
    auto *action = new QAction(icon, text, this);
    action->setObjectName(name);
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    return action;
}

// Registers the window's actions in a fixed order: the slot table, single actions, command groups,
// dialogs and help. The file menu and the user's shortcuts come last, since both work on actions
// already in the manager.
void MainWindow::initActionsAndTools()
{
    using Category = gui::RibbonId::Category;
    // Each entry names a slot of this window. For example, NewMap starts disabled with F4 as its
    // shortcut, and onDataCatalogUpdated enables it once the catalog holds a spatial object.
    const SlotAction actions[] = {
        {ids::NewReport, QT_TR_NOOP("Новый отчет..."), QT_TR_NOOP("Создание нового отчета"), "newReport",
         QKeySequence(Qt::Key_F5), Category::Create, SLOT(newReport()), true},
        {ids::CloseTable, QT_TR_NOOP("Закрыть таблицы..."), QT_TR_NOOP("Закрытие одной или нескольких таблиц"),
         "table_close", {}, Category::File, SLOT(closeDataObject()), false},
        {ids::CloseAll, QT_TR_NOOP("Закрыть все"), QT_TR_NOOP("Закрытие всех таблиц"), "closeAllDataObjects", {},
         Category::File, SLOT(closeAll()), false},
        {ids::NewMap, QT_TR_NOOP("Новая карта..."), QT_TR_NOOP("Создание нового окна Карты"), "newMap",
         QKeySequence(Qt::Key_F4), Category::Create, SLOT(newMap()), false},
        {ids::CreateFile, QT_TR_NOOP("Создать..."), QT_TR_NOOP("Создание таблицы в формате Torvel TAB"), "create",
         QKeySequence(QKeySequence::New), Category::File, SLOT(createFile()), true},
        {ids::OpenFile, QT_TR_NOOP("Открыть..."), QT_TR_NOOP("Открытие файлов"), "open",
         QKeySequence(QKeySequence::Open), Category::File, SLOT(openFile()), true},
        {ids::OpenMezzan, QT_TR_NOOP("Подключиться к БД..."), QT_TR_NOOP("Создание нового подключения к базе данных"),
         "turn_on_db", {}, Category::File, SLOT(openDatabaseConnect()), true},
        {ids::OpenDB, QT_TR_NOOP("Открыть из БД..."), QT_TR_NOOP("Открытие таблицы из базы данных"),
         "open_database", {}, Category::File, SLOT(openDatabaseSql()), true},
        {ids::CloseMezzan, QT_TR_NOOP("Отключиться от БД..."), QT_TR_NOOP("Отключение от базы данных"),
         "turn_off_db", {}, Category::File, SLOT(closeDatabaseConnect()), false},
        {ids::OpenWorkspace, QT_TR_NOOP("Открыть рабочий набор..."),
         QT_TR_NOOP("Открытие рабочего набора. \nРабочий набор - совокупность источников данных и окон Карт, "
                    "Списков, Отчётов."),
         "folder_table", {}, Category::Command, SLOT(openWorkspace()), true},
        {ids::SaveWorkspace, QT_TR_NOOP("Сохранить рабочий набор..."),
         QT_TR_NOOP("Сохранение рабочего набора. \nРабочий набор - совокупность источников данных и окон Карт, "
                    "Списков, Отчётов."),
         "save_workspace", {}, Category::Command, SLOT(saveWorkspace()), false},
        {ids::NewLegend, QT_TR_NOOP("Новая легенда..."), QT_TR_NOOP("Создание легенды для карты"), "legend", {},
         Category::Create, SLOT(newLegend()), false},
        {ids::NewThematic, QT_TR_NOOP("Добавить тематику"), QT_TR_NOOP("Добавление тематического слоя"),
         "pie_colors", {}, Category::Create, SLOT(newThematic()), false},
        {ids::NewBrowser, QT_TR_NOOP("Новый список..."), QT_TR_NOOP("Открытие таблицы в виде списка"), "newTable",
         QKeySequence(Qt::Key_F3), Category::Create, SLOT(newBrowser()), false},
        {ids::LayerControl, QT_TR_NOOP("Управление слоями"), nullptr, "layers_map", {}, Category::Mode,
         SLOT(openLayersControl()), true},
        {OpenReportTemplateAction, QT_TR_NOOP("Открыть шаблон отчета"),
         QT_TR_NOOP("Создать отчет, используя шаблон отчета"), "OpenReportTemplate", {}, Category::Command,
         SLOT(openReportTemplate()), true},
        {ids::SearchInTable, QT_TR_NOOP("Найти"), QT_TR_NOOP("Простой выбор записей из одной таблицы"),
         "searchInTable", {}, Category::Query, SLOT(showSearchDialog()), false},
        {ids::SqlQuery, QT_TR_NOOP("SQL-запрос..."), QT_TR_NOOP("Запрос SQL к открытым таблицам"), "sqlQuery", {},
         Category::Query, SLOT(showSqlQueryDialog()), false},
        {ids::RegisterRaster, QT_TR_NOOP("Регистрация растра"),
         QT_TR_NOOP("Посмотреть/изменить информацию о контрольных точках растра"), "transform_raster", {},
         Category::Raster, SLOT(registerRaster()), false},
    };
    for (const SlotAction &entry : actions) {
        // The manager refuses a slot missing by name, which would only fail when triggered.
        QAction *action = m_actionManager->addAction(QIcon::fromTheme(QLatin1String(entry.icon)), tr(entry.text),
                                                     entry.id, this, this, entry.slot,
                                                     gui::RibbonActionInfo{{}, {}, entry.category}, entry.shortcut,
                                                     entry.enabled);
        // LayerControl has no tool tip text, and tr() must not be given a null pointer.
        if (entry.toolTip)
            action->setToolTip(tr(entry.toolTip));
    }

    QAction *exit = addPlainAction(QIcon::fromTheme(QStringLiteral("exit")), tr("Выход"), ids::Exit,
                                   tr("Выход из программы"));
    // Leaving goes through close(), so the event filters and closeEvent get the same say as with
    // the window's own close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    m_actionManager->addAction(exit, this, gui::RibbonActionInfo{});
    // This action is made by the document logic, which also carries out the export; here it is
    // only registered.
    m_actionManager->addAction(m_impl->makeExportFileAction(), this, gui::RibbonActionInfo{});
    m_actionManager->addAction(new ExportDBAction(dataCatalog(), this), this, gui::RibbonActionInfo{});
    m_actionManager->addAction(new RefreshDbTablesAction(dataCatalog(), &m_impl->gui(), this), this,
                               gui::RibbonActionInfo{});
    m_actionManager->addAction(new gui::SaveReportTemplateAction(QIcon::fromTheme(QStringLiteral("save_report_template")),
                                                                 &m_gui, &m_windowSystem, this),
                               this, gui::RibbonActionInfo{});

    // The command groups take the manager to work with its actions and the widget manager to reach
    // the active view. They are created before initFileMenu, whose entries are looked up by id.
    new EditCommands(*m_actionManager, widgetManager(), *dataCatalog(), m_gui.selectionManager(), this);
    new WindowCommands(*m_actionManager, widgetManager(), this);
    new ReportCommands(*m_actionManager, widgetManager(), this);
    new GeometryCommands(*m_actionManager, widgetManager(), m_gui.selectionManager(), this);
    new TableCommands(*m_actionManager, widgetManager(), m_gui.selectionManager(), this);
    QAction *preferences = m_actionManager->addAction(
        QIcon::fromTheme(QStringLiteral("preferences")), tr("Настройки..."), ids::Preferences, this,
        [this] {
            // Settings are looked up when the action is triggered, not when it is made, so a
            // service registered later is still found.
            TypedSettings *settings = nullptr;
            {
                // The lock must be released before the dialog runs. The dialog has its own event
                // loop, and a read lock held through it would block any code that wants to
                // register or remove a service.
                QReadLocker lock(&serviceLocator.lock());
                settings = serviceLocator.get<TypedSettings>();
            }
            if (!settings)
                return;
            gui::PreferencesDialog dialog(*settings, m_actionManager, this);
            gui::execDialog(dialog);
        },
        gui::RibbonActionInfo{}, QKeySequence(), false);
    preferences->setToolTip(tr("Настройки программы по разделам и клавиши команд"));
    QAction *plugins = m_actionManager->addAction(
        QIcon::fromTheme(QStringLiteral("manage_plugins")), tr("Модули..."), QStringLiteral("ManagePlugins"), this,
        [this] {
            // The dialog takes the settings by reference, so without settings it is not shown.
            if (!m_gui.settings())
                return;
            gui::PluginsDialog dialog(m_gui.pluginManager()->plugins(), m_gui.translationLanguage(), *m_gui.settings(),
                                      this);
            gui::execDialog(dialog);
        },
        gui::RibbonActionInfo{}, QKeySequence(), false);
    plugins->setToolTip(tr("Найденные модули, их состояние и ошибки загрузки; отключение модуля до следующего запуска"));
    QAction *log = m_actionManager->addAction(
        QIcon::fromTheme(QStringLiteral("show_log")), tr("Журнал..."), QStringLiteral("ShowLog"), this,
        [this] {
            // The log window does not block the main one. It is created on the heap and deletes
            // itself on closing, since this function returns as soon as it is shown.
            auto *dialog = new gui::RunLogDialog(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        },
        gui::RibbonActionInfo{}, QKeySequence(), false);
    log->setToolTip(tr("Записи журнала этого сеанса работы"));
    gui::HelpManager *help = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        help = serviceLocator.get<gui::HelpManager>();
    }
    // Help is optional: without the service there is no help action, and code that looks for its
    // id gets null.
    if (help) {
        help->setActionManager(m_actionManager);
        // The guarded pointer turns null when the help manager is destroyed, so triggering the
        // action after that does nothing.
        QAction *showHelp = m_actionManager->addAction(
            QIcon::fromTheme(QStringLiteral("help")), tr("Справка"), ids::ShowHelp, this,
            [help = QPointer<gui::HelpManager>(help)] {
                if (help)
                    help->showHelpForFocus();
            },
            gui::RibbonActionInfo{{}, {}, Category::Command}, QKeySequence(QKeySequence::HelpContents), true);
        showHelp->setToolTip(tr("Справка по активному окну, иначе список команд с их клавишами"));
    }

    // Both calls depend on the registrations above. The menu skips ids that are not in the manager
    // yet, and the shortcuts are given to the manager once its actions are there.
    initFileMenu();
    initUserShortcuts();
}

void MainWindow::initFileMenu()
{
    // The menu is built here as a child of the window with a fixed object name, by which other
    // code can find it.
    auto *menu = new QMenu(tr("Файл"), this);
    menu->setObjectName(QStringLiteral("mnuFile"));
    // An action that is not registered leaves no gap or dead entry; the menu just goes without it,
    // and findAction logs the id.
    const auto addById = [this](QMenu *target, const QString &id) {
        if (QAction *action = findAction(id))
            target->addAction(action);
    };
    addById(menu, ids::CreateFile);
    addById(menu, ids::OpenFile);
    addById(menu, ids::OpenDB);
    addById(menu, ids::OpenWms);
    addById(menu, ids::OpenWmts);
    addById(menu, ids::OpenRest);

    auto *recent = new gui::RecentFilesMenu(QStringLiteral("recentFileList"), this);
    recent->setIcon(QIcon::fromTheme(QStringLiteral("recent_files")));
    // addRecentFile finds the menu under this id.
    m_actionManager->addMenu(recent, QStringLiteral("RecentFilesMenu"));
    menu->addMenu(recent);
    // The two signals differ only in the flag passed on, which decides between opening a workspace
    // and opening a data file.
    connect(recent, &gui::RecentFilesMenu::openRecentFileTriggered, this,
            [this](const QString &path) { onRecentFile(path, false); });
    connect(recent, &gui::RecentFilesMenu::openRecentWorkspaceTriggered, this,
            [this](const QString &path) { onRecentFile(path, true); });
    addById(menu, ids::SaveTables);
    addById(menu, ids::RestoreTables);

    menu->addSeparator();
    addById(menu, ids::PrintReport);
    addById(menu, ids::PrintPreviewReport);
    menu->addSeparator();
    // Menu entries are the managed actions themselves, so a state set by the enabling rules shows
    // here without further work.
    addById(menu, ids::ExportFile);
    addById(menu, ids::OpenWorkspace);
    addById(menu, ids::SaveWorkspace);

    auto *exportMenu = menu->addMenu(tr("Экспорт окна"));
    exportMenu->setObjectName(ids::ExportSubmenu);
    exportMenu->setIcon(QIcon::fromTheme(QStringLiteral("export_window")));
    addById(exportMenu, ids::ExportRaster);
    addById(exportMenu, ids::ExportToGeoPDF);
    // A submenu without an entry is not shown.
    exportMenu->menuAction()->setVisible(!exportMenu->actions().isEmpty());
    // Registering the submenu with the manager makes it available outside this menu as well.
    m_actionManager->addMenu(exportMenu);

    menu->addSeparator();
    addById(menu, ids::CloseTable);
    addById(menu, ids::CloseAll);

    auto *dbMenu = menu->addMenu(tr("СУБД"));
    dbMenu->setObjectName(ids::DbSubmenu);
    dbMenu->setIcon(QIcon::fromTheme(QStringLiteral("database")));
    // OpenDB stands in the main list and again in this submenu. Both places hold the same action,
    // so its text, shortcut and enabled state cannot drift apart.
    for (const QString &id : {ids::OpenMezzan, ids::OpenDB, ids::ExportDB, ids::RefreshDbTables, ids::CloseMezzan})
        addById(dbMenu, id);
    m_actionManager->addMenu(dbMenu);

    menu->addSeparator();
    addById(menu, ids::Exit);
}

void MainWindow::initUserShortcuts()
{
    // The pointer is copied out under the read lock and used after the lock is released, as in the
    // other look-ups of this window.
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    // Without settings the default shortcuts given at registration remain.
    if (settings)
        m_actionManager->setShortcuts(settings->value(TypedSettings::Key::Shortcuts).toHash());
}

void MainWindow::onRecentFile(const QString &path, bool workspace)
{
    // The path may point to a file that was moved or to a drive that is gone. The user then gets a
    // notification and nothing is opened.
    if (!gui::checkFilenameExistsProgress(path)) {
        NotificationManager::staticPush(QString(), tr("Файл '%1' недоступен или не существует").arg(path), 1, 5000);
        return;
    }
    if (workspace) {
        // The recent list is updated after the opening, so a workspace that fails with an
        // exception is not moved up in the list.
        m_impl->openWorkspace(path);
        m_impl->addRecentFile(path);
    } else {
        m_impl->openFile(path);
    }
}

void MainWindow::toggleSnapMode()
{
    // Does nothing unless a view of the ItemView kind is active, so pressing the key without a map
    // or report has no effect.
    if (auto *view = qobject_cast<gui::ItemView *>(widgetManager()->activeWidget(gui::ItemView::staticMetaObject)))
        view->setSnapMode(!view->snapMode());
}

// Dock panels.

void MainWindow::addDockWidgets(const PanelExtensions &panels)
{
    // One menu collects the toggle actions of the docks. It is filled first and attached to the
    // panels action at the end of this method, where addDockToPanelMenu later finds it.
    auto *panelsMenu = new gui::PanelsMenu(this);

    auto *dataDock = new QDockWidget(this);
    dataDock->setObjectName(QStringLiteral("openDataObjectWidget"));
    dataDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    QWidget *dataList = m_impl->createDataListView(dataDock);
    dataDock->setWidget(dataList);
    // The dock takes its title from the list widget, so the widget has to be created first.
    dataDock->setWindowTitle(dataList->windowTitle());
    // Object names stay the same under every interface language, unlike the title, so code can
    // refer to the dock and its toggle by them.
    dataDock->toggleViewAction()->setObjectName(QStringLiteral("openDataObjectToggle"));
    dataDock->toggleViewAction()->setIcon(QIcon::fromTheme(QStringLiteral("open_data_object")));
    gui::HelpManager *help = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        help = serviceLocator.get<gui::HelpManager>();
    }
    if (help)
        help->enableFor(dataDock, QStringLiteral("OpenDataDock"));
    // A dock's toggle action belongs to the dock and follows its visibility, so the check mark in
    // the menu stays right when the user closes the panel by its own button.
    panelsMenu->addPanelAction(dataDock->toggleViewAction());
    addDockWidget(Qt::LeftDockWidgetArea, dataDock);

    // Extensions create their own docks and state the area and whether the panel starts out as a
    // hidden one. Panels marked as hidden are reported to the close arbiter; their visibility is
    // not changed here.
    for (const auto &panel : panels) {
        QDockWidget *dock = panel->create(this);
        const gui::PanelParameters parameters = panel->parameters();
        addDockWidget(parameters.area, dock);
        panelsMenu->addPanelAction(dock->toggleViewAction());
        if (parameters.hidden)
            m_closeArbiter.addHiddenPanel(dock);
    }

    // The panels action does nothing by itself and serves as the holder of the menu. Its id is how
    // the dock methods below reach that menu.
    QAction *panelsAction = addPlainAction(QIcon::fromTheme(QStringLiteral("panels")),
                                           gui::RibbonId::Tab::defaultName(QStringLiteral("panels")), ids::panels,
                                           tr("Список панелей"));
    panelsAction->setMenu(panelsMenu);
    m_actionManager->addAction(panelsAction, this, gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Mode});

    auto *windowsMenu = new QMenu(this);
    // The window commands were registered by initActionsAndTools. If one is missing, the menu is
    // made without it.
    for (const QString &id : {ids::MdiCascade, ids::MdiTile}) {
        if (QAction *action = findAction(id))
            windowsMenu->addAction(action);
    }
    QAction *windowsAction = addPlainAction(QIcon::fromTheme(QStringLiteral("showAs")), tr("Окна"), ids::ShowWindows,
                                            tr("Список окон"));
    windowsAction->setMenu(windowsMenu);
    m_actionManager->addAction(windowsAction, this, gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Mode});
}

// Lets a dock created after start-up join the panels menu. The menu is reached through its action,
// and false means that the action, or a menu of the right kind on it, was not found.
bool MainWindow::addDockToPanelMenu(QDockWidget *dock)
{
    QAction *action = m_actionManager ? m_actionManager->actionByName(ids::panels) : nullptr;
    auto *menu = action ? qobject_cast<gui::PanelsMenu *>(action->menu()) : nullptr;
    if (!menu)
        return false;
    menu->addPanelAction(dock->toggleViewAction());
    return true;
}

// Gives false when the menu cannot be reached, otherwise the menu's own answer about the removal.
bool MainWindow::removeDockFromPanelMenu(QDockWidget *dock)
{
    QAction *action = m_actionManager ? m_actionManager->actionByName(ids::panels) : nullptr;
    auto *menu = action ? qobject_cast<gui::PanelsMenu *>(action->menu()) : nullptr;
    return menu && menu->removePanelAction(dock->toggleViewAction());
}

// Toggles the layer panel, which is created elsewhere and found by its object name. A missing
// panel is reported with an exception, because the action is enabled from the start.
void MainWindow::openLayersControl()
{
    const QString name = QStringLiteral("layerDock");
    auto *dock = findChild<QDockWidget *>(name);
    if (!dock)
        throw std::runtime_error(tr("Не найден %1").arg(name).toStdString());
    // isHidden tells whether the panel was hidden explicitly. A panel that is merely not visible
    // at the moment, say because the window is minimized, does not count as hidden.
    dock->setVisible(dock->isHidden());
}

void MainWindow::initNotifications()
{
    m_notificationArea = new gui::NotificationArea(m_statusBar);
    auto *button = new gui::NotificationButton(m_statusBar);
    // With the direction reversed, the first widget added sits at the right edge, which puts the
    // notification button in the corner.
    m_statusBar->setLayoutDirection(Qt::RightToLeft);
    m_statusBar->addWidget(button, 0);
    connect(m_notificationArea, &gui::NotificationArea::unreadMessagesChanged, button,
            &gui::NotificationButton::setCount);

    // The dock comes from a panel extension and may be absent. The button still counts unread
    // messages then, but is not bound to a dock.
    if (auto *dock = findChild<QDockWidget *>(QStringLiteral("notificationDock")))
        gui::bindNotificationDock(m_notificationArea, button, dock);
}

void MainWindow::initStyleCatalogActions()
{
    render::StyleCatalogService *service = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        service = serviceLocator.get<render::StyleCatalogService>();
    }
    // Without the style service there is nothing to listen to, and views are redrawn for their
    // other reasons only.
    if (!service)
        return;
    connect(service, &render::StyleCatalogService::changed, this, [this] {
        // The list of widgets is taken anew at each change, so windows opened after start-up are
        // included.
        const QList<QWidget *> widgets = widgetManager()->allWidgets();
        for (QWidget *widget : widgets) {
            if (auto *view = qobject_cast<gui::MapView *>(widget)) {
                for (render::Layer *layer : view->map()->rootGroup()->layers()) {
                    // Only layers that answer yes to this test are marked for redrawing, which
                    // spares the others the work when a style changes.
                    if (layer->canBeEditable(2))
                        layer->needRedraw(4);
                }
            }
        }
        // Reports are updated in a second pass, after the layers of the open map views have been
        // marked.
        for (QWidget *widget : widgets) {
            if (auto *report = qobject_cast<gui::ReportView *>(widget))
                report->updateVisibled();
        }
    });
}

// Builds the internal cache of the coordinate system catalog in the background and drops the
// entries that could not be built. Without a factory or a catalog there is nothing to check.
void MainWindow::startCoordSystemCatalogCheck()
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const auto catalog = factory ? factory->torvelCoordSystem() : nullptr;
    if (!catalog)
        return;
    using Failures = cs::TorvelCoordSystem::BuildFailures;
    // The watcher brings the result back to this window's thread, where the catalog entry can be
    // removed and the user notified.
    auto *watcher = new QFutureWatcher<Failures>(this);
    connect(watcher, &QFutureWatcher<Failures>::finished, this, [watcher, catalog] {
        for (const auto &failure : watcher->result()) {
            // The first part of a failure is the pair that identifies the entry, the second the
            // text shown to the user.
            catalog->remove(failure.first.first, failure.first.second);
            NotificationManager::staticPush(QString(), failure.second, 1, 5000);
        }
        // Deleted later and not at once, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
    });
    // Set after the connect, so a build that finishes immediately is not missed.
    watcher->setFuture(catalog->initInternalCache());
}

// Enabling rules.

void MainWindow::onDataCatalogUpdated()
{
    // The list is read once, so the rules below judge the same state. With a single non-spatial
    // table open, for example, CloseTable, NewBrowser and SqlQuery are enabled while NewMap and
    // RegisterRaster are disabled.
    const QList<dp::DataObjectRefPtr> refs = dataCatalog()->allDataObjectRefs();
    // Reports need no data, so an open report alone is enough for saving a workspace or closing
    // everything.
    const bool reports = widgetManager()->count(gui::ReportView::staticMetaObject) > 0;
    setEnabledAction(ids::NewMap, std::any_of(refs.begin(), refs.end(), [](const dp::DataObjectRefPtr &ref) {
                         return ref && ref->isSpatial();
                     }));
    setEnabledAction(ids::CloseTable, !refs.isEmpty());
    setEnabledAction(ids::CloseAll, !refs.isEmpty() || reports);
    setEnabledAction(ids::SaveWorkspace, !refs.isEmpty() || reports);
    setEnabledAction(ids::RegisterRaster, anyObject(refs, isRaster));
    const bool tables = anyObject(refs, isTable);
    setEnabledAction(ids::NewBrowser, tables);
    setEnabledAction(ids::SearchInTable, tables);
    setEnabledAction(ids::SqlQuery, tables);
    setEnabledAction(ids::Schema, tables);
    // A connection with no table open yet can be closed too.
    const QList<dp::DataSourcePtr> sources = dataCatalog()->dataSources();
    setEnabledAction(ids::CloseMezzan, anyObject(refs, isDatabaseSource)
                                           || std::any_of(sources.begin(), sources.end(), [](const dp::DataSourcePtr &source) {
                                                  return bool(std::dynamic_pointer_cast<dp::DatabaseSource>(source));
                                              }));
    // Export to a database is offered while the action itself finds at least one destination in
    // the catalog.
    setEnabledAction(ids::ExportDB, !ExportDBAction::destinations(*dataCatalog(), {1}).isEmpty());
}

void MainWindow::updateLegendAndThematic(QWidget *widget)
{
    // A null widget or one that is no map view gives a null map, and both actions are switched
    // off.
    auto *mapView = qobject_cast<gui::MapView *>(widget);
    render::Map *map = mapView ? mapView->map() : nullptr;
    setEnabledAction(ids::NewLegend, map && gui::canCreateLegendForMap(map));
    setEnabledAction(ids::NewThematic, map && render::mapHasLayersOfType<render::TableLayer>(map));
}

// Runs for the document logic's signal and again from onWindowActivated, so it must stay harmless
// when called twice for the same widget. A null widget means that no document is current.
void MainWindow::onCurrentWidgetChanged(QWidget *widget)
{
    const bool reports = widgetManager()->count(gui::ReportView::staticMetaObject) > 0;
    const bool objects = !dataCatalog()->allDataObjectRefs().isEmpty();
    setEnabledAction(ids::SaveWorkspace, objects || reports);
    setEnabledAction(ids::CloseAll, objects || reports);

    // This action has its own rule for the current widget and is told directly. The cast gives
    // null when the action is missing or of another type.
    if (auto *saveTemplate = qobject_cast<gui::SaveReportTemplateAction *>(findAction(QStringLiteral("SaveReportTemplateAction"))))
        saveTemplate->onCurrentWidgetChanged(widget);
    const bool isMap = qobject_cast<gui::MapView *>(widget) != nullptr;
    const bool isReport = qobject_cast<gui::ReportView *>(widget) != nullptr;
    // The map menu is shown for maps, the objects menu for maps and reports. Both are found by
    // object name, and a window without them is left as it is.
    if (auto *menu = findChild<QMenu *>(QStringLiteral("mnuMap")))
        menu->menuAction()->setVisible(isMap);
    if (auto *menu = findChild<QMenu *>(QStringLiteral("mnuObjects")))
        menu->menuAction()->setVisible(isMap || isReport);
    updateLegendAndThematic(widget);

    m_statusBar->setBarForWidget(widget);
    // Sent last, so listeners find the actions, menus and status bar already matching the new
    // widget.
    emit activeWidgetChanged(widget);
}

void MainWindow::onMapItemVisibilityChanged(render::MapItem *)
{
    // The layers that can carry a legend or a thematic may have changed, so the active map is
    // judged again. Which item changed makes no difference to the rule.
    updateLegendAndThematic(widgetManager()->activeWidget(gui::MapView::staticMetaObject));
}

// The current document window.

void MainWindow::onWindowActivated(QWidget *window)
{
    // A window without content and no window at all are handled alike from here on.
    QWidget *content = window ? m_windowSystem.getContent(window) : nullptr;
    gui::ItemView *view = nullptr;
    if (content) {
        widgetManager()->activateWidget(content);
        // The active widget is cleared only when no sub window is current any more. If one still
        // is, the widget manager keeps its active widget, although the current item view below
        // becomes null.
        view = qobject_cast<gui::ItemView *>(content);
    } else if (!m_windowSystem.currentSubWindow()) {
        widgetManager()->activateWidget(nullptr);
    }
    setCurrentItemView(view);
    onCurrentWidgetChanged(content);
    // Has to follow onCurrentWidgetChanged, which sets the same action by a narrower rule. With an
    // empty catalog and one open map, that method disables CloseAll and this line enables it
    // again.
    setEnabledAction(ids::CloseAll, hasObjectsToClose());
    for (QWidget *subWindow : m_windowSystem.subWindows())
        m_windowSystem.updateScrollArea(subWindow);
}

void MainWindow::setCurrentItemView(gui::ItemView *view)
{
    // Activating the same view again must not end an edit in progress in a report.
    if (view == m_currentItemView)
        return;
    // A report being left closes its active editor, unless a dialog has the focus: the dialog may
    // have been opened from that very edit.
    if (auto *report = qobject_cast<gui::ReportView *>(m_currentItemView.data()))
        if (!qobject_cast<QDialog *>(QApplication::activeWindow()))
            report->clearActiveEditWidget();
    m_currentItemView = view;
    // Views other than maps pass null here, so the manager does not keep a map as current after
    // the user has left it.
    mapViewManager()->setCurrentMapView(qobject_cast<gui::MapView *>(view));
}

bool MainWindow::hasObjectsToClose() const
{
    // Any document window counts, even without data. closeEvent uses this answer to choose between
    // saving the session and deleting its file.
    return !m_windowSystem.subWindows().isEmpty() || !dataCatalog()->allDataObjectRefs().isEmpty();
}

// Command line and session.

void MainWindow::processArguments(int argc, char **argv)
{
    // The system passes arguments as bytes in the local encoding, so file names with non-Latin
    // letters need this codec. Counting starts at 1 to skip the program name.
    QTextCodec *codec = QTextCodec::codecForLocale();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(codec->toUnicode(argv[i]));
    processArguments(arguments);
}

void MainWindow::processArguments(const QStringList &arguments)
{
    // Arguments are opened in order, and the first failure ends the loop. With "a.tab missing.tab
    // b.tab", the first file opens, the second is reported and the third is not tried.
    for (const QString &argument : arguments) {
        try {
            const QFileInfo file(argument.trimmed());
            if (!file.exists()) {
                const QString text = tr("Файл %0 не существует").arg(file.absoluteFilePath());
                LOG_INFO().noquote() << text;
                // A missing file takes the same path as a failed opening, so the catch block below
                // reports both in one way.
                throw std::runtime_error(text.toStdString());
            }
            // Set before the opening, so a file that exists but fails to open also keeps
            // openLastWorkspace from offering the old session. A missing file does not set it.
            m_argumentsOpened = true;
            if (utils::hasSuffix(file, QStringLiteral("py"))) {
                // After the files before it are open and the window is up.
                const QString path = file.absoluteFilePath();
                // The path is captured by value, because the loop variables are gone when the
                // timer fires.
                QTimer::singleShot(0, this, [this, path] { runScript(path); });
            } else if (utils::hasSuffix(file, QStringLiteral("mws")))
                m_impl->openWorkspace(file.absoluteFilePath());
            else
                m_impl->openFile(file.absoluteFilePath());
        } catch (const std::exception &) {
            // Logged as a file picked in the open dialog is.
            const QStringList chain = ErrorTracer::traceFatalError();
            LOG_ERROR("%s", qPrintable(chain.join(QLatin1Char('\n'))));
            gui::messageDlg(gui::initErrorMessageBox(chain, gui::BaseMsg::DefaultTitle), this);
            break;
        }
    }
    // Runs after a failure too, so a mode chosen for these files does not carry over to the next
    // opening.
    m_impl->resetOpenModeType();
}

// Has to be called after processArguments, because files given on the command line take the place
// of the last session.
void MainWindow::openLastWorkspace()
{
    if (m_argumentsOpened)
        return;
    // On by default; a stored value that is no bool says no.
    TypedSettings *settings = m_gui.settings();
    // The raw value is read past the typed access to see what is really stored. A missing value, a
    // bool, or the text "true" or "false" in any case goes on to the typed read below; a stored
    // "1" or "yes" ends here.
    const QVariant stored = settings->QSettings::value(settings->list().name(TypedSettings::Key::LoadLastWorkspace));
    const QString text = stored.toString().toLower();
    if (stored.isValid() && stored.type() != QVariant::Bool && text != QLatin1String("true")
        && text != QLatin1String("false"))
        return;
    if (!settings->value(TypedSettings::Key::LoadLastWorkspace).toBool())
        return;
    const QFileInfo session(m_impl->defaultWorkspaceFileName());
    // closeEvent deletes this file when the window closes with nothing open, and in that case
    // there is no question to ask.
    if (!session.exists())
        return;
    const QString path = session.absoluteFilePath();
    // The short delay lets start-up go on and the window appear before the question does.
    QTimer::singleShot(150, this, [this, path] { askToOpenLastWorkspace(path); });
}

void MainWindow::runScript(const QString &path)
{
    // An empty text means success. Otherwise the text goes into the details of the message, which
    // itself names only the script.
    const QString error = python::ScriptHost::runFile(path);
    if (error.isEmpty())
        return;
    gui::WarningMsg message(tr("Скрипт Python"), tr("Скрипт %1 завершился с ошибкой").arg(path));
    message.setDetailedText(error);
    gui::messageDlg(message, this);
}

// Anything but Yes, including closing the question, leaves the window empty. Yes is the default
// button, so Enter restores the session.
void MainWindow::askToOpenLastWorkspace(const QString &path)
{
    gui::QuestionMsg question(gui::BaseMsg::DefaultTitle, tr("Открыть рабочее пространство последнего сеанса?"),
                              QMessageBox::Yes | QMessageBox::No);
    question.setDefaultButton(QMessageBox::Yes);
    if (gui::messageDlg(question, this) == QMessageBox::Yes)
        m_impl->openWorkspace(path);
}

// Drops and closing.

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag is accepted at this point; dropEvent decides by the content whether there is
    // something to open.
    event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    event->accept();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // Without urls the event is left unaccepted and nothing is opened.
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl &url : event->mimeData()->urls())
        m_impl->openFile(url.toLocalFile(), m_dropOpenMode);
    // Reset after the last file and not between files, so the state belongs to the drop as a
    // whole.
    m_impl->resetOpenModeType();
    event->acceptProposedAction();
}

// Reached once the event filters have let the close request pass. The order matters: the session
// is saved while windows and data are still there, then temporary objects are closed, running
// tasks get time to end, and the remaining data is closed by force.
void MainWindow::closeEvent(QCloseEvent *event)
{
    const QFileInfo session(m_impl->defaultWorkspaceFileName());
    if (hasObjectsToClose()) {
        // Comes before the saving, so the session is written from the prepared state.
        m_impl->prepareToClose();
        // The session file is a convenience: failing to write it must not keep the window open.
        try {
            m_impl->saveWorkspace(session.absoluteFilePath());
        } catch (const std::exception &e) {
            LOG_WARNING("%s", qPrintable(tr("Рабочий набор сеанса не сохранён в '%1': %2")
                                             .arg(session.absoluteFilePath(), QString::fromStdString(e.what()))));
        }
    } else {
        // An empty window leaves no session behind, so openLastWorkspace does not offer an
        // outdated one at the next start.
        QFile::remove(session.absoluteFilePath());
    }
    dataCatalog()->closeAllTemporaryObjects();
    // Tasks get up to one second to finish. If some still run, the window stays open with its
    // data, because closing the data would pull it from under them. The user can then close again.
    if (!concurrent::TaskThreadPool::globalInstance()->waitForAllTasks(1000)) {
        event->ignore();
        return;
    }
    // After this the data objects are closed without further questions, so nothing below may
    // refuse the closing.
    dp::forceCloseDataObjects(dataCatalog()->allDataObjectRefs());
    // Sent before the event is accepted, while the window still exists for its listeners.
    emit signalClosed();
    event->accept();
}
