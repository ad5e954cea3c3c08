#pragma once
// The registry of the application's named actions: each has a fixed,
// untranslated id (its object name) by which other modules find it. Menus
// other modules may fill are registered too. Action extensions of the
// plug-ins make actions through the manager, which keeps only the actions.

#include <norvia/plugin/Extension.h>

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QVariantHash>

#include <functional>

namespace norvia::gui {

class ToolControllerExtension;
class ToolControllerManager;

// Where a command sits in the ribbon interface: the names of the
// categories of commands and of the default tabs.
struct RibbonId
{
    struct Category
    {
        static inline const QString File = QStringLiteral("File");
        static inline const QString Create = QStringLiteral("Create");
        static inline const QString Command = QStringLiteral("Command");
        static inline const QString Export = QStringLiteral("Export");
        static inline const QString Mode = QStringLiteral("Mode");
        static inline const QString Query = QStringLiteral("Query");
        static inline const QString Raster = QStringLiteral("Raster");
        static inline const QString Close = QStringLiteral("Close");
        static inline const QString Maptool = QStringLiteral("Maptool");
        static inline const QString Style = QStringLiteral("Style");
        static inline const QString Drawing = QStringLiteral("Drawing");
        static inline const QString Element = QStringLiteral("Element");
    };
    struct Tab
    {
        // The contextual tabs of map, table, report and legend windows.
        static inline const QString Map = QStringLiteral("Map");
        static inline const QString Table = QStringLiteral("Table");
        static inline const QString Report = QStringLiteral("Report");
        static inline const QString Legend = QStringLiteral("Legend");
        // The shown name of a tab id; an id without one shows as it is.
        static QString defaultName(const QString &id);
        // The known tabs: id to shown name.
        static QMap<QString, QString> tabs();
    };
    struct Group
    {
        // The shown name of a group id (a category's or a tab's); else the id.
        static QString defaultName(const QString &id);
        // The known groups: id to shown name.
        static QMap<QString, QString> groups();
    };
};

struct RibbonActionInfo
{
    QString tab;
    QString group;
    QString category;
    bool isEmpty() const { return tab.isEmpty() && group.isEmpty() && category.isEmpty(); }
};

// A plug-in's (or the application's) offer of an action.
class ActionExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit ActionExtension(const QString &actionId = QString(), const RibbonActionInfo &info = {},
                             QObject *parent = nullptr);
    ~ActionExtension() override;

    QString actionId() const { return m_actionId; }
    void setActionId(const QString &id) { m_actionId = id; }
    RibbonActionInfo ribbonInfo() const { return m_ribbonInfo; }
    void setRibbonInfo(const RibbonActionInfo &info) { m_ribbonInfo = info; }

    // A new action named by the id, customized; the parent owns it.
    QAction *createAction(QObject *parent) const;

protected:
    // Called on every new action before it is handed out.
    virtual void customizeAction(QAction *action) const;
    // The base makes a plain QAction named by the id and customizes it.
    virtual QAction *createAction_impl(QObject *parent) const;

private:
    QString m_actionId;
    RibbonActionInfo m_ribbonInfo;
};

class ActionManager : public QObject
{
    Q_OBJECT
public:
    explicit ActionManager(QObject *parent = nullptr);
    ~ActionManager() override;

    // The action with that id, or null.
    QAction *actionByName(const QString &id) const;
    QList<QAction *> actions() const;
    QMenu *menuByName(const QString &name) const;
    RibbonActionInfo placement(const QString &id) const;

    // Parent of the actions created from now on (the main window).
    void setActionParent(QObject *parent);
    QObject *actionParent() const;

    // Creates, registers and connects an action: triggered() goes to the
    // receiver's slot (SLOT() text); a slot the receiver lacks throws
    // std::logic_error, since such a connection would only fail at run time.
    QAction *addAction(const QIcon &icon, const QString &text, const QString &id, QObject *parent,
                       QObject *receiver, const char *slot, const RibbonActionInfo &placement = {},
                       const QKeySequence &shortcut = {}, bool enabled = true);
    QAction *addAction(const QIcon &icon, const QString &text, const QString &id, QObject *parent,
                       std::function<void()> callable, const RibbonActionInfo &placement = {},
                       const QKeySequence &shortcut = {}, bool enabled = true);
    // Registers a ready action under its object name; an action with an id
    // already taken replaces nothing and answers false.
    bool addAction(QAction *action, QObject *parent = nullptr, const RibbonActionInfo &placement = {});
    // The menu's action is registered under the id; without one, under the
    // action's own object name, else the menu's.
    void addMenu(QMenu *menu, const QString &id = QString());
    // Unregisters the action (it stays alive) and reports where it was placed.
    bool removeAction(const QString &id);

    // Makes the extension's action now; the extension may die after the call.
    QAction *registerExtension(ActionExtension *extension);
    // The tool's action: made by the controller manager's controller of the
    // extension when it has one, else by a new controller of the extension.
    QAction *registerExtension(ToolControllerExtension *extension, ToolControllerManager *tools = nullptr);

    // Each id of the map gets the key sequence (QKeySequence or its text)
    // in place of its default, also when its action is registered later.
    void setShortcuts(const QVariantHash &shortcuts);

signals:
    void actionAdded(QAction *action);
    void actionRemoved(const QString &id, const QString &tab, const QString &group);

private:
    QAction *insert(QAction *action, const RibbonActionInfo &placement);
    void applyShortcut(QAction *action) const;

    QPointer<QObject> m_parent;
    QList<QPointer<QAction>> m_actions;
    QHash<QString, RibbonActionInfo> m_placements;
    QList<QPointer<QMenu>> m_menus;
    QVariantHash m_shortcuts;
};

} // namespace norvia::gui
