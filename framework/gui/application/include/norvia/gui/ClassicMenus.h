#pragma once
// The classic interface's menus for the actions that the window's own menus
// leave out: one menu per ribbon category of the menu bar ("Сервис" for
// actions without one), filled from the action manager and kept up to date
// as actions are added. A child of the window.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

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

// The classic interface's toolbars "fileToolBar", "mapToolBar" and
// "drawingToolBar" (object-named, so the window state keeps them): each
// shows the actions of its list that the manager holds, in list order, as
// they come; their toggles join the "panels" menu. A child of the window.
class ClassicToolBars : public QObject
{
    Q_OBJECT
public:
    ClassicToolBars(QMainWindow &window, ActionManager &actionManager);
    ~ClassicToolBars() override;

    static QStringList toolBarNames();

private:
    struct Bar
    {
        QToolBar *toolBar;
        QStringList ids;
    };
    void place(QAction *action);

    QPointer<ActionManager> m_actionManager;
    QList<Bar> m_bars;
};

} // namespace norvia::gui
