/*
 * Turns a script's QAction into ribbon extensions and hands them to the GUI's extension manager.
 * add_button builds the list, and loadExtensions files it in the loaded hash under the action
 * before passing it on. Both removal calls find the list again by that same action: remove also
 * schedules the action for deletion, while removeSystem leaves the action alive and emits
 * actionRemoved for its ribbon records. The Gui is held weakly, so code that needs it checks first
 * that it still exists.
 */
#include <norvia/python/gui/ShadowMenuBar.h>

#include <norvia/Gui.h>
#include <norvia/core/StateObserver.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/RibbonExtension.h>
#include <norvia/gui/Tool.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowMapTool.h>

#include <QAction>

#include <stdexcept>

namespace norvia::python::gui {

namespace {

// The script's own action, handed to whoever asks the extension for it.
class PythonActionExtension : public norvia::gui::ActionExtension
{
public:
    PythonActionExtension(QAction *action, const norvia::gui::RibbonActionInfo &info)
        : norvia::gui::ActionExtension(action->objectName(), info), m_action(action)
    {
    }

protected:
    QAction *createAction_impl(QObject *parent) const override
    {
        // No copy is made: the script's one action is moved under the given parent, so each call
        // returns the same object with the latest parent.
        m_action->setParent(parent);
        return m_action;
    }

private:
    QAction *m_action;
};

} // namespace

struct ShadowMenuBar::Private
{
    // Becomes null by itself when the Gui is destroyed, so later calls see a missing GUI and not a
    // dangling pointer.
    QPointer<Gui> gui;
    // The action serves as a lookup key only; nothing is read through it here.
    QHash<QObject *, QVector<plugin::Extension *>> loaded;
};

ShadowMenuBar::ShadowMenuBar(const ShadowGui *guiInstance) : d(std::make_unique<Private>())
{
    d->gui = guiInstance ? guiInstance->instance() : nullptr;
}

ShadowMenuBar::~ShadowMenuBar() = default;

bool ShadowMenuBar::add_button(QAction *action, ShadowToolFactory *toolFactory, const QString &tabId,
                               const QString &tabName, const QString &groupId, const QString &groupName,
                               const QString &observerId, int size)
{
    if (!action)
        throw std::runtime_error("Action is not defined for button");
    // With no Gui there is no observer, and the button is then built without any enabling
    // condition.
    norvia::core::ValueObserver *observer = d->gui ? norvia::core::StateObserver::of(d->gui)->find(observerId) : nullptr;
    QVector<plugin::Extension *> extensions;
    // An empty tab id skips the ribbon placement, but the action itself can still be registered
    // below.
    if (!tabId.isEmpty()) {
        auto *ribbon = new norvia::gui::RibbonExtension;
        ribbon->addTab(tabId, tabName);
        ribbon->addGroup(tabId, groupId, groupName);
        ribbon->addAction(action->objectName(), tabId, groupId, size, size, -1, -1);
        extensions.append(ribbon);
    }
    norvia::gui::ActionManager *actions = d->gui ? d->gui->actionManager() : nullptr;
    // A name the action manager already knows gets only the ribbon placement built above, not a
    // second action extension.
    if (!actions || !actions->actionByName(action->objectName())) {
        const norvia::gui::RibbonActionInfo info{tabId, groupId, QString()};
        if (toolFactory) {
            ToolGate gate;
            if (observer)
                gate = {observer, [observer = QPointer<norvia::core::ValueObserver>(observer)] {
                            // The captured observer is weak too: once it is destroyed the gate
                            // answers false.
                            return observer && observer->value().toBool();
                        }};
            std::unique_ptr<norvia::gui::ToolControllerExtension> tool =
                makeToolExtension(action, toolFactory, tabId, groupId, std::move(gate));
            // The controller is the receiver, so Qt drops the connection when the controller is
            // destroyed.
            if (observer)
                QObject::connect(observer, &norvia::core::ValueObserver::changed, tool->controller(),
                                 &norvia::gui::ToolController::updateEnabled);
            // Ownership leaves the unique_ptr here; loadExtensions either files the pointer and
            // passes it on or deletes it.
            extensions.append(tool.release());
            loadExtensions(action, extensions);
            return true;
        }
        if (observer) {
            // The signal reports later changes only, so the present value has to be applied once
            // by hand.
            action->setEnabled(observer->value().toBool());
            QObject::connect(observer, &norvia::core::ValueObserver::changed, action,
                             [action](const QVariant &value) { action->setEnabled(value.toBool()); });
        }
        extensions.append(new PythonActionExtension(action, info));
    }
    loadExtensions(action, extensions);
    return false;
}

void ShadowMenuBar::remove(QAction *action)
{
    unloadExtensions(action);
}

void ShadowMenuBar::removeSystem(QAction *action)
{
    const auto it = d->loaded.constFind(action);
    if (it == d->loaded.constEnd())
        return;
    const QVector<plugin::Extension *> extensions = *it;
    norvia::gui::ActionManager *actions = d->gui ? d->gui->actionManager() : nullptr;
    for (plugin::Extension *extension : extensions) {
        // The tab and group names come from the extension's own records, so they are read and
        // announced before it is unloaded.
        if (auto *ribbon = dynamic_cast<norvia::gui::RibbonExtension *>(extension); ribbon && actions) {
            for (const auto &record : ribbon->actions())
                emit actions->actionRemoved(record.name, record.tab, record.group);
        }
        if (d->gui)
            d->gui->extensionManager()->unloadExtension(extension);
    }
    d->loaded.remove(action);
}

QMap<QString, QString> ShadowMenuBar::tabs()
{
    return norvia::gui::RibbonId::Tab::tabs();
}

QMap<QString, QString> ShadowMenuBar::groups()
{
    return norvia::gui::RibbonId::Group::groups();
}

void ShadowMenuBar::loadExtensions(QObject *owner, const QVector<plugin::Extension *> &extensions)
{
    if (!d->gui) {
        // Nobody would own them.
        qDeleteAll(extensions);
        return;
    }
    d->loaded.insert(owner, extensions);
    d->gui->extensionManager()->addExtensions(extensions);
}

void ShadowMenuBar::unloadExtensions(QObject *owner)
{
    // deleteLater waits for the event loop, so the action still exists while its extensions are
    // unloaded below.
    if (owner)
        owner->deleteLater();
    const auto it = d->loaded.constFind(owner);
    if (it == d->loaded.constEnd())
        return;
    const QVector<plugin::Extension *> extensions = *it;
    if (d->gui) {
        for (plugin::Extension *extension : extensions)
            d->gui->extensionManager()->unloadExtension(extension);
    }
    d->loaded.remove(owner);
}

} // namespace norvia::python::gui
