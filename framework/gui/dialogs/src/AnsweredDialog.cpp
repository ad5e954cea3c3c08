/*
 * A modal dialog whose exec() first offers its title to the dialog answerer and opens the real
 * window only when no answer comes back; either way the caller gets a button or result code.
 */
#include <norvia/gui/AnsweredDialog.h>

#include <norvia/gui/DialogAnswerer.h>

namespace norvia::gui {

AnsweredDialog::AnsweredDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

AnsweredDialog::~AnsweredDialog() = default;

int AnsweredDialog::exec()
{
    DialogRequest request;
    request.kind = DialogRequest::Modal;
    request.title = windowTitle();
    if (const std::optional<DialogAnswer> answer = askDialogAnswerer(request)) {
        setResult(answer->button);
        return answer->button;
    }
    return QDialog::exec();
}

} // namespace norvia::gui
