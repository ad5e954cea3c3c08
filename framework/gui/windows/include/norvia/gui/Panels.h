#pragma once
// Dock panels the main window installs. A panel extension makes its dock
// for a window (the window owns the dock) and says where it goes. Dock
// object names: "layerDock", "notificationDock", "informationDock",
// "consoleDock", "tableNodeDock", "activeToolDock", "findSubWindowDock".

#include <norvia/gui/ActionManager.h>

#include <QDockWidget>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMainWindow;
class QMetaMethod;

namespace norvia {
class Gui;
}
namespace norvia::dp {
class DataCatalogWithSelection;
class SelectionManager;
} // namespace norvia::dp
namespace norvia::di {
class DependencyContainer;
class NamedMethod;
}
namespace norvia::plugin {
class ExtensionManager;
}
namespace norvia::render {
class MapItem;
class TableLayer;
}

namespace norvia::gui {

class ActiveToolPanelMediator;
class IWindowSystem;
class InformationMediator;
class LayerControlWidget;
class LayerPropertyWidgetExtension;
class MapView;
class MapViewManager;
class UserInteractionMediator;

struct PanelParameters
{
    Qt::DockWidgetArea area = Qt::LeftDockWidgetArea;
    // The dock starts hidden (the close arbiter keeps it so).
    bool hidden = false;
};

class PanelExtension
{
public:
    virtual ~PanelExtension();
    virtual PanelParameters parameters() const = 0;
    // A new dock, child of the window.
    virtual QDockWidget *create(QMainWindow *window) = 0;
};

using PanelExtensionList = std::vector<std::unique_ptr<PanelExtension>>;

class ActiveToolPanelExtension : public PanelExtension
{
public:
    explicit ActiveToolPanelExtension(ActiveToolPanelMediator *mediator);
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;

private:
    QPointer<ActiveToolPanelMediator> m_mediator;
};

// The features of the table node chosen elsewhere (a plain list here).
class TableNodePanelExtension : public PanelExtension
{
public:
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;
};

// The log of the application's info and warning signals.
class ConsolePanelExtension : public PanelExtension
{
public:
    explicit ConsolePanelExtension(Gui &gui);
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;

private:
    QPointer<Gui> m_gui;
};

class InformationPanelExtension : public PanelExtension
{
public:
    explicit InformationPanelExtension(InformationMediator *mediator);
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;

private:
    QPointer<InformationMediator> m_mediator;
};

class NotificationPanelExtension : public PanelExtension
{
public:
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;
};

// A command of the layer control's context menu on its current item.
class LayerControlActionExtension
{
public:
    virtual ~LayerControlActionExtension();
    virtual QString actionId() const = 0;
    virtual QString text() const = 0;
    // Whether the command applies to the item of the view.
    virtual bool accepts(MapView *view, render::MapItem *item) const;
    virtual void trigger(MapView *view, render::MapItem *item) = 0;
};

using LayerControlActionList = std::vector<std::unique_ptr<LayerControlActionExtension>>;

// The layer control's commands. Those that need a service the framework
// does not have yet are offered disabled.
#define NORVIA_LAYER_ACTION(Name)                                                  \
    class Name : public LayerControlActionExtension                                \
    {                                                                              \
    public:                                                                        \
        QString actionId() const override;                                         \
        QString text() const override;                                             \
        bool accepts(MapView *view, render::MapItem *item) const override;         \
        void trigger(MapView *view, render::MapItem *item) override;               \
    };
NORVIA_LAYER_ACTION(MapViewPropertiesActionExtension)
NORVIA_LAYER_ACTION(ChangeCsActionExtension)
NORVIA_LAYER_ACTION(ClearCosmeticActionExtension)
NORVIA_LAYER_ACTION(ShowEntireLayerActionExtension)
NORVIA_LAYER_ACTION(RenameItemActionExtension)
NORVIA_LAYER_ACTION(GroupLayerActionExtension)
NORVIA_LAYER_ACTION(UngroupLayerActionExtension)
NORVIA_LAYER_ACTION(AddGroupActionExtension)
NORVIA_LAYER_ACTION(TabFileMetadataActionExtension)
NORVIA_LAYER_ACTION(DuplicateMapActionExtension)
// The item one place up or down in its group (up: drawn later, over the other).
NORVIA_LAYER_ACTION(MoveLayerUpActionExtension)
NORVIA_LAYER_ACTION(MoveLayerDownActionExtension)
// Deletes a thematic map; its legend rows go with it.
NORVIA_LAYER_ACTION(RemoveThematicActionExtension)
#undef NORVIA_LAYER_ACTION

// A table layer's own dialog, or the page of the first layer-property
// extension that answers for the layer.
class LayerPropertiesActionExtension : public LayerControlActionExtension
{
public:
    explicit LayerPropertiesActionExtension(plugin::ExtensionManager *extensions);
    QString actionId() const override;
    QString text() const override;
    bool accepts(MapView *view, render::MapItem *item) const override;
    void trigger(MapView *view, render::MapItem *item) override;

private:
    LayerPropertyWidgetExtension *extensionFor(render::MapItem *item) const;

    QPointer<plugin::ExtensionManager> m_extensions;
};

// Asks, through the dependency container's "MainWindowImpl", to show the
// layer's table, its schema or the thematic dialog. The slot is resolved
// when that service is published: one without it stops the start.
class ContainerActionExtension : public LayerControlActionExtension
{
public:
    ContainerActionExtension(di::DependencyContainer *container, const char *signature);
    ~ContainerActionExtension() override;
    bool accepts(MapView *view, render::MapItem *item) const override;

protected:
    std::unique_ptr<di::NamedMethod> m_method;
};
class ShowTableDataActionExtension : public ContainerActionExtension
{
public:
    explicit ShowTableDataActionExtension(di::DependencyContainer *container);
    QString actionId() const override;
    QString text() const override;
    void trigger(MapView *view, render::MapItem *item) override;
};
class ShowSchemaActionExtension : public ContainerActionExtension
{
public:
    explicit ShowSchemaActionExtension(di::DependencyContainer *container);
    QString actionId() const override;
    QString text() const override;
    void trigger(MapView *view, render::MapItem *item) override;
};
class AddThematicsActionExtension : public ContainerActionExtension
{
public:
    explicit AddThematicsActionExtension(di::DependencyContainer *container);
    QString actionId() const override;
    QString text() const override;
    void trigger(MapView *view, render::MapItem *item) override;
};

class CloseMapActionExtension : public LayerControlActionExtension
{
public:
    explicit CloseMapActionExtension(IWindowSystem *windows);
    QString actionId() const override;
    QString text() const override;
    bool accepts(MapView *view, render::MapItem *item) const override;
    void trigger(MapView *view, render::MapItem *item) override;

private:
    QPointer<IWindowSystem> m_windows;
};

class SelectAllOnLayerActionExtension : public LayerControlActionExtension
{
public:
    explicit SelectAllOnLayerActionExtension(dp::SelectionManager *selection);
    QString actionId() const override;
    QString text() const override;
    bool accepts(MapView *view, render::MapItem *item) const override;
    void trigger(MapView *view, render::MapItem *item) override;

private:
    QPointer<dp::SelectionManager> m_selection;
};

class LayerControlPanelExtension : public PanelExtension
{
public:
    LayerControlPanelExtension(dp::DataCatalogWithSelection *catalog, MapViewManager *mapViews, Gui &gui,
                               UserInteractionMediator *interaction, IWindowSystem *windows,
                               LayerControlActionList actions);
    ~LayerControlPanelExtension() override;
    PanelParameters parameters() const override;
    // The dock's widget is a LayerControlWidget; the actions move to the dock.
    QDockWidget *create(QMainWindow *window) override;

private:
    QPointer<MapViewManager> m_mapViews;
    LayerControlActionList m_actions;
};

// A filter line over the titles of the document windows.
class FindSubWindowPanelExtension : public PanelExtension
{
public:
    FindSubWindowPanelExtension(IWindowSystem *windows, QWidget *parent = nullptr);
    PanelParameters parameters() const override;
    QDockWidget *create(QMainWindow *window) override;

private:
    QPointer<IWindowSystem> m_windows;
};

// The layer control inside a dock made by LayerControlPanelExtension.
LayerControlWidget *layerControlOf(QDockWidget *dock);

} // namespace norvia::gui
