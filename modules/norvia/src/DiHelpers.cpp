/*
 * Supplies the pieces createMainWindow shares out: filling a QAction from an ActionText, making
 * the help manager and publishing it to the service locator and the container, and the finishing
 * of a built window. InitializedMainWindow owns the window while it sets up title, help, interface
 * and saved state.
 */
#include <norvia/app/DiHelpers.h>

#include <norvia/app/MainWindow.h>

#include <norvia/Gui.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/gui/WindowState.h>

#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>

#include <QCoreApplication>
#include <QWriteLocker>

using namespace norvia;

void ActionText::applyTo(QAction *action) const
{
    action->setIcon(icon);
    action->setText(QCoreApplication::translate("ActionText", text));
    // An empty shortcut leaves the one the action already has, instead of clearing it.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (toolTip && *toolTip)
        action->setToolTip(QCoreApplication::translate("ActionText", toolTip));
}

gui::HelpManager *createHelpManager(Gui &gui)
{
    gui::HelpManager *manager =
        gui::HelpManagerFactory::create(gui.pathSettings()->validDataDir(), gui.translationLanguage(), gui);
    manager->setParent(&gui);
    {
        // The lock covers only the change to the locator and is released before the connection is
        // made.
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.add<gui::HelpManager>(manager);
    }
    // Dies with its Gui; a later Gui's manager must not be hidden by it.
    QObject::connect(manager, &QObject::destroyed, [manager] {
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.remove<gui::HelpManager>(manager);
    });
    // The key is the meta-object's class name, which includes the namespaces:
    // "norvia::gui::HelpManager".
    gui.dependencyContainer()->registerService(manager,
                                                QString::fromLatin1(gui::HelpManager::staticMetaObject.className()));
    return manager;
}

QString mainWindowTitle()
{
    return QCoreApplication::translate("Legal", "ГИС Норвия", "display");
}

InitializedMainWindow::InitializedMainWindow(std::unique_ptr<MainWindow> window, gui::HelpManager &helpManager,
                                             TypedSettings &settings, Gui &gui)
    : m_window(std::move(window))
{
    MainWindow *w = m_window.get();
    w->setWindowTitle(mainWindowTitle());
    helpManager.enableFor(w, QStringLiteral("MainWindow"));
    QObject::connect(w, &MainWindow::signalClosed, &helpManager, &gui::HelpManager::closeHelpWindow);

    // A stored value that cannot become a string gives an empty type.
    const QVariant stored = settings.value(TypedSettings::Key::UsingTypeInterface);
    const QString type = stored.canConvert<QString>() ? stored.toString() : QString();
    LOG_INFO().noquote() << "User interface type:" << type;

    gui::InterfaceFactory::installInterface(w, gui, type);
    gui::restoreWindowState(settings, w, type);
    // The type read now, not the setting's value at closing time.
    QObject::connect(w, &MainWindow::signalClosed, w, [&settings, w, type] {
        // The state is saved while the interface still stands, before it is prepared for deletion.
        // The settings are captured by reference and must outlive the window.
        gui::saveWindowState(settings, w, type);
        gui::prepareForDeleteInterface(w);
    });
}
