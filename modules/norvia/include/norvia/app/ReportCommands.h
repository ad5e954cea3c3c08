#pragma once
// The main window's report and legend commands: one action per command of
// the report window (guidelines and grid, order and groups, alignment,
// properties, scale bars, tables, pages, map frames) and of the legend
// window, each run on the active window of its kind and enabled, checked
// and unchecked as that window's own command is. The classic interface
// gets a "Отчёт" menu and a report toolbar shown only while a report window
// is active, and a "Легенда" menu while a legend window is.

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMainWindow;
class QMenu;

namespace norvia::gui {
class ActionManager;
class WidgetManagerService;
} // namespace norvia::gui

namespace norvia {

class ReportCommands : public QObject
{
    Q_OBJECT
public:
    ReportCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, QMainWindow *window);
    ~ReportCommands() override;

    // The ids of the report window's commands and of the legend window's, in menu order.
    static QStringList reportIds();
    static QStringList legendIds();

private:
    // The command of the active window of its kind under the id; null when none.
    QAction *commandOf(const QString &id) const;
    void updateActions();
    void watchActive();

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    QMainWindow *m_window;
    QPointer<QMenu> m_reportMenu;
    QPointer<QMenu> m_legendMenu;
    QPointer<QObject> m_watched;
};

} // namespace norvia
