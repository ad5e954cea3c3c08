/*
 * Wraps the pattern editor widget in a dialog; both accessors pass straight through, so a null
 * pattern is ignored here as well.
 */
#include "StrokePatternDialog.h"

#include "ui_StrokePatternDialog.h"

StrokePatternDialog::StrokePatternDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::StrokePatternDialog>())
{
    m_ui->setupUi(this);
    // Clears only the help button flag and keeps the other window flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

StrokePatternDialog::~StrokePatternDialog() = default;

void StrokePatternDialog::setPattern(const std::shared_ptr<norvia::StrokePattern> &pattern)
{
    m_ui->patternWidget->setPattern(pattern);
}

std::shared_ptr<norvia::StrokePattern> StrokePatternDialog::pattern() const
{
    return m_ui->patternWidget->pattern();
}
