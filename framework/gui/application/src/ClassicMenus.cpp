#include <norvia/gui/ClassicMenus.h>

#include <norvia/gui/ActionManager.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace norvia::gui {

namespace {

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
    QPointer<QMenu> &menu = m_menus[category];
    if (!menu && category == RibbonId::Category::File)
        menu = m_window.findChild<QMenu *>(QStringLiteral("mnuFile"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(RibbonId::Group::defaultName(category), &m_window);
        menu->setObjectName(QStringLiteral("classicMenu") + category);
        m_window.menuBar()->addMenu(menu);
    }
    return menu;
}

} // namespace norvia::gui
