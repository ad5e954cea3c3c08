#pragma once
// The interface types of the main window and its saved state. The classic
// interface is built in; other types ("Titan", the ribbon) come from
// plug-ins that register an installer or offer an interface configurator
// extension of that identifier. State (geometry and docks) is saved per
// interface type.

#include <QString>

#include <functional>

class QMainWindow;
class QSettings;

namespace norvia {
class Gui;
class TypedSettings;
} // namespace norvia

namespace norvia::gui {

class InterfaceFactory
{
public:
    using Installer = std::function<void(QMainWindow &, Gui &)>;

    // The classic interface type (also for an empty type).
    static QString classicType();
    // Plug-ins register their interface types (safe to call twice; the later installer wins).
    static void registerInterface(const QString &type, Installer installer);
    static void unregisterInterface(const QString &type);
    static bool hasInterface(const QString &type);
    // Installs the type's interface on the window: a registered installer,
    // else the configurator of the Gui's interface extension of that
    // identifier (built from its configuration, then following the
    // extension manager); an unknown type gets the classic one with a
    // warning. The classic interface puts the window's child menus named
    // "mnu…" into its menu bar, "mnuFile" first, and the actions those leave
    // out into menus by category. Answers the type installed.
    static QString installInterface(QMainWindow *window, Gui &gui, const QString &type);
};

void saveWindowState(QSettings &settings, QMainWindow *window, const QString &type);
// False when nothing was saved for the type.
bool restoreWindowState(QSettings &settings, QMainWindow *window, const QString &type);
// Releases what the installed interface keeps of the window.
void prepareForDeleteInterface(QMainWindow *window);

} // namespace norvia::gui
