/*
 * Asks the user whether to move to the ribbon interface and, on Yes, stores that choice in the
 * typed settings. The open window is not rebuilt here. The settings service is looked up under its
 * meta-object class name, the same string the constructor registers as a dependency, so the two
 * must stay equal.
 */
#include <norvia/ribbon/SwitchToRibbonInterface.h>

#include <norvia/gui/MessageBox.h>

#include <norvia/TypedSettings.h>

namespace norvia::gui {

SwitchToRibbonInterface::SwitchToRibbonInterface()
{
    dependencyManager()->addDependency(&TypedSettings::staticMetaObject,
                                       QString::fromLatin1(TypedSettings::staticMetaObject.className()));
}

SwitchToRibbonInterface::~SwitchToRibbonInterface() = default;

bool SwitchToRibbonInterface::isEnabled() const
{
    return true;
}

bool SwitchToRibbonInterface::isChecked() const
{
    return false;
}

void SwitchToRibbonInterface::onTriggered()
{
    QuestionMsg question(tr("Смена интерфейса"),
                         tr("После ручной перезагрузки приложения будет использоваться ленточный интерфейс. "
                            "Продолжить?"),
                         QMessageBox::Yes | QMessageBox::No);
    if (messageDlg(question, globalDialogParent()) != QMessageBox::Yes)
        return;
    auto *settings = qobject_cast<TypedSettings *>(
        dependencyManager()->getService(QString::fromLatin1(TypedSettings::staticMetaObject.className())));
    if (!settings)
        return;
    // Both keys change together, so a theme stored earlier, say Office2016Black, gives way to
    // Office2010Silver.
    settings->setValue(TypedSettings::Key::UsingTypeInterface, QStringLiteral("Titan"));
    settings->setValue(TypedSettings::Key::TitanInterfaceStyle, QStringLiteral("Office2010Silver"));
}

void SwitchToRibbonInterface::onToggled(bool) {}

} // namespace norvia::gui
