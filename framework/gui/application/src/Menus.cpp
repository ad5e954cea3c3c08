/*
 * Builds the menu of panel toggles and the menu of recent files and workspaces. The recent menu
 * holds two lists, newest first, which are read from the settings once on construction. After each
 * change the lists are saved and the menu is rebuilt from them.
 */
#include <norvia/gui/Menus.h>

#include <QDockWidget>
#include <QFileInfo>
#include <QSettings>

namespace norvia::gui {

namespace {

const QString FilesKey = QStringLiteral("norvia/gui/RecentFiles");
const QString WorkspacesKey = QStringLiteral("norvia/gui/RecentWorkspaces");

bool isWorkspace(const QString &path)
{
    // The case does not matter: "plan.MWS" counts as a workspace.
    return QFileInfo(path).suffix().compare(QLatin1String("mws"), Qt::CaseInsensitive) == 0;
}

void putFirst(QStringList &list, const QString &path)
{
    // Removing before prepending moves a known path up and avoids a duplicate: b put into a, b, c
    // gives b, a, c.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > RecentFilesMenu::MaxEntries)
        list.removeLast();
}

} // namespace

PanelsMenu::PanelsMenu(QWidget *parent) : QMenu(tr("Панели"), parent)
{
    setObjectName(QStringLiteral("panelsMenu"));
}

bool PanelsMenu::addDock(QDockWidget *dock)
{
    // A dock returns the same toggle action on each call, so a dock added twice is noticed and
    // refused, and removeDock finds its entry.
    return dock && addPanelAction(dock->toggleViewAction());
}

bool PanelsMenu::removeDock(QDockWidget *dock)
{
    return dock && removePanelAction(dock->toggleViewAction());
}

bool PanelsMenu::addPanelAction(QAction *action)
{
    if (!action || actions().contains(action))
        return false;
    addAction(action);
    return true;
}

bool PanelsMenu::removePanelAction(QAction *action)
{
    if (!action || !actions().contains(action))
        return false;
    removeAction(action);
    return true;
}

const char *const RecentFilesMenu::ActionId = "RecentFilesMenu";

RecentFilesMenu::RecentFilesMenu(const QString &name, QWidget *parent) : QMenu(tr("Последние файлы"), parent)
{
    setObjectName(name);
    // The menu carries the name from the caller, while its action carries the fixed ActionId.
    menuAction()->setObjectName(QString::fromLatin1(ActionId));
    load();
    rebuild();
}

void RecentFilesMenu::addRecentFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Paths are stored in absolute form, so one file reached by different relative paths gets one
    // entry. removeRecentFile must convert the same way to find it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    putFirst(isWorkspace(absolute) ? m_workspaces : m_files, absolute);
    save();
    rebuild();
}

void RecentFilesMenu::removeRecentFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_files.removeAll(absolute);
    m_workspaces.removeAll(absolute);
    save();
    rebuild();
}

void RecentFilesMenu::load()
{
    const QSettings settings;
    // The stored list may be longer than the limit, so it is cut while loading.
    m_files = settings.value(FilesKey).toStringList().mid(0, MaxEntries);
    m_workspaces = settings.value(WorkspacesKey).toStringList().mid(0, MaxEntries);
}

void RecentFilesMenu::save() const
{
    QSettings settings;
    settings.setValue(FilesKey, m_files);
    settings.setValue(WorkspacesKey, m_workspaces);
}

void RecentFilesMenu::rebuild()
{
    clear();
    // The lambda keeps its own copy of the path, as the list may change later. The text is the
    // bare file name; the tooltip holds the full path, which tells files of the same name apart.
    for (const QString &path : qAsConst(m_files))
        addAction(QFileInfo(path).fileName(), this, [this, path] { emit openRecentFileTriggered(path); })
            ->setToolTip(path);
    if (!m_files.isEmpty() && !m_workspaces.isEmpty())
        addSeparator();
    for (const QString &path : qAsConst(m_workspaces))
        addAction(QFileInfo(path).fileName(), this, [this, path] { emit openRecentWorkspaceTriggered(path); })
            ->setToolTip(path);
    // With both lists empty the submenu would open with nothing in it, so its action is disabled.
    menuAction()->setEnabled(!m_files.isEmpty() || !m_workspaces.isEmpty());
}

} // namespace norvia::gui
