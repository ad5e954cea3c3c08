#include <norvia/gui/StyledButton.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/AnsweredDialog.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <typeindex>

namespace norvia::gui {

namespace {

// How to make the editor page of the style's class, from the loaded plug-ins.
StyleWidgetExtension::Factory pageFactory(const render::Style &style)
{
    const Core *core = serviceLocator.get<Core>();
    if (!core)
        return {};
    const std::type_index type(typeid(style));
    for (plugin::Extension *extension : core->extensionManager()->extensions()) {
        if (const auto *pages = qobject_cast<const StyleWidgetExtension *>(extension)) {
            auto [served, factory] = pages->createMethod();
            if (served == type)
                return factory;
        }
    }
    return {};
}

} // namespace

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
    const StyleWidgetExtension::Factory factory = pageFactory(*m_style);
    if (!factory)
        return;
    AnsweredDialog dialog(this);
    dialog.setWindowTitle(m_class ? m_class->name() : QString());
    auto *layout = new QVBoxLayout(&dialog);
    StyleWidget *page = factory(&dialog);
    page->setStyle(m_style);
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted && page->style())
        setStyle(page->style());
}

} // namespace norvia::gui
