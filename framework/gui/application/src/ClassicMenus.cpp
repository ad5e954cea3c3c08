/*
 * Fills a classic menu bar and tool bars from the action manager's actions. Both classes first
 * place the actions that are already there, then follow actionAdded, so actions registered later
 * find their place too. ClassicMenus takes only actions that no menu reaches yet and picks the
 * menu by category. ClassicToolBars takes only the actions named in its lists and keeps the order
 * of those lists.
 */
#include <norvia/gui/ClassicMenus.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Menus.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

namespace norvia::gui {

namespace {

// Walks down through submenus. The set also ends the recursion where a menu is reached twice or
// contains itself.
void collect(const QList<QAction *> &actions, QSet<QAction *> &seen)
{
    for (QAction *action : actions) {
        if (seen.contains(action))
            continue;
        seen.insert(action);
        if (QMenu *menu = action->menu())
            collect(menu->actions(), seen);
    }
}

} // namespace

ClassicMenus::ClassicMenus(QMainWindow &window, ActionManager &actionManager)
    : QObject(&window), m_window(window), m_actionManager(&actionManager)
{
    setObjectName(QStringLiteral("classicMenus"));
    for (QAction *action : actionManager.actions())
        place(action);
    connect(&actionManager, &ActionManager::actionAdded, this, &ClassicMenus::place);
}

ClassicMenus::~ClassicMenus() = default;

// Collected anew on each call, because place() itself changes the menus between calls.
bool ClassicMenus::reachable(QAction *action) const
{
    QSet<QAction *> seen;
    collect(m_window.menuBar()->actions(), seen);
    return seen.contains(action);
}

void ClassicMenus::place(QAction *action)
{
    if (!action || !m_actionManager || reachable(action))
        return;
    const QString category = m_actionManager->placement(action->objectName()).category;
    menuFor(category.isEmpty() ? QStringLiteral("Service") : category)->addAction(action);
}

QMenu *ClassicMenus::menuFor(const QString &category)
{
    // A reference into m_menus, so the assignments below are remembered for the next action of the
    // category. A menu that was destroyed reads as null and is made again.
    QPointer<QMenu> &menu = m_menus[category];
    // The window's own file menu is used when there is one, so that no second one appears beside
    // it.
    if (!menu && category == RibbonId::Category::File)
        menu = m_window.findChild<QMenu *>(QStringLiteral("mnuFile"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(RibbonId::Group::defaultName(category), &m_window);
        menu->setObjectName(QStringLiteral("classicMenu") + category);
        m_window.menuBar()->addMenu(menu);
    }
    return menu;
}

ClassicToolBars::ClassicToolBars(QMainWindow &window, ActionManager &actionManager)
    : QObject(&window), m_actionManager(&actionManager)
{
    namespace ids = ActionIds;
    setObjectName(QStringLiteral("classicToolBars"));
    const struct
    {
        const char *name;
        const char *title;
        QStringList ids;
    } bars[] = {
        {"fileToolBar", QT_TR_NOOP("Файл"),
         {ids::CreateFile, ids::OpenFile, ids::OpenWorkspace, ids::SaveWorkspace, ids::ExportFile, ids::NewMap,
          ids::NewBrowser, ids::NewReport, ids::LayerControl}},
        {"mapToolBar", QT_TR_NOOP("Инструменты карты"),
         {ids::ZoomIn, ids::ZoomOut, ids::Pan, ids::ZoomExtend, ids::MapPreviousViewport, ids::Select,
          ids::SelectInRect, ids::SelectInPolygon, ids::SelectInRadius, ids::UnselectAll, ids::SelectAll,
          ids::InfoTool}},
        {"drawingToolBar", QT_TR_NOOP("Рисование"),
         {ids::PointDraw, ids::LineDraw, ids::PolylineDraw, ids::PolygonDraw, ids::RectangleDraw,
          ids::RoundRectangleDraw, ids::EllipseDraw, ids::ArcDraw, ids::TextDraw, ids::TextStyle, ids::LineStyle,
          ids::PolygonStyle, ids::SymbolStyle, ids::Label, ids::ClearCustomLabels}},
    };
    // The panels action has to be registered before this constructor runs; otherwise the bars are
    // made without their entries in the panels menu.
    QAction *panels = actionManager.actionByName(ids::panels);
    auto *panelsMenu = panels ? qobject_cast<PanelsMenu *>(panels->menu()) : nullptr;
    for (const auto &bar : bars) {
        auto *toolBar = new QToolBar(tr(bar.title), &window);
        // QMainWindow::saveState() and restoreState() know a tool bar by its object name.
        toolBar->setObjectName(QString::fromLatin1(bar.name));
        toolBar->toggleViewAction()->setIcon(QIcon::fromTheme(QStringLiteral("toolbar")));
        window.addToolBar(Qt::TopToolBarArea, toolBar);
        if (panelsMenu)
            panelsMenu->addPanelAction(toolBar->toggleViewAction());
        m_bars.append({toolBar, bar.ids});
    }
    for (QAction *action : actionManager.actions())
        place(action);
    connect(&actionManager, &ActionManager::actionAdded, this, &ClassicToolBars::place);
}

ClassicToolBars::~ClassicToolBars() = default;

// Repeats the names in the constructor's table; the two have to change together.
QStringList ClassicToolBars::toolBarNames()
{
    return {QStringLiteral("fileToolBar"), QStringLiteral("mapToolBar"), QStringLiteral("drawingToolBar")};
}

void ClassicToolBars::place(QAction *action)
{
    if (!action || !m_actionManager)
        return;
    // An action listed for several bars goes into each of them, and one that a bar already shows
    // is not added twice.
    for (const Bar &bar : qAsConst(m_bars)) {
        const int index = bar.ids.indexOf(action->objectName());
        if (index < 0 || bar.toolBar->actions().contains(action))
            continue;
        // Before the first action that comes later in the list.
        QAction *before = nullptr;
        // With ZoomIn (0) and Select (5) shown, Pan (2) goes before Select. When nothing later is
        // shown, before stays null and insertAction() appends.
        for (QAction *shown : bar.toolBar->actions())
            if (bar.ids.indexOf(shown->objectName()) > index) {
                before = shown;
                break;
            }
        bar.toolBar->insertAction(before, action);
    }
}

} // namespace norvia::gui
