#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/ItemView.h>
#include <norvia/gui/Menus.h>
#include <norvia/gui/ModifiedTablesDialog.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/utils/Exceptions.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>

using namespace norvia;

namespace {

// The operations that come with the document and workspace work; until then
// they say which operation was asked for.
[[noreturn]] void notImplemented(const char *operation)
{
    throw err::NotImplementedOperation(QStringLiteral("MainWindowImpl::%1").arg(QLatin1String(operation)));
}

} // namespace

MainWindowImpl::MainWindowImpl(Gui &gui, dp::DataCatalogWithSelection &catalog,
                               sql::DataCatalogTableContext &tableContext, gui::IWindowSystem &windowSystem,
                               gui::ActionManager *actionManager, gui::CloseRequestArbiter &closeArbiter,
                               QObject *parent)
    : QObject(parent), m_gui(gui), m_catalog(catalog), m_windowSystem(windowSystem), m_actionManager(actionManager),
      m_tableContext(tableContext), m_closeArbiter(closeArbiter)
{
    m_gui.dependencyContainer()->registerService(this, QString::fromLatin1(metaObject()->className()));
}

MainWindowImpl::~MainWindowImpl()
{
    m_gui.pluginManager()->preUnload();
}

QString MainWindowImpl::defaultWorkspaceFileName() const
{
    return QFileInfo(m_gui.settings()->fileName()).absoluteDir().filePath(QStringLiteral("NorviaWorkspace.mws"));
}

gui::WidgetManagerService *MainWindowImpl::widgetManager() const
{
    return m_gui.widgetManagerService();
}

TypedSettings *MainWindowImpl::guiSettings() const
{
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

QWidget *MainWindowImpl::parentWidget() const
{
    return m_parentWidget;
}

void MainWindowImpl::setParentWidget(QWidget *widget)
{
    m_parentWidget = widget;
    setParent(widget);
}

bool MainWindowImpl::tryCloseTransactionalTables(const DataObjectRefs &refs)
{
    QList<dp::TransactionalTablePtr> modified;
    for (const auto &table : dp::findTransationalTables(refs)) {
        if (dp::isModified(*table))
            modified.append(table);
    }
    gui::ModifiedTablesDialog dialog(parentWidget());
    dp::UnsavedTableHistory &history = dialog;
    history.setAllTables(modified);
    return history.handleUnsavedWork();
}

bool MainWindowImpl::tryCloseAllTransactionalTable()
{
    return tryCloseTransactionalTables(m_catalog.allDataObjectRefs());
}

void MainWindowImpl::prepareToClose()
{
    for (QWidget *widget : widgetManager()->allWidgets()) {
        if (auto *view = qobject_cast<gui::ItemView *>(widget))
            view->prepareToClose();
    }
}

QWidget *MainWindowImpl::createDataListView(QWidget *parent)
{
    auto *panel = new gui::DataCatalogWidget(parent);
    panel->listView()->createActions();
    panel->setView(&m_catalog);
    return panel;
}

QList<std::shared_ptr<dp::Table>> MainWindowImpl::listTables() const
{
    notImplemented("listTables");
}

gui::MapView *MainWindowImpl::addLayer(render::Layer *, OpenModeType)
{
    notImplemented("addLayer");
}

void MainWindowImpl::createFile()
{
    notImplemented("createFile");
}

void MainWindowImpl::openFile()
{
    notImplemented("openFile()");
}

bool MainWindowImpl::openFile(const QString &)
{
    notImplemented("openFile(QString)");
}

bool MainWindowImpl::openFile(const QString &, gui::OpenModeType)
{
    notImplemented("openFile(QString,OpenModeType)");
}

void MainWindowImpl::openDatabaseConnect()
{
    notImplemented("openDatabaseConnect");
}

void MainWindowImpl::openDatabaseSql()
{
    notImplemented("openDatabaseSql");
}

void MainWindowImpl::closeDatabaseConnect()
{
    notImplemented("closeDatabaseConnect");
}

bool MainWindowImpl::closeDataObjects(const QList<dp::DataObjectRefPtr> &dataObjectRefs)
{
    if (!tryCloseTransactionalTables(dataObjectRefs))
        return false;
    dp::forceCloseDataObjects(dataObjectRefs);
    return true;
}

void MainWindowImpl::closeDataObject()
{
    notImplemented("closeDataObject");
}

bool MainWindowImpl::closeAllDataObjects()
{
    return closeDataObjects(m_catalog.allDataObjectRefs());
}

bool MainWindowImpl::closeAll()
{
    notImplemented("closeAll");
}

void MainWindowImpl::showResultsTable(const std::shared_ptr<dp::Table> &, gui::SelectionFlags)
{
    notImplemented("showResultsTable");
}

void MainWindowImpl::showSearchDialog()
{
    notImplemented("showSearchDialog");
}

void MainWindowImpl::registerRaster()
{
    notImplemented("registerRaster");
}

void MainWindowImpl::openReportTemplate()
{
    notImplemented("openReportTemplate");
}

void MainWindowImpl::setActiveSubWindow(const QString &)
{
    notImplemented("setActiveSubWindow(QString)");
}

void MainWindowImpl::setActiveSubWindow(QWidget *)
{
    notImplemented("setActiveSubWindow(QWidget*)");
}

void MainWindowImpl::setActiveSubWindow(const dp::DataObjectPtr &)
{
    notImplemented("setActiveSubWindow(DataObjectPtr)");
}

void MainWindowImpl::setActiveFirstSubWindow()
{
    notImplemented("setActiveFirstSubWindow");
}

QList<gui::TableWindow *> MainWindowImpl::newBrowser()
{
    notImplemented("newBrowser");
}

gui::MapView *MainWindowImpl::newMap()
{
    notImplemented("newMap");
}

gui::ReportView *MainWindowImpl::newReport()
{
    notImplemented("newReport");
}

gui::LegendView *MainWindowImpl::newLegend()
{
    notImplemented("newLegend");
}

void MainWindowImpl::newThematic(gui::MapView *, render::Layer *)
{
    notImplemented("newThematic");
}

void MainWindowImpl::openWorkspace()
{
    notImplemented("openWorkspace()");
}

void MainWindowImpl::openWorkspace(const QString &)
{
    notImplemented("openWorkspace(QString)");
}

void MainWindowImpl::openWorkspaceFromString(const QString &)
{
    notImplemented("openWorkspaceFromString");
}

void MainWindowImpl::saveWorkspace()
{
    notImplemented("saveWorkspace()");
}

void MainWindowImpl::saveWorkspace(const QString &)
{
    notImplemented("saveWorkspace(QString)");
}

QString MainWindowImpl::saveWorkspaceToString()
{
    notImplemented("saveWorkspaceToString");
}

void MainWindowImpl::showTableSchemaDialog(const std::shared_ptr<dp::Table> &)
{
    notImplemented("showTableSchemaDialog");
}

void MainWindowImpl::addRecentFile(const QString &path)
{
    if (!m_actionManager)
        return;
    if (QAction *action = m_actionManager->actionByName(QStringLiteral("RecentFilesMenu")))
        if (auto *menu = qobject_cast<gui::RecentFilesMenu *>(action->menu()))
            menu->addRecentFile(path);
}

gui::MapView *MainWindowImpl::createMapViewForLayerList(const QList<render::Layer *> &, const QString &)
{
    notImplemented("createMapViewForLayerList");
}

gui::TableWindow *MainWindowImpl::showTableData(const std::shared_ptr<dp::Table> &)
{
    notImplemented("showTableData");
}

void MainWindowImpl::onDataObjectReady(const dp::DataObjectPtr &)
{
    notImplemented("onDataObjectReady");
}
