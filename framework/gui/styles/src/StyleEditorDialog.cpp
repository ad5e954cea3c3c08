/*
 * Edits one style in a page chosen by the style's runtime type, with an optional combo box to
 * switch to another kind of style. The constructor collects the kinds the class allows and shows
 * the page for the given style; chooseKind swaps in a page with a default style. The edited style
 * lives in the page, so style() reads it from there and is null when no page could be made.
 */
#include <norvia/gui/StyleEditorDialog.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/StyleExtension.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <typeindex>

namespace norvia::gui {

// Asks the extensions in order and takes the first whose page serves exactly this type; an empty
// factory means no page, which callers test for.
StyleWidgetExtension::Factory StyleEditorDialog::pageFactory(const std::type_info &styleType)
{
    const Core *core = serviceLocator.get<Core>();
    if (!core)
        return {};
    const std::type_index type(styleType);
    for (plugin::Extension *extension : core->extensionManager()->extensions())
        if (const auto *pages = qobject_cast<const StyleWidgetExtension *>(extension)) {
            auto [served, factory] = pages->createMethod();
            if (served == type)
                return factory;
        }
    return {};
}

StyleEditorDialog::StyleEditorDialog(const render::StylePtr &style, const QString &geometryClassId, QWidget *parent)
    : AnsweredDialog(parent), m_layout(new QVBoxLayout(this))
{
    const render::GeometryStyleManager &manager = render::GeometryStyleManager::instance();
    const render::GeometryStyleClassPtr cls = manager.geometryStyleClass(geometryClassId);
    setWindowTitle(cls ? cls->name() : tr("Стиль"));
    if (!geometryClassId.isEmpty()) {
        // Kinds without a page are left out, so a choice in the combo box can be shown.
        for (render::StyleExtension *kind : manager.styleExtensions(geometryClassId))
            if (kind->isUserSelectable() && pageFactory(kind->styleType()))
                m_kindExtensions.append(kind);
    }
    if (m_kindExtensions.size() > 1) {
        m_kinds = new QComboBox(this);
        for (const auto &kind : qAsConst(m_kindExtensions)) {
            m_kinds->addItem(kind->displayName());
            if (style && kind->styleType() == typeid(*style))
                m_kinds->setCurrentIndex(m_kinds->count() - 1);
        }
        m_layout->addWidget(m_kinds);
        // activated fires on the user's choice and not on setCurrentIndex, so preselecting a kind
        // never replaces the style.
        connect(m_kinds, QOverload<int>::of(&QComboBox::activated), this, &StyleEditorDialog::chooseKind);
    }
    showPage(style);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

StyleEditorDialog::~StyleEditorDialog() = default;

render::StylePtr StyleEditorDialog::style() const
{
    return m_page ? m_page->style() : nullptr;
}

void StyleEditorDialog::showPage(const render::StylePtr &style)
{
    delete m_page;
    m_page = nullptr;
    // The null test comes first because typeid has to dereference the style to find its dynamic
    // type.
    const StyleWidgetExtension::Factory factory = style ? pageFactory(typeid(*style)) : StyleWidgetExtension::Factory();
    if (!factory)
        return;
    m_page = factory(this);
    m_page->setStyle(style);
    // The page goes below the combo box if there is one, otherwise on top, so a replacement page
    // stays above the buttons.
    m_layout->insertWidget(m_kinds ? 1 : 0, m_page);
}

void StyleEditorDialog::chooseKind(int index)
{
    if (index < 0 || index >= m_kindExtensions.size() || !m_kindExtensions[index])
        return;
    const render::StylePtr current = style();
    // Choosing the kind already shown keeps the page and its edits; another kind starts from its
    // defaults.
    if (current && m_kindExtensions[index]->styleType() == typeid(*current))
        return;
    showPage(m_kindExtensions[index]->createDefaultStyle());
}

} // namespace norvia::gui
