/*
 * Joins an optional geometry pane and an optional style wrapper in one widget that passes their
 * changes on as its own signals.
 */
#include <norvia/gui/ItemPropertiesWidget.h>

#include <QVBoxLayout>

namespace norvia::gui {

StyleWrapper::~StyleWrapper() = default;

bool StyleWrapper::editsStyle() const
{
    return false;
}

void StyleWrapper::setStyle(const render::StylePtr &)
{
}

void StyleWrapper::notifyChanged() const
{
    if (m_callback)
        m_callback();
}

ItemPropertiesWidget::ItemPropertiesWidget(GeometryInformation *pane, StyleWrapper *wrapper, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_wrapper(wrapper)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_pane) {
        layout->addWidget(m_pane);
        // An extension already inside the pane is left there; adding it to this layout would pull
        // it out.
        if (QWidget *extension = m_pane->formExtension(); extension && extension->parentWidget() != m_pane)
            layout->addWidget(extension);
        connect(m_pane, &GeometryInformationWidget::geometryChanged, this, &ItemPropertiesWidget::geometryChanged);
    }
    // A callback set earlier is kept, and styleChanged is then not emitted from here.
    if (m_wrapper && !m_wrapper->hasChangeCallback())
        m_wrapper->setChangeCallback([this] { emit styleChanged(); });
}

ItemPropertiesWidget::~ItemPropertiesWidget()
{
    // The pane's connections reach the wrapper, so the pane goes first.
    if (m_wrapper)
        m_wrapper->setChangeCallback(nullptr);
    // Left to ~QWidget, the children would be deleted only after this class's members are gone.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

render::StylePtr ItemPropertiesWidget::style() const
{
    return m_wrapper ? m_wrapper->style() : nullptr;
}

} // namespace norvia::gui
