/*
 * Builds the main window configurator for the interface identified as Titan, the value that the
 * switch action stores in UsingTypeInterface. Once the configurator has its ribbon bar, a context
 * tab switcher is attached to it, set from the EnableSmartTabs setting and kept in step with later
 * changes.
 */
#include <norvia/ribbon/TitanConfiguratorExtension.h>

#include <norvia/ribbon/ContextTabSwitcher.h>
#include <norvia/ribbon/MainWindowConfiguratorQtitan.h>

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>

#include <qtitan/Ribbon.h>

namespace norvia {

TitanConfiguratorExtension::TitanConfiguratorExtension(QObject *parent)
    : gui::InterfaceConfiguratorExtension(parent)
{
    setIdentifier(QStringLiteral("Titan"));
    dependencyManager()->addDependency(&Gui::staticMetaObject, QString::fromLatin1(Gui::staticMetaObject.className()));
    setName(tr("Ленточный"));
}

TitanConfiguratorExtension::~TitanConfiguratorExtension() = default;

gui::MainWindowConfigurator *TitanConfiguratorExtension::createConfigurator(
    QMainWindow *mainWindow, gui::ActionManager *actionManager, gui::ToolControllerManager *toolControllerManager,
    QObject *parent)
{
    auto *configurator = new MainWindowConfiguratorQtitan(mainWindow, actionManager, toolControllerManager, parent);
    auto *gui = qobject_cast<Gui *>(
        dependencyManager()->getService(QString::fromLatin1(Gui::staticMetaObject.className())));
    Qtitan::RibbonBar *bar = configurator->menuBar();
    // The configurator is still returned when the Gui service or the bar is absent; only the tab
    // switcher is left out.
    if (!gui || !bar)
        return configurator;
    auto *switcher = new ContextTabSwitcher(*gui->widgetManagerService(), bar);
    TypedSettings *settings = gui->settings();
    if (!settings)
        return configurator;
    // An unset value is an invalid QVariant, which leaves the switcher off.
    const QVariant smart = settings->value(TypedSettings::Key::EnableSmartTabs);
    switcher->setEnabled(smart.canConvert<bool>() && smart.toBool());
    // With the switcher as context object, the connection ends when it is destroyed, so the
    // captured pointer is not used afterwards.
    connect(settings->getEmitter(QStringLiteral("EnableSmartTabs")), &SettingsEmitter::changed, switcher,
            [switcher](const QVariant &value) { switcher->setEnabled(value.toBool()); });
    return configurator;
}

} // namespace norvia
