#pragma once
// "Редактирование компонента": the component editor as a modal dialog.
// The caller hands in a copy and reads pattern() after an accepted run.

#include <norvia/style/StrokePattern.h>

#include <QDialog>

#include <memory>

namespace Ui {
class StrokePatternDialog;
}

class StrokePatternDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StrokePatternDialog(QWidget *parent = nullptr);
    ~StrokePatternDialog() override;

    void setPattern(const std::shared_ptr<norvia::StrokePattern> &pattern);
    // Empty: nothing to take over.
    std::shared_ptr<norvia::StrokePattern> pattern() const;

private:
    std::unique_ptr<Ui::StrokePatternDialog> m_ui;
};
