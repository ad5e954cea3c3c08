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
#undef NORVIA_LAYER_ACTION

class LayerPropertiesActionExtension : public LayerControlActionExtension
{
public:
    explicit LayerPropertiesActionExtension(plugin::ExtensionManager *extensions);
    QString actionId() const override;
    QString text() const override;
    bool accepts(MapView *view, render::MapItem *item) const override;
    void trigger(MapView *view, render::MapItem *item) override;
};

// Runs a document operation of the dependency container's "MainWindowImpl"
// on the layer's table: its table window, schema dialog or thematic map.
class ContainerActionExtension : public LayerControlActionExtension
{
public:
    explicit ContainerActionExtension(di::DependencyContainer *container) : m_container(container) {}
    bool accepts(MapView *view, render::MapItem *item) const override;
    void trigger(MapView *view, render::MapItem *item) override;

protected:
    // The operation's signature; one MainWindowImpl lacks throws std::logic_error.
    virtual const char *signature() const = 0;
    virtual void invoke(const QMetaMethod &method, QObject *receiver, MapView *view, render::TableLayer *layer) = 0;

    di::DependencyContainer *m_container;
};
#define NORVIA_CONTAINER_ACTION(Name)                                                                      \
    class Name : public ContainerActionExtension                                                           \
    {                                                                                                      \
    public:                                                                                                \
        using ContainerActionExtension::ContainerActionExtension;                                          \
        QString actionId() const override;                                                                 \
        QString text() const override;                                                                     \
                                                                                                           \
    protected:                                                                                             \
        const char *signature() const override;                                                            \
        void invoke(const QMetaMethod &method, QObject *receiver, MapView *view, render::TableLayer *layer) override; \
    };
NORVIA_CONTAINER_ACTION(ShowTableDataActionExtension)
NORVIA_CONTAINER_ACTION(ShowSchemaActionExtension)
NORVIA_CONTAINER_ACTION(AddThematicsActionExtension)
#undef NORVIA_CONTAINER_ACTION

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
