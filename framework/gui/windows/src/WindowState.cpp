/*
 * Installs the interface of a main window by its type name and stores the window's layout
 * separately for each type. installInterface tries the classic interface, then the registered
 * installers, then the configurators of extensions, and falls back to classic. It returns the type
 * really installed, which is the one to pass to saveWindowState and restoreWindowState. The
 * registry of installers is shared by the whole process and guarded by a mutex.
 */
#include <norvia/gui/WindowState.h>

#include <norvia/gui/ClassicMenus.h>
#include <norvia/gui/InterfaceConfiguratorExtension.h>
#include <norvia/gui/MainWindowConfigurator.h>

#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QMap>
#include <QMutex>

#include <algorithm>

namespace norvia::gui {

namespace {

struct Registry
{
    QMutex mutex;
    QMap<QString, InterfaceFactory::Installer> installers;
};

// Created on first use, so registration works even from the initialisation of other static
// objects.
Registry &registry()
{
    static Registry instance;
    return instance;
}

QString stateKey(const QString &type, const char *part)
{
    // An empty type means the classic one, so both share their entries, such as
    // norvia/gui/WindowState/Classic/geometry.
    const QString name = type.isEmpty() ? InterfaceFactory::classicType() : type;
    return QStringLiteral("norvia/gui/WindowState/%1/%2").arg(name, QLatin1String(part));
}

} // namespace

QString InterfaceFactory::classicType()
{
    return QStringLiteral("Classic");
}

void InterfaceFactory::registerInterface(const QString &type, Installer installer)
{
    QMutexLocker lock(&registry().mutex);
    // Registering a type again replaces its earlier installer.
    registry().installers.insert(type, std::move(installer));
}

void InterfaceFactory::unregisterInterface(const QString &type)
{
    QMutexLocker lock(&registry().mutex);
    registry().installers.remove(type);
}

bool InterfaceFactory::hasInterface(const QString &type)
{
    // The classic interface is built in and needs no entry in the registry.
    if (type.isEmpty() || type == classicType())
        return true;
    QMutexLocker lock(&registry().mutex);
    return registry().installers.contains(type);
}

namespace {

// Finds the first extension that offers the type under its identifier, or null when none does.
InterfaceConfiguratorExtension *configuratorExtension(Gui &gui, const QString &type)
{
    for (plugin::Extension *extension : gui.extensionManager()->extensions())
        if (auto *configurator = qobject_cast<InterfaceConfiguratorExtension *>(extension);
            configurator && configurator->identifier() == type)
            return configurator;
    return nullptr;
}

void installClassic(QMainWindow &window, Gui &gui)
{
    QList<QMenu *> menus;
    // Only menus directly under the window whose names begin with mnu go into the bar; submenus
    // have other parents and are left out.
    for (QMenu *menu : window.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        if (menu->objectName().startsWith(QLatin1String("mnu")))
            menus.append(menu);
    // Moves mnuFile to the front and, being stable, keeps the others in order: mnuEdit, mnuFile,
    // mnuView becomes mnuFile, mnuEdit, mnuView.
    std::stable_sort(menus.begin(), menus.end(), [](const QMenu *a, const QMenu *b) {
        return a->objectName() == QLatin1String("mnuFile") && b->objectName() != QLatin1String("mnuFile");
    });
    QMenuBar *bar = window.menuBar();
    // Menus already in the bar are passed over, so installing again adds none twice.
    for (QMenu *menu : qAsConst(menus))
        if (!bar->actions().contains(menu->menuAction()))
            bar->addMenu(menu);
    // Whatever those menus leave out is reached through menus by category.
    if (!window.findChild<ClassicMenus *>(QString(), Qt::FindDirectChildrenOnly))
        new ClassicMenus(window, *gui.actionManager());
    // Made only when the window has none yet, as with the category menus above.
    if (!window.findChild<ClassicToolBars *>(QString(), Qt::FindDirectChildrenOnly))
        new ClassicToolBars(window, *gui.actionManager());
}

} // namespace

QString InterfaceFactory::installInterface(QMainWindow *window, Gui &gui, const QString &type)
{
    if (!window)
        return classicType();
    if (type.isEmpty() || type == classicType()) {
        installClassic(*window, gui);
        return classicType();
    }
    // The installer is copied out under the lock and run after its release. The mutex is not
    // recursive, so an installer that registers or queries interfaces would otherwise block
    // itself.
    Installer installer;
    {
        QMutexLocker lock(&registry().mutex);
        installer = registry().installers.value(type);
    }
    if (installer) {
        installer(*window, gui);
        return type;
    }
    if (InterfaceConfiguratorExtension *extension = configuratorExtension(gui, type)) {
        MainWindowConfigurator *configurator =
            extension->createConfigurator(window, gui.actionManager(), gui.toolControllerManager(), window);
        // An extension may return no configurator; the classic interface is then installed below.
        if (configurator) {
            configurator->configure(configurator->configFilename());
            configurator->subscribe(gui.extensionManager());
            return type;
        }
    }
    LOG_WARNING() << "The interface" << type << "is not available; the classic interface is installed";
    installClassic(*window, gui);
    return classicType();
}

void saveWindowState(QSettings &settings, QMainWindow *window, const QString &type)
{
    if (!window)
        return;
    settings.setValue(stateKey(type, "geometry"), window->saveGeometry());
    settings.setValue(stateKey(type, "state"), window->saveState());
}

bool restoreWindowState(QSettings &settings, QMainWindow *window, const QString &type)
{
    if (!window)
        return false;
    // Both parts are read under the type's own keys, so a layout saved with one interface is not
    // applied to another.
    const QByteArray geometry = settings.value(stateKey(type, "geometry")).toByteArray();
    const QByteArray state = settings.value(stateKey(type, "state")).toByteArray();
    if (geometry.isEmpty() && state.isEmpty())
        return false;
    bool restored = false;
    if (!geometry.isEmpty())
        restored = window->restoreGeometry(geometry);
    // restoreState comes first in the expression, because the other order would skip it once the
    // geometry had been restored. Qt matches toolbars and docks by object name, so the interface
    // should be installed before this call. The result is true when at least one part was applied.
    if (!state.isEmpty())
        restored = window->restoreState(state) || restored;
    return restored;
}

void prepareForDeleteInterface(QMainWindow *window)
{
    // Only marks the window with a dynamic property; nothing is removed here.
    if (window)
        window->setProperty("norviaInterfaceReleased", true);
}

} // namespace norvia::gui
