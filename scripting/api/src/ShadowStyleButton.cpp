/*
 * Gives scripts a button that carries a style, and a Python console pane, and refuses a null
 * button or gui with an error. The button wrapper builds a style container around the given
 * QAbstractButton, then reads and changes the style through live(), which first checks that the
 * container still exists. The container's styleChanged signal is passed on as the wrapper's own.
 */
#include <norvia/python/gui/ShadowStyleButton.h>

#include <norvia/gui/PythonConsoleWidget.h>
#include <norvia/gui/StyledButtonContainer.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/utils/Exceptions.h>

#include <QAbstractButton>

namespace norvia::python::gui {

ShadowStyleButton::ShadowStyleButton(QAbstractButton *button, const style::ShadowStyle *shadowStyle)
{
    if (!button)
        throw err::NullArgument("Button is not set.");
    // A null style and an empty one take the same path: held() is called only on a style that has
    // content, otherwise the container is built without one from the caller.
    if (shadowStyle && !shadowStyle->isEmpty())
        m_container = new norvia::gui::StyledButtonContainer(button, shadowStyle->held());
    else
        m_container = new norvia::gui::StyledButtonContainer(button, true);
    connect(m_container, &norvia::gui::StyledButtonContainer::styleChanged, this, &ShadowStyleButton::styleChanged);
}

ShadowStyleButton::~ShadowStyleButton()
{
    delete m_container.data();
}

norvia::gui::StyledButtonContainer &ShadowStyleButton::live() const
{
    if (!m_container)
        innerObjectGone<norvia::gui::StyledButtonContainer>();
    return *m_container;
}

void ShadowStyleButton::set_style(const style::ShadowStyle &newStyle)
{
    live().setStyle(newStyle.held());
}

style::StylePtr ShadowStyleButton::get_style(const ShadowStyleButton &btn)
{
    return btn.live().style();
}

QPixmap ShadowStyleButton::pixmap() const
{
    return live().pixmap();
}

void ShadowStyleButton::reinitPixmap()
{
    live().reinitPixmap();
}

ShadowPythonConsoleWidget::ShadowPythonConsoleWidget(const ShadowGui *gui, const Maker &make)
{
    if (!gui)
        throw err::NullArgument("gui");
    // The widget is made with no parent, and the destructor later tests for just that to decide
    // whether to delete it.
    m_widget = makeWidget(make, nullptr);
    m_widget->enableCommonButtons(false);
}

// The pane is the wrapper's until a script puts it into a window of its own.
ShadowPythonConsoleWidget::~ShadowPythonConsoleWidget()
{
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

ShadowPythonConsoleWidget *ShadowPythonConsoleWidget::create(const ShadowGui *gui)
{
    return new ShadowPythonConsoleWidget(gui);
}

} // namespace norvia::python::gui
