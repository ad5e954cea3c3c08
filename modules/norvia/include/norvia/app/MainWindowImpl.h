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
#include <norvia/dp/Selection.h>

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

class QListWidgetItem;
class QWidget;

namespace norvia {
class Gui;
class TypedSettings;
namespace dp {
class Raster;
class TransactionalTable;
}
namespace render {
class Layer;
class MapItem;
} // namespace render
namespace sql {
class DataCatalogTableContext;
}
class MainDataObjectExporter;
namespace gui {
class ActionManager;
class CloseRequestArbiter;
class DataObjectOpenerExtension;
class ExportFileAction;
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
    norvia::gui::IWindowSystem &windowSystem() const { return m_windowSystem; }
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

    // Where a layer goes: NoMapWindows without map windows, NewWindow
    // without an active (not embedded) map view, else the user's answer
    // (Ask when cancelled), with ApplyForAll when "for all" was ticked.
    OpenModeType chooseOpenWindowModeIndex(QWidget *parent, const QString &name);
    // The view the layer went into; null when nothing was added (the
    // caller still owns the layer then).
    norvia::gui::MapView *addLayer(norvia::render::Layer *layer, OpenModeType mode);
    norvia::gui::MapView *layerAddInNewWindow(norvia::render::Layer *layer);
    norvia::gui::MapView *layerAddInCurrentWindow(norvia::render::Layer *layer);
    // Null for an index outside the window list or a window that shows no map.
    norvia::gui::MapView *layerAddInSpecificWindow(norvia::render::Layer *layer, int index);

    // Registers the object in the catalog and shows it as the mode says;
    // failures come nested in "Добавление объекта %0 (тип %1) прошло неудачно".
    norvia::dp::DataObjectPtr addDataObject(const norvia::dp::DataObjectPtr &object, OpenModeType mode);
    norvia::dp::DataObjectPtr registerDataObject(const norvia::dp::DataObjectPtr &object, OpenModeType mode);
    // A writable file's table wrapped as a transactional table with the
    // edits of its log replayed; null when the user gave up opening it.
    static norvia::dp::DataObjectPtr wrapAndRecover(const norvia::dp::DataObjectPtr &object, const QFileInfo &file,
                                                    QWidget *parent);
    // The object added (null when nothing was), the file in the recent files.
    norvia::dp::DataObjectPtr addDataObjectFromFile(const norvia::dp::DataObjectPtr &object, const QFileInfo &file,
                                                    OpenModeType mode);

    // Registration of views as sub-windows; answers the sub-window.
    QWidget *addTableView(norvia::gui::TableWindow *window);
    QWidget *addMapView(norvia::gui::MapView *view);
    QWidget *addReportView(norvia::gui::ReportView *view);
    enum ArrangeStatus { NoArrange = 0, Arrange = 1 };
    QWidget *addLegendView(norvia::gui::LegendView *view, ArrangeStatus arrange);
    norvia::gui::LegendView *createLegendView(norvia::gui::MapView *view);

    // Results and export.
    norvia::gui::ExportFileAction *makeExportFileAction();
    QList<QFileInfo> execExportDataObjectWithoutOpen(norvia::gui::ExportFileAction *action,
                                                     const norvia::dp::DataObjectPtr &object);
    bool execExportDataObject(norvia::gui::ExportFileAction *action, const norvia::dp::DataObjectPtr &object);
    norvia::dp::DataObjectPtr getDataObjectForExport(const QList<norvia::dp::DataObjectPtr> &candidates);
    struct DataObjectDescriptor
    {
        norvia::dp::DataObjectPtr object;
        QString name;
    };
    norvia::dp::DataObjectPtr chooseDataObjectFromList(const QList<DataObjectDescriptor> &descriptors);

    // New windows from open data.
    norvia::gui::MapView *newChoosenMap(const QList<QListWidgetItem *> &items, const DataObjectRefs &refs);
    norvia::render::Layer *createLayer(QListWidgetItem *item, const DataObjectRefs &refs);

    // Rasters: the registration window or a direct addition (hasOwnBinding).
    void startRasterRegister(const std::shared_ptr<norvia::dp::Raster> &raster, bool returnRasterBack);
    // The raster added, null when nothing was (a cancelled system choice).
    norvia::dp::DataObjectPtr addOpenRaster(const std::shared_ptr<norvia::dp::Raster> &raster, OpenModeType mode);
    // With setting 14 on, a TAB file is written for the raster first.
    norvia::dp::DataObjectPtr addTabDataObjectForRaster(const std::shared_ptr<norvia::dp::Raster> &raster,
                                                        OpenModeType mode);
    // True when the file was dealt with by the pyramid offer and must not be opened as it is.
    bool tryOpenGdalPyramid(const QFileInfo &file);

    // A plug-in's opener action: made in the action manager, run on the
    // window, its objects shown as they come.
    void registerExtension(norvia::gui::DataObjectOpenerExtension *extension);

    // Database objects get a fresh log in the temporary directory, never replayed.
    void dataObjectReadyDb(const norvia::dp::DataObjectPtr &object);

public slots:
    void createFile();
    void openFile();
    bool openFile(const QString &filename);
    bool openFile(const QString &filename, norvia::gui::OpenModeType openMode);
    // Opens without a question: through the provider of that id when one
    // takes the file, else the first for its suffix.
    bool openWithCategory(const QString &filename, const QString &providerId, norvia::gui::OpenModeType openMode);
    void openDatabaseConnect();
    void openDatabaseSql();
    void closeDatabaseConnect();
    bool closeDataObjects(const QList<norvia::dp::DataObjectRefPtr> &dataObjectRefs);
    void closeDataObject();
    bool closeAllDataObjects();
    bool closeAll();
    void showResultsTable(const std::shared_ptr<norvia::dp::Table> &table, norvia::gui::SelectionFlags flags);
    void showSearchDialog();
    // The SQL query command: its result enters the catalogue and is shown as the dialog says.
    void showSqlQueryDialog();
    // The features of the last selection made that are still selected; empty when none are.
    norvia::dp::Selection lastSelection() const;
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
    // A copy of the view in a new window, made through a workspace of that view alone.
    void duplicateMapView(norvia::gui::MapView *view);
    void duplicateTableView(norvia::gui::TableWindow *view);
    // A second window with the report's page and items, showing the same maps.
    void duplicateReportView(norvia::gui::ReportView *view);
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
    // The object of a web service's TAB file, or of a raster TAB file a
    // plug-in claims; null for any other file.
    norvia::dp::DataObjectPtr openWebTabFile(const QFileInfo &file);
    // The references of the catalog sorted for choice lists (stable).
    DataObjectRefs sortedRefs(const DataObjectRefs &refs) const;
    std::unique_ptr<norvia::render::Layer> layerFor(const norvia::dp::DataObjectPtr &object) const;
    void showOnMaps(const DataObjectRefs &refs);
    void addSubWindowTail(QWidget *view, QWidget *wrapper, bool arbiterFilter);
    // A new document window at two thirds of the area, wholly inside it, below and right of the one before.
    void placeNewWindow(QWidget *window) const;
    void closeDatabaseSource(const std::shared_ptr<norvia::dp::DataSource> &source);

    norvia::Gui &m_gui;
    norvia::dp::DataCatalogWithSelection &m_catalog;
    const norvia::dp::Table *m_lastSelected = nullptr;
    norvia::gui::IWindowSystem &m_windowSystem;
    QPointer<norvia::gui::ActionManager> m_actionManager;
    norvia::sql::DataCatalogTableContext &m_tableContext;
    QTemporaryDir m_tempDir;
    OpenModeType m_openMode = norvia::gui::Ask;
    norvia::gui::CloseRequestArbiter &m_closeArbiter;
    std::unique_ptr<norvia::MainDataObjectExporter> m_exporter;
    QPointer<QWidget> m_parentWidget;
    QSize m_iconSize{16, 16};
};
