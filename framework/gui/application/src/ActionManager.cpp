/*
 * Keeps the application's actions under their object names, together with their ribbon placements,
 * the menus and the configured shortcuts. Ready-made or built-in actions come through addAction(),
 * menus through addMenu() and the plug-ins' through registerExtension(). New ones meet in
 * insert(), which stores the action and its placement, applies a configured shortcut and only then
 * emits actionAdded, so a listener may ask for the placement at once. The tables here give ribbon
 * ids, and plug-in actions that come without a text, their translated names.
 */
#include <norvia/gui/ActionManager.h>

#include <norvia/gui/Tool.h>

#include <norvia/Logger.h>

#include <QCoreApplication>

#include <initializer_list>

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

void ActionExtension::customizeAction(QAction *) const {}

// The id becomes the object name before customizeAction() runs, so an override can tell the action
// by it. Everything in the manager is looked up by that name.
QAction *ActionExtension::createAction_impl(QObject *parent) const
{
    auto *action = new QAction(parent);
    action->setObjectName(m_actionId);
    customizeAction(action);
    return action;
}

namespace {

// The table holds source texts only; the translation is made on each call, so a translator
// installed later still counts. Ids are compared with case: "panels" is found, "Panels" comes back
// unchanged, like any id the table lacks.
QString shownName(const QString &id)
{
    static const struct
    {
        const char *id;
        const char *name;
    } names[] = {
        {"Main", QT_TRANSLATE_NOOP("RibbonId", "Главная")},
        {"Map", QT_TRANSLATE_NOOP("RibbonId", "Карта")},
        {"Table", QT_TRANSLATE_NOOP("RibbonId", "Список")},
        {"Report", QT_TRANSLATE_NOOP("RibbonId", "Отчет")},
        {"Legend", QT_TRANSLATE_NOOP("RibbonId", "Легенда")},
        {"panels", QT_TRANSLATE_NOOP("RibbonId", "Панели")},
        {"File", QT_TRANSLATE_NOOP("RibbonId", "Файл")},
        {"Create", QT_TRANSLATE_NOOP("RibbonId", "Создать")},
        {"Command", QT_TRANSLATE_NOOP("RibbonId", "Команды")},
        {"Export", QT_TRANSLATE_NOOP("RibbonId", "Экспорт")},
        {"Mode", QT_TRANSLATE_NOOP("RibbonId", "Вид")},
        {"Query", QT_TRANSLATE_NOOP("RibbonId", "Запросы")},
        {"Raster", QT_TRANSLATE_NOOP("RibbonId", "Растр")},
        {"Close", QT_TRANSLATE_NOOP("RibbonId", "Закрыть")},
        {"Maptool", QT_TRANSLATE_NOOP("RibbonId", "Инструменты")},
        {"Style", QT_TRANSLATE_NOOP("RibbonId", "Стиль")},
        {"Drawing", QT_TRANSLATE_NOOP("RibbonId", "Рисование")},
        {"Element", QT_TRANSLATE_NOOP("RibbonId", "Объекты")},
        {"Database", QT_TRANSLATE_NOOP("RibbonId", "СУБД")},
        {"Windows", QT_TRANSLATE_NOOP("RibbonId", "Окна")},
        {"Interface", QT_TRANSLATE_NOOP("RibbonId", "Интерфейс")},
        {"Service", QT_TRANSLATE_NOOP("RibbonId", "Сервис")},
    };
    for (const auto &entry : names)
        if (id == QLatin1String(entry.id))
            return QCoreApplication::translate("RibbonId", entry.name);
    return id;
}

// How the framework shows plug-in actions that come without texts of their own.
void presentPluginAction(QAction *action)
{
    static const struct
    {
        const char *id;
        const char *text;
        const char *toolTip;
    } texts[] = {
        {"openTile", QT_TRANSLATE_NOOP("ActionText", "Открыть пирамиду..."),
         QT_TRANSLATE_NOOP("ActionText", "Открытие каталога тайловой пирамиды")},
    };
    // An action with a text of its own keeps both its text and its tool tip.
    if (!action->text().isEmpty())
        return;
    for (const auto &entry : texts)
        if (action->objectName() == QLatin1String(entry.id)) {
            action->setText(QCoreApplication::translate("ActionText", entry.text));
            action->setToolTip(QCoreApplication::translate("ActionText", entry.toolTip));
            return;
        }
    // A menu would show it as an empty line.
    LOG_WARNING() << "Action without a text:" << action->objectName();
}

} // namespace

QString RibbonId::Tab::defaultName(const QString &id)
{
    return shownName(id);
}

QString RibbonId::Group::defaultName(const QString &id)
{
    return shownName(id);
}

namespace {

// A QMap sorts by key, so the order of the ids given is lost: "Legend" comes before "Main".
QMap<QString, QString> namesOf(std::initializer_list<const char *> ids)
{
    QMap<QString, QString> names;
    for (const char *id : ids)
        names.insert(QLatin1String(id), shownName(QLatin1String(id)));
    return names;
}

} // namespace

QMap<QString, QString> RibbonId::Tab::tabs()
{
    return namesOf({"Main", "Map", "Table", "Report", "Legend", "Windows"});
}

QMap<QString, QString> RibbonId::Group::groups()
{
    return namesOf({"File", "Create", "Command", "Export", "Mode", "Query", "Raster", "Close", "Maptool", "Style",
                    "Drawing", "Element", "Database", "Interface", "Service"});
}

ActionManager::ActionManager(QObject *parent) : QObject(parent) {}

ActionManager::~ActionManager() = default;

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

// Compares the menu's own object name, not the id that was given to addMenu().
QMenu *ActionManager::menuByName(const QString &name) const
{
    for (const auto &menu : m_menus)
        if (menu && menu->objectName() == name)
            return menu;
    return nullptr;
}

// An unknown id is no error: it gives a default-made placement.
RibbonActionInfo ActionManager::placement(const QString &id) const
{
    return m_placements.value(id);
}

void ActionManager::setActionParent(QObject *parent)
{
    m_parent = parent;
}

QObject *ActionManager::actionParent() const
{
    // Without a parent set, the manager itself becomes the parent of new actions. The const_cast
    // is needed because a QObject parent cannot be const.
    return m_parent ? m_parent.data() : const_cast<ActionManager *>(this);
}

// The slot comes as SLOT() writes it, with a code digit in front that slot + 1 skips: "1save()" is
// looked up as "save()". A null receiver or slot leaves the action unconnected but registered. A
// slot that cannot be reached throws std::logic_error.
QAction *ActionManager::addAction(const QIcon &icon, const QString &text, const QString &id, QObject *parent,
                                  QObject *receiver, const char *slot, const RibbonActionInfo &placement,
                                  const QKeySequence &shortcut, bool enabled)
{
    auto *action = new QAction(icon, text, parent ? parent : actionParent());
    action->setObjectName(id);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    // Looked up first: a failed connect would only warn.
    if (receiver && slot && (receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) < 0 ||
                             !connect(action, SIGNAL(triggered()), receiver, slot))) {
        // Not inserted yet, so the action can be deleted without leaving an entry behind. The
        // message uses only the arguments, not the action.
        delete action;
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
    // An empty function would throw when called, so it is not connected. With the action as
    // context, the connection and the callable live as long as the action.
    if (callable)
        connect(action, &QAction::triggered, action, [callable = std::move(callable)] { callable(); });
    return insert(action, placement);
}

// Unlike the overloads that create an action, this one refuses a second action of the same id. On
// false the action is left as it was; on true it gets the parent only if it had none.
bool ActionManager::addAction(QAction *action, QObject *parent, const RibbonActionInfo &placement)
{
    if (!action || action->objectName().isEmpty() || actionByName(action->objectName()))
        return false;
    if (parent && !action->parent())
        action->setParent(parent);
    insert(action, placement);
    return true;
}

QAction *ActionManager::insert(QAction *action, const RibbonActionInfo &placement)
{
    // A repeated id is logged but still stored: actionByName() goes on finding the older action,
    // while the placement of the newer one replaces the former.
    if (actionByName(action->objectName()))
        LOG_WARNING() << "Action id registered twice:" << action->objectName();
    m_actions.append(action);
    m_placements.insert(action->objectName(), placement);
    // Done before the signal, so listeners see the action with its final shortcut.
    applyShortcut(action);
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
    // The given id wins, then the action's name, then the menu's. With no id and an unnamed
    // action, a menu named "mnuFile" is registered as "mnuFile".
    const QString name = !id.isEmpty()                          ? id
                         : !action->objectName().isEmpty() ? action->objectName()
                                                           : menu->objectName();
    // The menu stays in m_menus even then; only its action is not registered.
    if (name.isEmpty() || actionByName(name))
        return;
    action->setObjectName(name);
    insert(action, {});
}

// Removes the first match and does not delete the action. The placement is taken out before the
// signal, which carries the tab and group because they can no longer be asked for.
bool ActionManager::removeAction(const QString &id)
{
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i] && m_actions[i]->objectName() == id) {
            m_actions.removeAt(i);
            const RibbonActionInfo placement = m_placements.take(id);
            emit actionRemoved(id, placement.tab, placement.group);
            return true;
        }
    }
    return false;
}

// May be called again for the same extension: an id already known gives the existing action, and
// no second one is made.
QAction *ActionManager::registerExtension(ActionExtension *extension)
{
    if (!extension)
        return nullptr;
    if (QAction *known = actionByName(extension->actionId()))
        return known;
    // A tool that already has its action hands it back as it is, without going through insert().
    if (auto *tool = qobject_cast<ToolControllerExtension *>(extension); tool && tool->action())
        return tool->action();
    QAction *action = extension->createAction(actionParent());
    if (action) {
        // Texts come before insert(), so whoever hears actionAdded can show the action at once.
        presentPluginAction(action);
        insert(action, extension->ribbonInfo());
    }
    return action;
}

QAction *ActionManager::registerExtension(ToolControllerExtension *extension, ToolControllerManager *tools)
{
    if (!extension)
        return nullptr;
    // Goes first, so the check for tool->action() in the other overload sees the tool as the tool
    // manager leaves it.
    if (tools)
        tools->registerExtension(extension);
    return registerExtension(static_cast<ActionExtension *>(extension));
}

void ActionManager::setShortcuts(const QVariantHash &shortcuts)
{
    // Actions that come later (the plug-ins') get theirs as they are registered.
    m_shortcuts = shortcuts;
    // Only ids in the new set are touched: an action left out of it keeps the shortcut it has now.
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        if (QAction *action = actionByName(it.key()))
            applyShortcut(action);
}

void ActionManager::applyShortcut(QAction *action) const
{
    const auto it = m_shortcuts.constFind(action->objectName());
    if (it == m_shortcuts.cend())
        return;
    // Settings may hold a key sequence or its text. canConvert() accepts text as well, so the
    // comparison of types decides: a string "Ctrl+O" takes the second way and is parsed.
    const QVariant &value = it.value();
    action->setShortcut(value.canConvert<QKeySequence>() && value.userType() == qMetaTypeId<QKeySequence>()
                            ? value.value<QKeySequence>()
                            : QKeySequence(value.toString()));
}

} // namespace norvia::gui
