#pragma once
// The main window's commands over the edits of its tables: which layer of a
// map takes edits ("ToggleEdit"), the history of the active window's table
// ("Undo", "Redo"), deleting the selected objects ("DeleteSelected"), the
// properties of a selected object ("PropsSelection", and a double click on
// one, "DoubleClickOnGeometry"), saving or dropping the unsaved edits
// ("SaveTables", "RestoreTables"), and the clipboard of objects ("Copy",
// "Cut", "Paste", "PasteAttributes": see ObjectClipboard.h) and the table
// window's rows ("InsertRow", "RemoveRow").

#include <norvia/dp/TransactionalTable.h>

#include <QObject>
#include <QPointer>

class QMimeData;

namespace norvia::dp {
class DataCatalog;
class SelectionManager;
} // namespace norvia::dp

namespace norvia::render {
class Layer;
class Map;
}

namespace norvia::gui {
class ActionManager;
class MapView;
class WidgetManagerService;
} // namespace norvia::gui

namespace norvia {

struct ClipboardObject;

class EditCommands : public QObject
{
    Q_OBJECT
public:
    // Registers the commands with the manager; `window` is the parent of their questions.
    EditCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, dp::DataCatalog &catalog,
                 dp::SelectionManager *selection, QWidget *window);
    ~EditCommands() override;

    // The table whose history the active window shows: a map's editable
    // layer's, a table window's; null when it keeps none.
    std::shared_ptr<dp::TransactionalTable> activeTable() const;
    // The catalog's tables with edits to save.
    QList<std::shared_ptr<dp::TransactionalTable>> modifiedTables() const;

    void toggleEdit();
    // The active table's history, else the changes of the active map's
    // raster layers of objects (kit maps) that keep their own.
    void undo();
    void redo();
    // The chosen rows or selected objects of the active table, else the
    // selected objects of the active map's raster layers of objects.
    void deleteSelected();
    // The first selected object of the active map in the item properties
    // dialog: editable on the map's editable layer, shown only elsewhere.
    // Without a selected table feature, the first object selected in a layer
    // that keeps objects of its own (a kit map) is shown, read only.
    void showProperties();
    // False when a save failed or was cancelled (the edits stay).
    bool saveTables();
    void restoreTables();
    // The selected objects of the active map (every shown layer) or the
    // selected rows of the table window go on the clipboard.
    void copy();
    // Copies the editable layer's selected objects and deletes them in one step.
    void cut();
    // The clipboard's objects enter the active map's editable layer in one
    // step, fields matched by name, carried into the layer's system; the
    // fields the layer lacks are named. Without an editable layer they go
    // into a layer of objects (a kit map) where its dialog says.
    void paste();
    // The first clipboard object's values go into the fields of the same
    // name of the selected objects (or table rows), one step.
    void pasteAttributes();
    // An empty row at the end of the table window's table.
    void insertRow();

private:
    // The objects copy() puts on the clipboard; with `editableOnly` those of the editable layer alone.
    QList<ClipboardObject> selectedObjects(bool editableOnly) const;
    // The selected rows of the active table window, else the table's selection.
    QList<dp::FeatureId> chosenIds(const dp::Table &table) const;
    // The active map's layers whose objects a raster-as-vector extension edits.
    QList<render::Layer *> objectLayers() const;
    void deleteSelectedObjects();
    // The clipboard's objects into the chosen (or first) layer of objects of
    // the active map, where the layer's own dialog says.
    void pasteIntoObjects(const QMimeData &data);
    void follow(const dp::DataObjectPtr &object);
    void followActiveMap();
    void updateActions();
    render::Map *activeMap() const;
    // The first selected object of the map's layers that keep objects of their own, if any.
    void showLayerObjectProperties(gui::MapView &view);

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    dp::DataCatalog &m_catalog;
    QPointer<dp::SelectionManager> m_selection;
    QPointer<QWidget> m_window;
    QPointer<render::Map> m_followedMap;
};

} // namespace norvia
