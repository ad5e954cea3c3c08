/*
 * Keeps a registry of actions and menus that are looked up by object name, with a ribbon placement
 * stored for each id. Actions are built here, handed in ready-made, taken from menus or created by
 * extensions. New ones pass through insert(), which appends them, records the placement and emits
 * actionAdded. Lookups skip null entries, so callers get a live pointer or nothing.
 */
#include <norvia/gui/ActionManager.h>

#include <norvia/gui/Tool.h>

#include <norvia/Logger.h>

#include <stdexcept>

namespace norvia::gui {

ActionExtension::ActionExtension(const QString &actionId, const RibbonActionInfo &info, QObject *parent)
    : plugin::Extension(parent), m_actionId(actionId), m_ribbonInfo(info)
{
}

ActionExtension::~ActionExtension() = default;

QAction *ActionExtension::createAction(QObject *parent) const
{
    return createAction_impl(parent);
}

// Does nothing by default. createAction_impl() calls it after the object name is set and before
// the action is handed out.
void ActionExtension::customizeAction(QAction *) const {}

QAction *ActionExtension::createAction_impl(QObject *parent) const
{
    auto *action = new QAction(parent);
    action->setObjectName(m_actionId);
    customizeAction(action);
    return action;
}

ActionManager::ActionManager(QObject *parent) : QObject(parent) {}

ActionManager::~ActionManager() = default;

// A linear search in order of insertion: when an id occurs twice, the earlier action is found.
QAction *ActionManager::actionByName(const QString &id) const
{
    for (const auto &action : m_actions)
        if (action && action->objectName() == id)
            return action;
    return nullptr;
}

QList<QAction *> ActionManager::actions() const
{
    QList<QAction *> result;
    for (const auto &action : m_actions)
        if (action)
            result.append(action);
    return result;
}

QMenu *ActionManager::menuByName(const QString &name) const
{
    for (const auto &menu : m_menus)
        if (menu && menu->objectName() == name)
            return menu;
    return nullptr;
}

// An unknown id gives a default-constructed placement, not an error.
RibbonActionInfo ActionManager::placement(const QString &id) const
{
    return m_placements.value(id);
}

void ActionManager::setActionParent(QObject *parent)
{
    m_parent = parent;
}

// Without a parent set, or after setActionParent(nullptr), the manager itself is the parent. The
// cast is needed because a const method has to return a non-const QObject.
QObject *ActionManager::actionParent() const
{
    return m_parent ? m_parent.data() : const_cast<ActionManager *>(this);
}

QAction *ActionManager::addAction(const QIcon &icon, const QString &text, const QString &id, QObject *parent,
                                  QObject *receiver, const char *slot, const RibbonActionInfo &placement,
                                  const QKeySequence &shortcut, bool enabled)
{
    auto *action = new QAction(icon, text, parent ? parent : actionParent());
    action->setObjectName(id);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    // A string-based connect is checked only at run time. On failure the action is deleted before
    // the throw, so the registry never sees it.
    if (receiver && slot && !connect(action, SIGNAL(triggered()), receiver, slot)) {
        delete action;
        // SLOT() puts a code digit before the signature, so slot + 1 turns "1save()" into "save()"
        // for the message.
        throw std::logic_error(QStringLiteral("The action \"%1\" cannot reach the slot %2 of %3")
                                   .arg(id, QString::fromLatin1(slot + 1),
                                        QString::fromLatin1(receiver->metaObject()->className()))
                                   .toStdString());
    }
    return insert(action, placement);
}

QAction *ActionManager::addAction(const QIcon &icon, const QString &text, const QString &id, QObject *parent,
                                  std::function<void()> callable, const RibbonActionInfo &placement,
                                  const QKeySequence &shortcut, bool enabled)
{
    auto *action = new QAction(icon, text, parent ? parent : actionParent());
    action->setObjectName(id);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    // An empty callable leaves the action unconnected. With the action as context, the connection
    // and the stored callable end together with it.
    if (callable)
        connect(action, &QAction::triggered, action, [callable = std::move(callable)] { callable(); });
    return insert(action, placement);
}

// Unlike the overloads that build an action, this one refuses instead of warning: a null action,
// one without an object name or one whose id is taken gives false and changes nothing. A parent
// the action already has is kept.
bool ActionManager::addAction(QAction *action, QObject *parent, const RibbonActionInfo &placement)
{
    if (!action || action->objectName().isEmpty() || actionByName(action->objectName()))
        return false;
    if (parent && !action->parent())
        action->setParent(parent);
    insert(action, placement);
    return true;
}

// A repeated id is logged but still appended. Its placement replaces the stored one, while
// actionByName() goes on finding the earlier action.
QAction *ActionManager::insert(QAction *action, const RibbonActionInfo &placement)
{
    if (actionByName(action->objectName()))
        LOG_WARNING() << "Action id registered twice:" << action->objectName();
    m_actions.append(action);
    m_placements.insert(action->objectName(), placement);
    emit actionAdded(action);
    return action;
}

void ActionManager::addMenu(QMenu *menu, const QString &id)
{
    if (!menu)
        return;
    m_menus.append(menu);
    // Its action is found like any other.
    QAction *action = menu->menuAction();
    // The explicit id wins, then the name the menu's action already has, then the menu's own. Only
    // the action is renamed below, so menuByName() still goes by the menu's own object name.
    const QString name = !id.isEmpty()                          ? id
                         : !action->objectName().isEmpty() ? action->objectName()
                                                           : menu->objectName();
    // A menu whose name is empty or taken stays in m_menus, but its action is not registered.
    if (name.isEmpty() || actionByName(name))
        return;
    action->setObjectName(name);
    insert(action, {});
}

QAction *ActionManager::registerExtension(ActionExtension *extension)
{
    if (!extension)
        return nullptr;
    // Registering the same id again returns the existing action, so a repeated call creates
    // nothing.
    if (QAction *known = actionByName(extension->actionId()))
        return known;
    // An action the tool extension already holds is returned as it is, without insert().
    if (auto *tool = qobject_cast<ToolControllerExtension *>(extension); tool && tool->action())
        return tool->action();
    QAction *action = extension->createAction(actionParent());
    if (action)
        insert(action, extension->ribbonInfo());
    return action;
}

QAction *ActionManager::registerExtension(ToolControllerExtension *extension, ToolControllerManager *tools)
{
    if (!extension)
        return nullptr;
    // The tool manager goes first: if the extension has an action after this, the call below
    // returns that one instead of creating another.
    if (tools)
        tools->registerExtension(extension);
    return registerExtension(static_cast<ActionExtension *>(extension));
}

// Ids without a registered action are skipped, and actions not named in the hash keep their
// shortcuts.
void ActionManager::setShortcuts(const QVariantHash &shortcuts)
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        QAction *action = actionByName(it.key());
        if (!action)
            continue;
        const QVariant &value = it.value();
        // Strings also count as convertible to QKeySequence, so the exact type is compared.
        // Anything else goes through its text, such as "Ctrl+S"; an empty text clears the
        // shortcut.
        action->setShortcut(value.canConvert<QKeySequence>() && value.userType() == qMetaTypeId<QKeySequence>()
                                ? value.value<QKeySequence>()
                                : QKeySequence(value.toString()));
    }
}

} // namespace norvia::gui
