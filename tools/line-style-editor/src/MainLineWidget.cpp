/*
 * Edits a borrowed line in place: a changed control writes its value straight into the line and
 * then emits dataChanged, so a listener finds the new value already stored. setLine swaps the line
 * and refills the controls.
 */
#include "MainLineWidget.h"

#include "IntervalDialogs.h"
#include "ui_MainLineWidget.h"

#include <norvia/gui/DialogAnswerer.h>

#include <QSignalBlocker>

MainLineWidget::MainLineWidget(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::MainLineWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->baseAttributes, &BaseAttributesWidget::dataChanged, this, &MainLineWidget::dataChanged);
    connect(m_ui->dashPatternButton, &QPushButton::clicked, this, &MainLineWidget::editDashPattern);
    connect(m_ui->dsbDashOffset, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MainLineWidget::onDashOffsetChanged);
    connect(m_ui->dsbOffset, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MainLineWidget::onOffsetChanged);
    setEnabled(false);
}

MainLineWidget::~MainLineWidget() = default;

void MainLineWidget::setLine(norvia::Line *line)
{
    m_line = line;
    m_ui->baseAttributes->setAttributes(line);
    updateControls();
}

// Without a line the boxes keep their last numbers and are merely disabled.
void MainLineWidget::updateControls()
{
    if (m_line) {
        // Filled quietly: the boxes' ranges must not clamp the line's values.
        const QSignalBlocker dash(m_ui->dsbDashOffset);
        const QSignalBlocker offset(m_ui->dsbOffset);
        // With a box maximum of 10, a dash offset of 25 shows as 10 while the line keeps 25.
        m_ui->dsbDashOffset->setValue(m_line->dashOffset);
        m_ui->dsbOffset->setValue(m_line->offset);
    }
    setEnabled(m_line != nullptr);
}

void MainLineWidget::onDashOffsetChanged(double val)
{
    if (!m_line)
        return;
    m_line->dashOffset = val;
    emit dataChanged();
}

void MainLineWidget::onOffsetChanged(double val)
{
    if (!m_line)
        return;
    m_line->offset = val;
    emit dataChanged();
}

void MainLineWidget::editDashPattern()
{
    if (!m_line)
        return;
    DashPatternDialog dialog(this);
    DashPatternModel model;
    // The model is attached first, as the dialog has none of its own. The edits go to this local
    // model, so cancelling leaves the line's pattern as it was.
    dialog.setModel(&model);
    dialog.setDashPattern(m_line->dashPattern);
    if (norvia::gui::execDialog(dialog) != QDialog::Accepted)
        return;
    m_line->dashPattern = dialog.dashPattern();
    emit dataChanged();
}
