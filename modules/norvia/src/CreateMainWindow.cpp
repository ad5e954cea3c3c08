/*
 * Assembles the main window of one Gui and returns it as a raw pointer that the caller owns.
 * Services come from the Gui, and controllers for tiling, closing, map tools and styles are put
 * into extension wrappers and registered with the action manager, the tools with the tool
 * controller manager too. MainWindowImpl and then MainWindow are built over the window system,
 * which stays in a local unique_ptr until the finished window can become its parent. The
 * file-level GuiBound objects supply what windows of the same Gui share. Ownership moves in small
 * steps, so the order of the later statements matters.
 */
#include <norvia/app/CreateMainWindow.h>

#include <norvia/app/DiHelpers.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/MainWindowImpl.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionExtensionConsumer.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/GuiBound.h>
#include <norvia/gui/HotLinkTool.h>
#include <norvia/gui/Information.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/ObjectStyleActionController.h>
#include <norvia/gui/Panels.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/core/sql/DataCatalogTableContext.h>

#include <norvia/TypedSettings.h>

#include <QMdiSubWindow>
#include <QPointer>

using namespace norvia;
namespace ids = norvia::gui::ActionIds;

namespace {

using Category = gui::RibbonId::Category;

// Shared by every window of one Gui; made again for a later Gui, since the
// services they hold die with their own.
gui::GuiBound<gui::InformationMediator> informationMediator([](Gui &) {
    return std::make_shared<gui::InformationMediator>(QList<gui::InformationDialogExtension *>());
});
// The tool wrappers below take an id and a placement at construction. These blank objects fill
// those parameters, and the real values follow through setActionId and setRibbonInfo.
gui::GuiBound<QString> emptyId([](Gui &) { return std::make_shared<QString>(); });
gui::GuiBound<gui::RibbonActionInfo> emptyPlacement([](Gui &) { return std::make_shared<gui::RibbonActionInfo>(); });
// Built over the Gui's own catalog. The same instance goes to MainWindowImpl and to MainWindow, so
// both work with one context.
gui::GuiBound<sql::DataCatalogTableContext> tableContext([](Gui &gui) {
    return std::make_shared<sql::DataCatalogTableContext>(gui.dataCatalog());
});
gui::GuiBound<gui::CloseRequestArbiter> closeArbiter([](Gui &gui) {
    return std::make_shared<gui::CloseRequestArbiter>(gui.widgetManagerService());
});

template <class Controller>
using ActionWrapper = norvia_di_actions::ActionExtensionWrapper<Controller>;

// Takes over the controller and returns a wrapper that is ready to register. The constructor gets
// a blank id and placement, and both are then filled from the text, so the id and category are
// written once, in the ActionText. For the tile command this gives the id MdiTile and a placement
// whose first two fields are empty and whose third is Category::Mode.
template <class Controller>
std::unique_ptr<ActionWrapper<Controller>> wrapAction(const ActionText &text, std::unique_ptr<Controller> controller)
{
    auto wrapper = std::make_unique<ActionWrapper<Controller>>(QString(), gui::RibbonActionInfo(), text,
                                                               std::move(controller));
    wrapper->setActionId(text.id);
    wrapper->setRibbonInfo(gui::RibbonActionInfo{{}, {}, text.category});
    return wrapper;
}

// The text and tool tip must be literals marked with QT_TRANSLATE_NOOP under the context
// "ActionText". The macro only marks them for extraction and leaves them untranslated;
// ActionText::applyTo looks them up later under that same context, so another context here would
// leave the source text on screen. The parameters run text, tool tip, shortcut, while the struct's
// fields run text, shortcut, tool tip.
ActionText actionText(const QString &id, const QString &category, const char *icon, const char *text,
                      const char *toolTip, QKeySequence shortcut = {})
{
    return ActionText{id, category, QIcon::fromTheme(QLatin1String(icon)), text, std::move(shortcut), toolTip};
}

} // namespace

QMainWindow *createMainWindow(Gui &gui)
{
    // The settings are dereferenced at once, so the Gui must already have them when this function
    // is called.
    TypedSettings &settings = *gui.settings();
    // Made without a parent, because the window that will own it does not exist yet. Until then
    // the unique_ptr deletes it if a later step throws.
    auto windowSystem = std::make_unique<gui::MdiWindowSystem>(&settings, nullptr);
    gui::MdiAreaWrapper *area = windowSystem->mdiArea();
    gui::HelpManager *helpManager = createHelpManager(gui);
    gui::ActiveToolPanelMediator *activeToolMediator = gui.activeToolPanelMediator();
    gui::UserInteractionMediator *interactionMediator = gui.userInteractionMediator();
    di::DependencyContainer *container = gui.dependencyContainer();
    plugin::ExtensionManager *extensionManager = gui.extensionManager();
    gui::WidgetManagerService *widgetManager = gui.widgetManagerService();
    gui::MapViewManager *mapViewManager = gui.mapViewManager();
    dp::DataCatalogWithSelection *catalog = gui.dataCatalog();
    dp::SelectionManager *selectionManager = gui.selectionManager();
    gui::ActionManager *actionManager = gui.actionManager();

    using TileController = gui::MdiWindowSystemActionController<&gui::MdiAreaWrapper::tileSubWindowsDeferred>;
    using CascadeController = gui::MdiWindowSystemActionController<&QMdiArea::cascadeSubWindows>;
    using CloseCurrentController = gui::SubWindowActionController<&gui::IWindowSystem::closeActiveWindow>;
    using CloseAllController = gui::SubWindowActionController<&gui::IWindowSystem::closeAllWindows>;

    // Each controller follows its target's activation signal by itself.
    auto tileController = std::make_unique<TileController>(area);
    // The null tool tip makes ActionText::applyTo skip setToolTip, and a QAction without one of
    // its own shows a tip derived from its text.
    auto tile = wrapAction(actionText(ids::MdiTile, Category::Mode, "tile", QT_TRANSLATE_NOOP("ActionText", "Мозаикой"),
                                      nullptr),
                           std::move(tileController));

    auto cascadeController = std::make_unique<CascadeController>(area);
    auto cascade = wrapAction(actionText(ids::MdiCascade, Category::Mode, "cascade",
                                         QT_TRANSLATE_NOOP("ActionText", "Каскадом"), nullptr),
                              std::move(cascadeController));

    // The two closing controllers work on the window system, whereas tiling and cascading work on
    // its MDI area. In each case the member function to run is the template argument of the
    // controller's alias, so a further command of this kind needs only another alias and wrapper.
    auto closeCurrentController = std::make_unique<CloseCurrentController>(windowSystem.get());
    auto closeCurrent = wrapAction(actionText(ids::CloseCurrentWindow, Category::Close, "closeCurrent",
                                              QT_TRANSLATE_NOOP("ActionText", "Закрыть текущее"),
                                              QT_TRANSLATE_NOOP("ActionText", "Закрытие текущего окна")),
                                   std::move(closeCurrentController));

    auto closeAllController = std::make_unique<CloseAllController>(windowSystem.get());
    auto closeAll = wrapAction(actionText(ids::CloseAllWindows, Category::Close, "closeAll",
                                          QT_TRANSLATE_NOOP("ActionText", "Закрыть все окна"),
                                          QT_TRANSLATE_NOOP("ActionText", "Закрытие всех окон")),
                               std::move(closeAllController));

    actionManager->registerExtension(closeAll.get());
    actionManager->registerExtension(closeCurrent.get());
    actionManager->registerExtension(cascade.get());
    actionManager->registerExtension(tile.get());

    // The information tool and the information panel made further down both receive this mediator.
    // Giving either of them another instance would break the link between a click on the map and
    // the panel.
    const auto mediator = informationMediator.get(gui);
    auto infoController =
        std::make_unique<gui::InformationToolController>(mediator.get(), widgetManager, extensionManager, nullptr);
    auto info = std::make_unique<norvia_di_actions::ToolExtensionWrapper<gui::InformationToolController>>(
        *emptyId.get(gui), *emptyPlacement.get(gui),
        actionText(ids::InfoTool, Category::Maptool, "info_with_cursor", QT_TRANSLATE_NOOP("ActionText", "Информация"),
                   QT_TRANSLATE_NOOP("ActionText", "Получение информации по точке на карте"),
                   QKeySequence(Qt::CTRL | Qt::Key_I)),
        std::move(infoController));
    // Replaces the blank id and placement given to the constructor, and has to come before the
    // registrations that follow.
    info->setActionId(ids::InfoTool);
    info->setRibbonInfo(gui::RibbonActionInfo{{}, {}, Category::Maptool});
    // A tool is registered three times: with the tool manager as a tool, with the action manager
    // as a plain action, and with the action manager again together with the tool manager. The
    // static_cast passes the wrapper as its ActionExtension base for the one-argument call. The
    // hot link tool below repeats the same three steps, and a new tool built here would follow
    // them too.
    gui.toolControllerManager()->registerExtension(info.get());
    actionManager->registerExtension(static_cast<gui::ActionExtension *>(info.get()));
    actionManager->registerExtension(info.get(), gui.toolControllerManager());

    auto hotLinkController = std::make_unique<gui::HotLinkToolController>(container, widgetManager, nullptr);
    auto hotLink = std::make_unique<norvia_di_actions::ToolExtensionWrapper<gui::HotLinkToolController>>(
        *emptyId.get(gui), *emptyPlacement.get(gui),
        actionText(ids::HotLink, Category::Maptool, "hotlink", QT_TRANSLATE_NOOP("ActionText", "Гиперссылка"),
                   QT_TRANSLATE_NOOP("ActionText", "Открытие файла или таблицы, названных в поле объекта")),
        std::move(hotLinkController));
    hotLink->setActionId(ids::HotLink);
    hotLink->setRibbonInfo(gui::RibbonActionInfo{{}, {}, Category::Maptool});
    gui.toolControllerManager()->registerExtension(hotLink.get());
    actionManager->registerExtension(static_cast<gui::ActionExtension *>(hotLink.get()));
    actionManager->registerExtension(hotLink.get(), gui.toolControllerManager());

    const auto context = tableContext.get(gui);
    const auto arbiter = closeArbiter.get(gui);
    auto impl = std::make_unique<MainWindowImpl>(gui, *catalog, *context, *windowSystem, actionManager, *arbiter);
    // A QPointer turns null when its object is destroyed, while the unique_ptr would go on holding
    // the old address. The catch block below depends on that difference.
    const QPointer<MainWindowImpl> implGuard = impl.get();

    // Declared after impl and the window system. Locals are destroyed in reverse order, so when a
    // later step throws, the window goes before the window system it refers to.
    std::unique_ptr<MainWindow> window;
    {
        auto activeToolPanel = std::make_unique<gui::ActiveToolPanelExtension>(activeToolMediator);
        auto tableNodePanel = std::make_unique<gui::TableNodePanelExtension>();
        auto consolePanel = std::make_unique<gui::ConsolePanelExtension>(gui);
        auto informationPanel = std::make_unique<gui::InformationPanelExtension>(mediator.get());
        auto notificationPanel = std::make_unique<gui::NotificationPanelExtension>();

        // Actions that need a service get it through their constructor; the others take nothing.
        // The list is moved into the layer control panel below and must not be used after that.
        gui::LayerControlActionList layerActions;
        layerActions.emplace_back(std::make_unique<gui::LayerPropertiesActionExtension>(extensionManager));
        layerActions.emplace_back(std::make_unique<gui::MapViewPropertiesActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::ShowTableDataActionExtension>(container));
        layerActions.emplace_back(std::make_unique<gui::ShowSchemaActionExtension>(container));
        layerActions.emplace_back(std::make_unique<gui::AddThematicsActionExtension>(container));
        layerActions.emplace_back(std::make_unique<gui::ChangeCsActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::ClearCosmeticActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::ShowEntireLayerActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::RenameItemActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::GroupLayerActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::UngroupLayerActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::AddGroupActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::TabFileMetadataActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::MoveLayerUpActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::MoveLayerDownActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::DuplicateMapActionExtension>());
        layerActions.emplace_back(std::make_unique<gui::CloseMapActionExtension>(windowSystem.get()));
        layerActions.emplace_back(std::make_unique<gui::SelectAllOnLayerActionExtension>(selectionManager));
        layerActions.emplace_back(std::make_unique<gui::RemoveThematicActionExtension>());
        auto layerControlPanel = std::make_unique<gui::LayerControlPanelExtension>(
            catalog, mapViewManager, gui, interactionMediator, windowSystem.get(), std::move(layerActions));
        auto findSubWindowPanel = std::make_unique<gui::FindSubWindowPanelExtension>(windowSystem.get(), nullptr);

        // The unique_ptrs are moved into the list, so the panel variables above are null from here
        // on.
        MainWindow::PanelExtensions panels;
        panels.push_back(std::move(findSubWindowPanel));
        panels.push_back(std::move(layerControlPanel));
        panels.push_back(std::move(notificationPanel));
        panels.push_back(std::move(informationPanel));
        panels.push_back(std::move(consolePanel));
        panels.push_back(std::move(tableNodePanel));
        panels.push_back(std::move(activeToolPanel));

        // The constructor receives impl as a raw pointer and may already have adopted it when it
        // throws, so either side can be the owner at that moment. If the guard is null, impl is
        // gone and release() keeps the unique_ptr from deleting it a second time. If the guard
        // still points to it, the unique_ptr deletes it during unwinding.
        try {
            window = std::make_unique<MainWindow>(impl.get(), gui, *context, *windowSystem, *actionManager, *arbiter,
                                                  panels);
        } catch (...) {
            // The half-built window deleted the impl it had adopted.
            if (!implGuard)
                impl.release();
            throw;
        }
    }
    // The window owns impl after a successful construction, so the unique_ptr gives it up without
    // deleting it.
    impl.release();
    gui::registerMapTools(*actionManager, *gui.toolControllerManager(), *widgetManager, selectionManager);

    // The styles of new and selected objects, beside the plug-ins' text style; their menu
    // comes where the text style's would.
    const auto styleAction = [&](auto controller, const ActionText &text) {
        // The service has to be set before the next line, which moves the controller into its
        // wrapper and leaves this pointer null.
        controller->setWidgetManagerService(widgetManager);
        const auto wrapper = wrapAction(text, std::move(controller));
        actionManager->registerExtension(wrapper.get());
    };
    styleAction(std::make_unique<gui::LineStyleActionController>(),
                actionText(ids::LineStyle, Category::Style, "style_line", QT_TRANSLATE_NOOP("ActionText", "Стиль линии..."),
                           QT_TRANSLATE_NOOP("ActionText", "Назначить стиль выбранным и новым линейным объектам")));
    styleAction(std::make_unique<gui::PolygonStyleActionController>(),
                actionText(ids::PolygonStyle, Category::Style, "style_polygon",
                           QT_TRANSLATE_NOOP("ActionText", "Стиль области..."),
                           QT_TRANSLATE_NOOP("ActionText", "Назначить стиль выбранным и новым площадным объектам")));
    styleAction(std::make_unique<gui::SymbolStyleActionController>(),
                actionText(ids::SymbolStyle, Category::Style, "style_symbol",
                           QT_TRANSLATE_NOOP("ActionText", "Стиль символа..."),
                           QT_TRANSLATE_NOOP("ActionText", "Назначить символ выбранным и новым точечным объектам")));
    // The plug-ins' actions, made now that the window is their parent.
    extensionManager->registerExtensionConsumer(
        new gui::ActionExtensionConsumer(actionManager, gui.toolControllerManager()));
    // The window system lives as long as the window whose centre it is.
    windowSystem.release()->setParent(window.get());

    // The window system was given its parent just before, since window is null once it is moved
    // into this object. That hand-over did not change its address, so the pointers passed to
    // controllers and panels still hold. If the constructor throws, its own unique_ptr deletes the
    // window together with the window system, and release() ends that protection by passing
    // ownership to the caller.
    InitializedMainWindow finished(std::move(window), *helpManager, settings, gui);
    return finished.release();
}
