#pragma once
// The top-level window of the application: the document-window area in the
// centre, the dock panels, the status bar with its notification button, the
// menus and actions, and the rules for the command line, dropped files, the
// offer to reopen the last session, the current document window and closing.
// It holds no document logic: every document operation goes to
// MainWindowImpl. Made only by createMainWindow; apart from the status bar
// it owns none of the services it references, which outlive it.

#include <norvia/gui/OpenModeType.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/Panels.h>

#include <norvia/dp/DataCatalog.h>

#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include <norvia/app/MainWindowImpl.h>
class QAction;
class QDockWidget;

namespace norvia {
class Gui;
namespace render {
class Layer;
class MapItem;
} // namespace render
namespace sql {
class DataCatalogTableContext;
}
namespace web {
class AuthenticationService;
}
namespace gui {
class ActionManager;
class CloseRequestArbiter;
class IWindowSystem;
class ItemView;
class LegendView;
class MapView;
class MapViewManager;
class NotificationArea;
class ReportView;
class StatusBar;
class TableWindow;
class WidgetManagerService;
} // namespace gui
} // namespace norvia

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using OpenModeType = norvia::gui::OpenModeType;
    using PanelExtensions = norvia::gui::PanelExtensionList;

    MainWindow(MainWindowImpl *impl, norvia::Gui &gui, norvia::sql::DataCatalogTableContext &tableContext,
               norvia::gui::IWindowSystem &windowSystem, norvia::gui::ActionManager &actionManager,
               norvia::gui::CloseRequestArbiter &closeArbiter, const PanelExtensions &panels,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The document logic behind the window; null once it is gone.
    MainWindowImpl *impl() const { return m_impl; }
    norvia::gui::MapViewManager *mapViewManager() const;
    norvia::gui::IWindowSystem *windowSystem() const { return &m_windowSystem; }

    void showTableData(const std::shared_ptr<norvia::dp::Table> &table);
    void registerDataObject(const norvia::dp::DataObjectPtr &dataObject, OpenModeType mode);
    norvia::dp::DataCatalogWithSelection *dataCatalog() const;
    norvia::gui::WidgetManagerService *widgetManager() const;
    norvia::gui::MapView *addLayer(norvia::render::Layer *layer, OpenModeType mode);
    norvia::gui::MapView *addLayerInteractive(norvia::render::Layer *layer);
    std::vector<std::shared_ptr<norvia::dp::Table>> listTables() const;

    // The action of that id; logged and null when there is none.
    QAction *findAction(const QString &name) const;
    void setEnabledAction(const QString &name, bool enabled);
    // A new action of the window, triggering a slot of the receiver by name
    // (shortcut context: the window and its children).
    QAction *addAction(const QIcon &icon, const QString &text, const QString &name, QObject *receiver,
                       const char *slot, const QKeySequence &shortcut, bool enabled);
    // The same triggering a callable (shortcut context: the window).
    QAction *addAction(const QIcon &icon, const QString &text, const QString &name, QObject *receiver,
                       std::function<void()> callable, const QKeySequence &shortcut, bool enabled);
    using QMainWindow::addAction;

    // True when a document window is open or the catalog holds data objects.
    bool hasObjectsToClose() const;

    void processArguments(int argc, char **argv);
    void processArguments(const QStringList &arguments);

public slots:
    void createFile();
    void openFile();
    bool openFile(const QString &filename);
    bool openFile(const QString &filename, norvia::gui::OpenModeType openMode);
    void openDatabaseConnect();
    void openDatabaseSql();
    void closeDatabaseConnect();
    bool closeDataObjects(const QList<norvia::dp::DataObjectRefPtr> &dataObjectRefs);
    void closeDataObject();
    bool closeAllDataObjects();
    bool closeAll();
    void showSearchDialog();
    void showSqlQueryDialog();
    void registerRaster();
    void openReportTemplate();
    void setActiveSubWindow(const QString &windowName);
    void setActiveSubWindow(QWidget *widget);
    void setActiveSubWindow(const norvia::dp::DataObjectPtr &dataObject);
    void openLayersControl();
    QList<norvia::gui::TableWindow *> newBrowser();
    norvia::gui::MapView *newMap();
    norvia::gui::ReportView *newReport();
    norvia::gui::LegendView *newLegend();
    void newThematic();
    void openWorkspace();
    void openWorkspace(const QString &path);
    void saveWorkspace();
    void saveWorkspace(const QString &path);
    norvia::gui::MapView *createMapViewForLayerList(const QList<norvia::render::Layer *> &layers,
                                                     const QString &title);
    bool addDockToPanelMenu(QDockWidget *dock);
    bool removeDockFromPanelMenu(QDockWidget *dock);
    void addRecentFile(const QString &path);
    void openLastWorkspace();
    void onMapItemVisibilityChanged(norvia::render::MapItem *item);

    void setCurrentItemView(norvia::gui::ItemView *view);
    void onCurrentWidgetChanged(QWidget *widget);
    void onDataCatalogUpdated();

signals:
    void signalClosed();
    void activeWidgetChanged(QWidget *widget);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void initActionsAndTools();
    void initFileMenu();
    void initUserShortcuts();
    void addDockWidgets(const PanelExtensions &panels);
    void initNotifications();
    void initStyleCatalogActions();
    void startCoordSystemCatalogCheck();
    void onWindowActivated(QWidget *window);
    void onRecentFile(const QString &path, bool workspace);
    void askToOpenLastWorkspace(const QString &path);
    // A Python script named on the command line; its failure is shown.
    void runScript(const QString &path);
    void toggleSnapMode();
    void updateLegendAndThematic(QWidget *widget);
    QAction *addPlainAction(const QIcon &icon, const QString &text, const QString &name,
                            const QString &toolTip);

    QPointer<MainWindowImpl> m_impl;
    norvia::Gui &m_gui;
    norvia::gui::IWindowSystem &m_windowSystem;
    norvia::gui::StatusBar *m_statusBar;
    QPointer<norvia::gui::ActionManager> m_actionManager;
    norvia::sql::DataCatalogTableContext &m_tableContext;
    QPointer<norvia::gui::ItemView> m_currentItemView;
    const OpenModeType m_dropOpenMode = norvia::gui::Ask;
    norvia::gui::CloseRequestArbiter &m_closeArbiter;
    bool m_argumentsOpened = false;

    norvia::gui::NotificationArea *m_notificationArea = nullptr;
    // Registered in the service locator while the window lives.
    norvia::web::AuthenticationService *m_authenticationService = nullptr;
};
