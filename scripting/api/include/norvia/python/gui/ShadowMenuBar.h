#pragma once
// A script's own commands in the running application: its QAction as a
// button, optionally placed on a ribbon tab and group and enabled by a named
// value of the application's state. The button is made of extensions handed
// to the application's extension manager, as a plug-in's are; removing the
// button unloads them again. Buttons outlive the menu bar that added them.

#include <norvia/plugin/Extension.h>

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QAction;

namespace norvia {
class Gui;
}

namespace norvia::python::gui {

class ShadowGui;
class ShadowToolFactory;

class ShadowMenuBar
{
public:
    explicit ShadowMenuBar(const ShadowGui *guiInstance);
    ~ShadowMenuBar();
    ShadowMenuBar(const ShadowMenuBar &) = delete;
    ShadowMenuBar &operator=(const ShadowMenuBar &) = delete;

    // The button is named by the action's object name. An empty tabId places
    // nothing in the ribbon; an unknown observerId leaves it always enabled.
    // An action name the application has already gets only the placement.
    // True when the tool factory became the button's (its controller owns it).
    bool add_button(QAction *action, ShadowToolFactory *toolFactory, const QString &tabId, const QString &tabName,
                    const QString &groupId, const QString &groupName, const QString &observerId, int size = 1);
    // The action goes at the next event-loop turn (also one never added), its extensions at once.
    void remove(QAction *action);
    // Withdraws the ribbon placements added for an application action; the action stays.
    void removeSystem(QAction *action);

    static QMap<QString, QString> tabs();
    static QMap<QString, QString> groups();

    // The extensions stored for the owner (replacing earlier ones, which stay
    // loaded) go to the extension manager.
    void loadExtensions(QObject *owner, const QVector<plugin::Extension *> &extensions);
    void unloadExtensions(QObject *owner);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace norvia::python::gui
