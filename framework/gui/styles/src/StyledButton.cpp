#include <norvia/gui/StyledButton.h>

#include <norvia/gui/StyleEditorDialog.h>

namespace norvia::gui {

StyledButton::StyledButton(QWidget *parent, bool editOnClick) : QPushButton(parent)
{
    // Connected first, so the other receivers of clicked() see the edited style.
    if (editOnClick)
        connect(this, &QPushButton::clicked, this, &StyledButton::editStyle);
}

StyledButton::~StyledButton() = default;

void StyledButton::setStyleParameters(const render::GeometryStyleClassPtr &geometryClass,
                                      const render::StylePtr &style)
{
    m_class = geometryClass;
    setStyle(style);
}

void StyledButton::setStyle(const render::StylePtr &style)
{
    m_style = style;
    setToolTip(m_class ? m_class->name() : QString());
    emit styleChanged();
}

void StyledButton::editStyle()
{
    if (!m_style)
        return;
    StyleEditorDialog dialog(m_style, QString(), this);
    if (!dialog.page())
        return;
    dialog.setWindowTitle(m_class ? m_class->name() : QString());
    if (dialog.exec() == QDialog::Accepted && dialog.style())
        setStyle(dialog.style());
}

} // namespace norvia::gui
