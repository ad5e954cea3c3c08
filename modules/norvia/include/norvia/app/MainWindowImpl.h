#pragma once
// The document operations behind the main window: the main window, its
// actions, drag and drop, the command line, the hot-link service, the
// workspace loader and scripts reach every document operation through this
// object, by name as well ("MainWindowImpl" in the dependency container).
//
// Invariants: the stored open mode is a gui::OpenModeType value, Ask (64)
// outside of a batch that asks where data goes; the object lives as long as
// the window it is the parent of (setParentWidget).

#include <norvia/gui/OpenModeType.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/dp/DataCatalog.h>

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

class QWidget;

namespace norvia {
class Gui;
class TypedSettings;
namespace dp {
class TransactionalTable;
}
namespace render {
class Layer;
class MapItem;
} // namespace render
namespace sql {
class DataCatalogTableContext;
}
namespace gui {
class ActionManager;
class CloseRequestArbiter;
class IWindowSystem;
class LegendView;
class MapView;
class ReportView;
class TableWindow;
class WidgetManagerService;
} // namespace gui
} // namespace norvia

class MainWindowImpl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int typeShowOpen READ getTypeShowOpen WRITE setTypeShowOpen)
public:
    using OpenModeType = norvia::gui::OpenModeType;
    using DataObjectRefs = QList<norvia::dp::DataObjectRefPtr>;

    MainWindowImpl(norvia::Gui &gui, norvia::dp::DataCatalogWithSelection &catalog,
                   norvia::sql::DataCatalogTableContext &tableContext, norvia::gui::IWindowSystem &windowSystem,
                   norvia::gui::ActionManager *actionManager, norvia::gui::CloseRequestArbiter &closeArbiter,
                   QObject *parent = nullptr);
    ~MainWindowImpl() override;

    int getTypeShowOpen() const { return int(m_openMode); }
    void resetOpenModeType() { m_openMode = norvia::gui::Ask; }

    // The session workspace: "NorviaWorkspace.mws" beside the settings file.
    QString defaultWorkspaceFileName() const;

    norvia::Gui &gui() const { return m_gui; }
    norvia::dp::DataCatalogWithSelection *dataCatalog() const { return &m_catalog; }
    norvia::gui::WidgetManagerService *widgetManager() const;
    // The typed settings of the service locator; null when none is registered.
    norvia::TypedSettings *guiSettings() const;
    // The parent of dialogs; null once that widget is gone.
    QWidget *parentWidget() const;
    // Also makes the widget this object's parent.
    void setParentWidget(QWidget *widget);

    // The unsaved-edits question over the modified transactional tables among
    // the references; true when closing may go on.
    bool tryCloseTransactionalTables(const DataObjectRefs &refs);
    bool tryCloseAllTransactionalTable();
    // Every item view of the widget manager prepares to close, in its order.
    void prepareToClose();

    // The panel of open data objects, for the window's first dock.
    QWidget *createDataListView(QWidget *parent);

    QList<std::shared_ptr<norvia::dp::Table>> listTables() const;
    norvia::gui::MapView *addLayer(norvia::render::Layer *layer, OpenModeType mode);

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
    void showResultsTable(const std::shared_ptr<norvia::dp::Table> &table, norvia::gui::SelectionFlags flags);
    void showSearchDialog();
    void registerRaster();
    void openReportTemplate();
    void setActiveSubWindow(const QString &windowName);
    void setActiveSubWindow(QWidget *widget);
    void setActiveSubWindow(const norvia::dp::DataObjectPtr &dataObject);
    void setActiveFirstSubWindow();
    QList<norvia::gui::TableWindow *> newBrowser();
    norvia::gui::MapView *newMap();
    norvia::gui::ReportView *newReport();
    norvia::gui::LegendView *newLegend();
    void newThematic(norvia::gui::MapView *view, norvia::render::Layer *layer);
    void openWorkspace();
    void openWorkspace(const QString &path);
    void openWorkspaceFromString(const QString &data);
    void saveWorkspace();
    void saveWorkspace(const QString &path);
    QString saveWorkspaceToString();
    void showTableSchemaDialog(const std::shared_ptr<norvia::dp::Table> &table);
    void addRecentFile(const QString &path);
    norvia::gui::MapView *createMapViewForLayerList(const QList<norvia::render::Layer *> &layers,
                                                     const QString &title = QString());
    norvia::gui::TableWindow *showTableData(const std::shared_ptr<norvia::dp::Table> &table);
    void setTypeShowOpen(int typeShowOpen) { m_openMode = OpenModeType(typeShowOpen); }
    void onDataObjectReady(const norvia::dp::DataObjectPtr &dataObject);

signals:
    void activeWidgetChanged(QWidget *widget);
    void signalClosed();
    void currentWidgetChanged(QWidget *widget);
    void mapItemVisibilityChanged(norvia::render::MapItem *item);

private:
    norvia::Gui &m_gui;
    norvia::dp::DataCatalogWithSelection &m_catalog;
    norvia::gui::IWindowSystem &m_windowSystem;
    QPointer<norvia::gui::ActionManager> m_actionManager;
    norvia::sql::DataCatalogTableContext &m_tableContext;
    QTemporaryDir m_tempDir;
    OpenModeType m_openMode = norvia::gui::Ask;
    norvia::gui::CloseRequestArbiter &m_closeArbiter;
    QPointer<QWidget> m_parentWidget;
    QSize m_iconSize{16, 16};
};
