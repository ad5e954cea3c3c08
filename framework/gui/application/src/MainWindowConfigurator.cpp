/*
 * Connects the main window's configuration to the action manager and reads the ribbon layout from
 * JSON. The base class turns the manager's signals into calls of the added and removed hooks,
 * which are empty here. The ribbon class parses tabs, groups and action entries into a
 * RibbonConfiguration, resolves entry names to actions, and keeps placements by action name until
 * they are taken.
 */
#include <norvia/gui/MainWindowConfigurator.h>

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Tool.h>

#include <norvia/Logger.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>

namespace norvia::gui {

MainWindowConfigurator::MainWindowConfigurator(QMainWindow *mainWindow, ActionManager *actionManager,
                                               ToolControllerManager *toolControllerManager, QObject *parent)
    : QObject(parent), m_mainWindow(mainWindow), m_actionManager(actionManager),
      m_toolControllerManager(toolControllerManager)
{
    // Without an action manager nothing is connected, and findActionByName answers null.
    if (!actionManager)
        return;
    // The added hook gets the action's object name, the removed one the id, tab and group as sent
    // by the signal.
    connect(actionManager, &ActionManager::actionAdded, this, [this](QAction *action) {
        if (action)
            onActionAdded_impl(action->objectName());
    });
    connect(actionManager, &ActionManager::actionRemoved, this,
            [this](const QString &id, const QString &tab, const QString &group) {
                onActionRemoved_impl(id, tab, group);
            });
}

MainWindowConfigurator::~MainWindowConfigurator() = default;

void MainWindowConfigurator::configure(const QString &fileName)
{
    configure_impl(fileName);
}

void MainWindowConfigurator::subscribe(plugin::ExtensionManager *) {}

QString MainWindowConfigurator::configFilename() const
{
    // The ":/" prefix means a file from the Qt resources built into the program, not one on disk.
    return QStringLiteral(":/norvia/interface/MainWindowRibbon.json");
}

QAction *MainWindowConfigurator::findActionByName(const QString &name) const
{
    return m_actionManager ? m_actionManager->actionByName(name) : nullptr;
}

void MainWindowConfigurator::onActionAdded_impl(const QString &) {}

void MainWindowConfigurator::onActionRemoved_impl(QString, QString, QString) {}

namespace {

bool isSeparatorText(const QString &text)
{
    return text == QLatin1String("-");
}

// An entry is either a plain string or an object. "open" gives an entry with just that name, while
// "-" gives one with an empty name, which loadConfig treats as a separator in the system list. In
// an object, missing fields become an empty string, 0 or false.
ActionInfo entryFrom(const QJsonValue &value)
{
    ActionInfo info;
    if (value.isString()) {
        if (!isSeparatorText(value.toString()))
            info.name = value.toString();
        return info;
    }
    const QJsonObject object = value.toObject();
    info.name = object.value(QLatin1String("name")).toString();
    info.text = object.value(QLatin1String("text")).toString();
    info.size = object.value(QLatin1String("size")).toInt();
    info.toolTipsVisible = object.value(QLatin1String("toolTips")).toBool();
    // Menu entries take the same two forms, so submenus may nest to any depth the file has.
    for (const QJsonValue &sub : object.value(QLatin1String("menu")).toArray())
        info.subActions.append(entryFrom(sub));
    return info;
}

QList<ActionInfo> entriesFrom(const QJsonValue &value)
{
    QList<ActionInfo> entries;
    // A missing or mistyped value turns into an empty array, so optional sections need no check by
    // the caller.
    for (const QJsonValue &entry : value.toArray())
        entries.append(entryFrom(entry));
    return entries;
}

} // namespace

MainWindowConfiguratorRibbon::~MainWindowConfiguratorRibbon() = default;

// Logs a failure to open or parse the file and returns an empty configuration, so a caller sees no
// tabs and no exception. Tabs, groups and entries keep the order of the file.
RibbonConfiguration MainWindowConfiguratorRibbon::loadConfig(const QString &fileName)
{
    RibbonConfiguration config;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR().noquote() << "The ribbon configuration" << fileName << "cannot be read:" << file.errorString();
        return config;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error leaves a null document, which is no object either, so this one test covers
    // both broken JSON and a file whose top level is an array.
    if (!document.isObject()) {
        LOG_ERROR().noquote() << "The ribbon configuration" << fileName << "is no JSON object:" << error.errorString();
        return config;
    }
    const QJsonObject root = document.object();
    for (const QJsonValue &tabValue : root.value(QLatin1String("tabs")).toArray()) {
        const QJsonObject tabObject = tabValue.toObject();
        RibbonConfiguration::Tab tab{tabObject.value(QLatin1String("id")).toString(),
                                     tabObject.value(QLatin1String("title")).toString(),
                                     {}};
        for (const QJsonValue &groupValue : tabObject.value(QLatin1String("groups")).toArray()) {
            const QJsonObject groupObject = groupValue.toObject();
            tab.groups.append({groupObject.value(QLatin1String("id")).toString(),
                               groupObject.value(QLatin1String("title")).toString(),
                               entriesFrom(groupObject.value(QLatin1String("actions")))});
        }
        config.tabs.append(tab);
    }
    config.quickAccess = entriesFrom(root.value(QLatin1String("quickAccess")));
    config.help = entriesFrom(root.value(QLatin1String("help")));
    for (const QJsonValue &entry : root.value(QLatin1String("system")).toArray()) {
        const ActionInfo info = entryFrom(entry);
        // The second value marks a separator: ["open", "-", "exit"] becomes open with false, an
        // empty name with true, and exit with false.
        config.system.append({info.name, info.name.isEmpty()});
    }
    return config;
}

// Flattens the entries into one list in their order. An entry with a submenu is replaced by the
// actions found inside it and its own name is not looked up: A, a menu of B and C, then D gives A,
// B, C, D.
QList<QAction *> MainWindowConfiguratorRibbon::findActions(ActionManager *actionManager,
                                                           const QList<ActionInfo> &entries)
{
    QList<QAction *> found;
    if (!actionManager)
        return found;
    for (const ActionInfo &entry : entries) {
        if (!entry.subActions.isEmpty()) {
            found.append(findActions(actionManager, entry.subActions));
            continue;
        }
        // Names the manager does not know are skipped without a message. The check for an empty
        // name keeps a separator from matching an action that has no name.
        if (QAction *action = actionManager->actionByName(entry.name); action && !entry.name.isEmpty())
            found.append(action);
    }
    return found;
}

// One action may wait for several places, so an insert adds to the earlier placements of that name
// and does not replace them.
void MainWindowConfiguratorRibbon::addPending(const RibbonExtension::Action &placement)
{
    m_pending.insert(placement.name, placement);
}

QList<RibbonExtension::Action> MainWindowConfiguratorRibbon::takePending(const QString &actionName)
{
    // QMultiHash::values answers the latest inserted first.
    const QList<RibbonExtension::Action> placements = m_pending.values(actionName);
    // Taking empties the entry, so a placement is handed out once. Places added as A, then B come
    // back as B, A.
    m_pending.remove(actionName);
    return placements;
}

} // namespace norvia::gui
