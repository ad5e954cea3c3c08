/*
 * Edits a collection style as a form with one button for each class and style pair that has a
 * class. updateWidgetData rebuilds the rows from m_style; a later edit on a button goes through
 * partChanged, which writes that part back into m_style before announcing styleChanged.
 */
#include <norvia/gui/StyleCollectionEditor.h>

#include <norvia/gui/StyledButton.h>

#include <QFormLayout>

namespace norvia::gui {

StyleCollectionEditor::StyleCollectionEditor(QWidget *parent)
    : StyleWidgetTemplate<render::CollectionStyle>(parent), m_layout(new QFormLayout(this))
{
}

StyleCollectionEditor::~StyleCollectionEditor() = default;

QString StyleCollectionEditor::widgetName() const
{
    return tr("Стиль коллекции");
}

void StyleCollectionEditor::updateWidgetData(bool readOnly)
{
    // removeRow deletes the row's label and button as well, so the pointers in m_buttons are stale
    // until the list is cleared.
    while (m_layout->rowCount() > 0)
        m_layout->removeRow(0);
    m_buttons.clear();
    for (const render::ClassStylePair &part : m_style->classStylePairs()) {
        if (!part.first)
            continue;
        auto *button = new StyledButton(this, true);
        button->setStyleParameters(part.first, part.second);
        button->setText(tr("Изменить..."));
        button->setEnabled(!readOnly);
        // Connected after the set-up, so only edits reach the collection.
        connect(button, &StyledButton::styleChanged, this, [this, button] { partChanged(button); });
        m_layout->addRow(part.first->name(), button);
        m_buttons.append(button);
    }
}

void StyleCollectionEditor::partChanged(StyledButton *button)
{
    m_style->setStyle(button->geometryClass(), button->style());
    emit styleChanged();
}

} // namespace norvia::gui
