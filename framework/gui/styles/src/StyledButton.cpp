/*
 * A push button that carries a style, while its StyledButtonContainer keeps the style, draws the
 * sample and runs the editor. The container's styleChanged is passed on as the button's own.
 */
#include <norvia/gui/StyledButton.h>

#include <norvia/gui/StyledButtonContainer.h>

namespace norvia::gui {

StyledButton::StyledButton(QWidget *parent, bool editOnClick)
    : QPushButton(parent), m_container(new StyledButtonContainer(this, editOnClick))
{
    connect(m_container, &StyledButtonContainer::styleChanged, this, &StyledButton::styleChanged);
}

StyledButton::~StyledButton() = default;

void StyledButton::setStyleParameters(const render::GeometryStyleClassPtr &geometryClass,
                                      const render::StylePtr &style)
{
    // The class is set before the style because setStyle ends in styleChanged, whose receivers may
    // ask for the class.
    m_class = geometryClass;
    m_container->setGeometryClass(geometryClass);
    setStyle(style);
}

render::StylePtr StyledButton::style() const
{
    return m_container->style();
}

void StyledButton::setStyle(const render::StylePtr &style)
{
    m_container->setStyle(style);
}

} // namespace norvia::gui
