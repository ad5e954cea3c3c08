#pragma once
// What turns the main window into one interface or another.
//
// MainWindowConfigurator: built for a window, its action manager and tool
//   manager; configure() builds the interface once; from construction on it
//   follows the action manager (added and removed actions reach the hooks).
// MainWindowConfiguratorRibbon: the base of ribbon interfaces. It reads the
//   ribbon configuration (a JSON file, see RibbonConfiguration) and keeps
//   the placements announced for actions that do not exist yet.

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/RibbonExtension.h>
#include <norvia/gui/Tool.h>

#include <QList>
#include <QMainWindow>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::gui {

class MainWindowConfigurator : public QObject
{
    Q_OBJECT
public:
    MainWindowConfigurator(QMainWindow *mainWindow, ActionManager *actionManager,
                           ToolControllerManager *toolControllerManager, QObject *parent = nullptr);
    ~MainWindowConfigurator() override;

    QMainWindow *mainWindow() const { return m_mainWindow; }
    ActionManager *getActionManager() const { return m_actionManager; }
    ToolControllerManager *getToolControllerManager() const { return m_toolControllerManager; }

    // Builds the interface from the configuration file.
    void configure(const QString &fileName);
    // Lets the extension manager hand the configurator what it places.
    virtual void subscribe(plugin::ExtensionManager *extensionManager);
    // The configuration the application ships for its main window.
    virtual QString configFilename() const;

    QAction *findActionByName(const QString &name) const;

protected:
    virtual void configure_impl(const QString &fileName) = 0;
    virtual void onActionAdded_impl(const QString &actionName);
    virtual void onActionRemoved_impl(QString actionName, QString tabId, QString groupId);

private:
    QPointer<QMainWindow> m_mainWindow;
    QPointer<ActionManager> m_actionManager;
    QPointer<ToolControllerManager> m_toolControllerManager;
};

// One entry of a group, menu or bar: an action by name (with a text of its
// own), a drop-down of sub-entries, or, without name and sub-entries, a
// separator. Size 1 asks for a small button.
struct ActionInfo
{
    QString name;
    QString text;
    int size = 0;
    QList<ActionInfo> subActions;
    bool toolTipsVisible = false;
};

// The ribbon configuration file, JSON:
//   { "tabs": [ { "id": "Main", "title": "", "groups": [ { "id": "File", "title": "", "actions": [ entry... ] } ] } ],
//     "quickAccess": [ entry... ], "help": [ entry... ], "system": [ "OpenFile", "-", ... ] }
// An entry is an action name, or { "name", "text", "size", "menu": [ entry... ], "toolTips" }; {} or "-" is a
// separator.
struct RibbonConfiguration
{
    struct Group
    {
        QString id;
        QString title;
        QList<ActionInfo> actions;
    };
    struct Tab
    {
        QString id;
        QString title;
        QList<Group> groups;
    };
    struct SystemEntry
    {
        QString name;
        bool separator = false;
    };
    QList<Tab> tabs;
    QList<ActionInfo> quickAccess;
    QList<ActionInfo> help;
    QList<SystemEntry> system;
};

class MainWindowConfiguratorRibbon : public MainWindowConfigurator
{
    Q_OBJECT
public:
    using MainWindowConfigurator::MainWindowConfigurator;
    ~MainWindowConfiguratorRibbon() override;

    virtual void registerExtension(RibbonExtension *extension) = 0;

    // The configuration in the file; a file that cannot be read or parsed
    // gives an empty configuration and an error in the log.
    static RibbonConfiguration loadConfig(const QString &fileName);
    // The actions of the entries that the manager knows, in entry order;
    // a sub-menu entry gives the actions of its sub-entries.
    static QList<QAction *> findActions(ActionManager *actionManager, const QList<ActionInfo> &entries);

protected:
    void addPending(const RibbonExtension::Action &placement);
    // The placements waiting for the action, the latest first; they no longer wait.
    QList<RibbonExtension::Action> takePending(const QString &actionName);

private:
    QMultiHash<QString, RibbonExtension::Action> m_pending;
};

} // namespace norvia::gui
