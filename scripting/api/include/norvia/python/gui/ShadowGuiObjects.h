#pragma once
// What scripts reach of the interface through the Gui: the selection, the
// document windows and the workspace. Each watches what it wraps; once
// that is gone it raises the inner-object message of its type.

#include <norvia/python/gui/ShadowViews.h>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>
#include <vector>

class QDockWidget;
class QIcon;
class QMainWindow;
class QMdiSubWindow;
class QMouseEvent;

namespace norvia {
class Gui;
namespace dp {
class DataObject;
class SelectionManager;
class Table;
} // namespace dp
namespace gui {
class MapViewManager;
class WidgetManagerService;
} // namespace gui
} // namespace norvia

namespace norvia::python::render {
class ShadowLayer;
}

namespace norvia::python::gui {

class ShadowGui;

// The application's one selection: the ids of one table.
class ShadowSelectionManager
{
public:
    explicit ShadowSelectionManager(const ShadowGui &gui);

    // The table of the selection (as the catalog holds it); null when nothing is selected.
    std::shared_ptr<norvia::dp::DataObject> table() const;
    int count() const;
    // In the table's id order.
    QVector<int> ids() const;
    void clear();
    // Replaces the selection; no ids clear it. "Not a table" for any other object.
    void set(const std::shared_ptr<norvia::dp::DataObject> &table, const QVector<int> &ids);
    // Extends the selection of that same table.
    void add(const std::shared_ptr<norvia::dp::DataObject> &table, const QVector<int> &ids);
    // Shrinks the selection; another table than the selection's changes nothing.
    void remove(const std::shared_ptr<norvia::dp::DataObject> &table, const QVector<int> &ids);
    // Null once it is gone.
    norvia::dp::SelectionManager *inner() const;

private:
    norvia::dp::SelectionManager &alive() const;
    const norvia::dp::Table *selectedTable() const;

    QPointer<Gui> m_gui;
    QPointer<norvia::dp::SelectionManager> m_manager;
};

class ShadowWidgetManager
{
public:
    // "Gui is not initialized." without a Gui.
    explicit ShadowWidgetManager(const ShadowGui &gui);

    // The document windows in the order they opened; other widgets are skipped.
    std::vector<std::unique_ptr<ShadowView>> views() const;
    std::unique_ptr<ShadowView> active() const;
    // Inside a window of the window area only that window is activated;
    // elsewhere the widget becomes the active view (the current map view
    // when it is a map).
    void activate(QWidget *widget);
    // Closes the window around the widget; the widget goes only when its
    // window agreed to close.
    void close(QWidget *widget);
    // Null once it is gone.
    norvia::gui::WidgetManagerService *service() const;

private:
    QPointer<norvia::gui::WidgetManagerService> m_service;
    QPointer<norvia::gui::MapViewManager> m_mapViews;
};

// Workspaces through the main window's own commands; in a process without
// one, the workspace's data objects join the Gui's catalog and the catalog's
// objects and the Gui's views are saved.
class ShadowWorkspace
{
public:
    explicit ShadowWorkspace(const ShadowGui &gui);

    void load_file(const QString &fileName);
    void load_string(const QString &data);
    void save_file(const QString &fileName);
    QString save_string();

private:
    // Null without a main window.
    QObject *mainWindow() const;

    QPointer<Gui> m_gui;
};

// The application's main window.
class ShadowMainWindow
{
public:
    // Null, or a window that is not the application's, leaves it empty.
    explicit ShadowMainWindow(QMainWindow *window);
    // The running program's main window.
    static ShadowMainWindow running();
    // A new main window over the Gui, for a process of its own; the window
    // shows and is owned by the Python process until it closes.
    static ShadowMainWindow create(const ShadowGui &gui);

    QMainWindow *qt_object() const;
    void open_workspace(const QString &fileName);
    void save_workspace(const QString &fileName);
    // Shows the view in a window of the main window; that window, or null.
    QMdiSubWindow *add(const ShadowView &view);
    // False, and nothing changes, for a dock the window holds already; a
    // null icon leaves the dock's own.
    bool addDockWidget(QDockWidget *dock, Qt::DockWidgetArea area, const QIcon &icon);
    void removeDockWidget(QDockWidget *dock);
    // The layer in a map window: the one the user chooses, the current one
    // or a new one; the window's view, none when nothing took the layer (a
    // gone layer, a cancelled choice). A map's layer goes in as a copy.
    std::unique_ptr<ShadowMapView> addLayerInteractive(render::ShadowLayer &layer);
    std::unique_ptr<ShadowMapView> addLayerCurrentMap(render::ShadowLayer &layer);
    std::unique_ptr<ShadowMapView> addLayerNewMap(render::ShadowLayer &layer);
    // A window of its own showing the page; titled with the application's name when the caption is empty.
    static QWidget *showHtmlUrl(const QString &caption, const QUrl &url);

private:
    QMainWindow &alive() const;
    template <class Add>
    std::unique_ptr<ShadowMapView> addLayer(render::ShadowLayer &layer, Add add);

    QPointer<QMainWindow> m_window;
};

// Selection in a view as the mouse makes it; a view that is no map window
// (or one that is gone) selects nothing.
struct ShadowGuiUtils
{
    static void selectByMouseClick(const ShadowView &view, QMouseEvent *event);
    static void selectByRect(const ShadowView &view, const QRectF &sceneRect, Qt::KeyboardModifiers modifiers);
};

// The application object's names, style and settings format, as the program sets them.
void initializeApplication();

} // namespace norvia::python::gui
