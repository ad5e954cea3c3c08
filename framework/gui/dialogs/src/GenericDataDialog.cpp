/*
 * Puts a data widget and its Ok and Cancel buttons into one dialog. The widget's validated signal
 * switches Ok on and off, and canAccept() reads the state of that button. Until the first signal
 * Ok is enabled.
 */
#include <norvia/gui/DataWidget.h>
#include <norvia/gui/GenericDataDialog.h>

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

namespace norvia::gui {

DataWidget::DataWidget(QWidget *parent) : QWidget(parent) {}

DataWidget::~DataWidget() = default;

GenericDataDialog::GenericDataDialog(DataWidget *widget, QWidget *parent, Qt::Orientation orientation)
    : QDialog(parent), m_widget(widget),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                     orientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical, this))
{
    // The buttons run across the layout: below the widget and side by side for Vertical, beside it
    // and stacked otherwise.
    auto *layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->addWidget(widget);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(widget, &DataWidget::validated, m_buttons->button(QDialogButtonBox::Ok), &QPushButton::setEnabled);
}

GenericDataDialog::~GenericDataDialog() = default;

bool GenericDataDialog::canAccept() const
{
    return m_buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace norvia::gui
