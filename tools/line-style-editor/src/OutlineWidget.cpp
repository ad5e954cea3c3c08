/*
 * Hands a borrowed outline to the attribute editor, passes that editor's change signal on, and
 * stays disabled until setOutline gets an outline that is not null.
 */
#include "OutlineWidget.h"

#include "ui_OutlineWidget.h"

OutlineWidget::OutlineWidget(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::OutlineWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->baseAttributes, &BaseAttributesWidget::dataChanged, this, &OutlineWidget::dataChanged);
    setEnabled(false);
}

OutlineWidget::~OutlineWidget() = default;

void OutlineWidget::setOutline(norvia::Outline *outline)
{
    m_outline = outline;
    m_ui->baseAttributes->setAttributes(outline);
    setEnabled(outline != nullptr);
}
