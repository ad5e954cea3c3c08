/*
 * Attaches a style to a button: draws its sample as the icon and, if asked, opens the style editor
 * on a click. Changes from callers and from the editor both end in setStyle, which stores the
 * style, redraws the icon and emits styleChanged.
 */
#include <norvia/gui/StyledButtonContainer.h>

#include <norvia/gui/StyleEditorDialog.h>
#include <norvia/render/Legend.h>
#include <norvia/render/StyleExtension.h>

#include <QAbstractButton>

#include <typeindex>

namespace norvia::gui {

namespace {

// The samples are wider than high: a line needs room to show its pattern.
const QSize SampleSize(40, 20);

// The first class whose style kinds include the style's type.
render::GeometryStyleClassPtr classOfStyle(const render::Style &style)
{
    const render::GeometryStyleManager &manager = render::GeometryStyleManager::instance();
    const std::type_index type(typeid(style));
    for (const render::GeometryStyleClassPtr &cls : manager.classes())
        for (render::StyleExtension *kind : manager.styleExtensions(cls->id()))
            if (std::type_index(kind->styleType()) == type)
                return cls;
    return nullptr;
}

} // namespace

// Always edits on click. The styleChanged emitted from here reaches nobody, as no receiver can be
// connected yet.
StyledButtonContainer::StyledButtonContainer(QAbstractButton *button, const render::StylePtr &style)
    : StyledButtonContainer(button, true)
{
    setStyle(style);
}

StyledButtonContainer::StyledButtonContainer(QAbstractButton *button, bool editOnClick)
    : QObject(button), m_button(button)
{
    // Without a button the container still holds a style and its sample; the other methods test
    // m_button for this case.
    if (!button)
        return;
    button->setIconSize(SampleSize);
    // Connected first, so the button's other receivers of clicked() see the edited style.
    if (editOnClick)
        connect(button, &QAbstractButton::clicked, this, &StyledButtonContainer::editStyle);
    reinitPixmap();
}

StyledButtonContainer::~StyledButtonContainer() = default;

void StyledButtonContainer::setStyle(const render::StylePtr &style)
{
    m_style = style;
    reinitPixmap();
    emit styleChanged();
}

void StyledButtonContainer::setGeometryClass(const render::GeometryStyleClassPtr &geometryClass)
{
    m_class = geometryClass;
    if (m_button)
        m_button->setToolTip(m_class ? m_class->name() : QString());
}

render::GeometryStyleClassPtr StyledButtonContainer::geometryClass() const
{
    // A class set explicitly wins. Otherwise it is looked up from the style on each call and not
    // stored, so it follows a change to another kind of style.
    if (m_class || !m_style)
        return m_class;
    return classOfStyle(*m_style);
}

void StyledButtonContainer::reinitPixmap()
{
    // The button's present icon size is used, so a size changed from outside takes effect at the
    // next redraw.
    const QSize size = m_button ? m_button->iconSize() : SampleSize;
    m_pixmap = QPixmap::fromImage(render::styleSample(m_style, size));
    if (m_button)
        m_button->setIcon(QIcon(m_pixmap));
}

void StyledButtonContainer::editStyle()
{
    if (!m_style || !m_button)
        return;
    const render::GeometryStyleClassPtr cls = geometryClass();
    // Without a class the id is empty, and the dialog then offers no other kinds, just the page
    // for the style's own type.
    StyleEditorDialog dialog(m_style, cls ? cls->id() : QString(), m_button);
    // No page means that no extension edits this type of style; the click then opens nothing.
    if (!dialog.page())
        return;
    // Cancelling skips setStyle, so no styleChanged is emitted. An accepted dialog emits it even
    // if the user altered nothing.
    if (dialog.exec() == QDialog::Accepted && dialog.style())
        setStyle(dialog.style());
}

} // namespace norvia::gui
