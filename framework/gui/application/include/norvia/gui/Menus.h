#pragma once
// Menus of the main window the framework knows: the panels menu (the
// docks' toggle actions) and the recent files and workspaces.

#include <QMenu>
#include <QStringList>

class QDockWidget;

namespace norvia::gui {

class PanelsMenu : public QMenu
{
    Q_OBJECT
public:
    explicit PanelsMenu(QWidget *parent = nullptr);

    bool addDock(QDockWidget *dock);
    // False when the dock's action is not in the menu.
    bool removeDock(QDockWidget *dock);
    bool addPanelAction(QAction *action);
    bool removePanelAction(QAction *action);
};

// Kept in the settings under "norvia/gui/RecentFiles" and
// "norvia/gui/RecentWorkspaces", newest first, at most MaxEntries each.
// The menu's action is named "RecentFilesMenu", the id under which the
// action manager finds it.
class RecentFilesMenu : public QMenu
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 10;
    static const char *const ActionId;

    explicit RecentFilesMenu(const QString &name, QWidget *parent = nullptr);

    QStringList files() const { return m_files; }
    QStringList recentFiles() const { return m_files; }
    QStringList workspaces() const { return m_workspaces; }

public slots:
    // A ".mws" path goes to the workspaces.
    void addRecentFile(const QString &path);
    void removeRecentFile(const QString &path);

signals:
    void openRecentFileTriggered(const QString &path);
    void openRecentWorkspaceTriggered(const QString &path);

private:
    void load();
    void save() const;
    void rebuild();

    QStringList m_files;
    QStringList m_workspaces;
};

} // namespace norvia::gui
