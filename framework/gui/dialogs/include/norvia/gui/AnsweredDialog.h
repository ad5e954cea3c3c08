#pragma once
// A dialog whose exec() asks the dialog answerer first (kind Modal, the
// window title), so the callers that run it modally never block a test.

#include <QDialog>

namespace norvia::gui {

class AnsweredDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AnsweredDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~AnsweredDialog() override;

public slots:
    // The answerer's result when one is set (the dialog's result too), else QDialog::exec().
    int exec() override;
};

} // namespace norvia::gui
