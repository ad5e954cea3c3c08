#pragma once
// The classic interface's menus for the actions that the window's own menus
// leave out: one menu per ribbon category of the menu bar ("Сервис" for
// actions without one), filled from the action manager and kept up to date
// as actions are added. A child of the window.

#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;

namespace norvia::gui {

class ActionManager;

class ClassicMenus : public QObject
{
    Q_OBJECT
public:
    ClassicMenus(QMainWindow &window, ActionManager &actionManager);
    ~ClassicMenus() override;

private:
    void place(QAction *action);
    bool reachable(QAction *action) const;
    QMenu *menuFor(const QString &category);

    QMainWindow &m_window;
    QPointer<ActionManager> m_actionManager;
    QHash<QString, QPointer<QMenu>> m_menus;
};

} // namespace norvia::gui
