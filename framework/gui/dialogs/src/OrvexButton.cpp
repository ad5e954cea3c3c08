/*
 * A push button that holds a coordinate system, shows its description and opens a chooser dialog
 * when clicked. The user's choice and outside calls both go through setCoordSystem, which emits
 * coordSystemUpdated on each call, even if the value is the same.
 */
#include <norvia/gui/OrvexButton.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/ChooseCoordSystemDialog.h>

namespace norvia::gui {

OrvexButton::OrvexButton(QWidget *parent)
    : QPushButton(parent)
{
    // Queued and spied connections need the type under the signal's own spelling.
    qRegisterMetaType<std::shared_ptr<cs::CoordSystem>>("std::shared_ptr<cs::CoordSystem>");
    connect(this, &QPushButton::clicked, this, &OrvexButton::chooseCoordSystem);
}

OrvexButton::~OrvexButton() = default;

void OrvexButton::setCoordSystem(const cs::CoordSystemPtr &coordSystem)
{
    // The label is remembered just while no system is held; otherwise a description would be kept
    // as the empty text.
    if (!m_coordSystem)
        m_emptyText = text();
    m_coordSystem = coordSystem;
    setText(m_coordSystem ? m_coordSystem->description() : m_emptyText);
    setToolTip(m_coordSystem ? m_coordSystem->description() : QString());
    emit coordSystemUpdated(m_coordSystem);
}

void OrvexButton::chooseCoordSystem()
{
    ChooseCoordSystemDialog dialog(m_coordSystem, this);
    // Cancelling, or accepting with nothing chosen, keeps the current system and emits nothing.
    if (dialog.exec() == QDialog::Accepted && dialog.chosenCoordSystem())
        setCoordSystem(dialog.chosenCoordSystem());
}

} // namespace norvia::gui
