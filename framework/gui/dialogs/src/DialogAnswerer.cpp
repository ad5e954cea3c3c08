/*
 * Lets a callback, shared by the whole program, answer dialogs in place of the user; a real dialog
 * runs only when no answer comes back.
 */
#include <norvia/gui/DialogAnswerer.h>

#include <QDialog>

namespace norvia::gui {

namespace {

DialogAnswerer &current()
{
    static DialogAnswerer answerer;
    return answerer;
}

} // namespace

void setDialogAnswerer(DialogAnswerer answerer)
{
    current() = std::move(answerer);
}

bool hasDialogAnswerer()
{
    return static_cast<bool>(current());
}

std::optional<DialogAnswer> askDialogAnswerer(const DialogRequest &request)
{
    if (!current())
        return std::nullopt;
    // A copy: the answerer may replace itself while answering.
    const DialogAnswerer answerer = current();
    return answerer(request);
}

int execDialog(QDialog &dialog)
{
    DialogRequest request;
    request.kind = DialogRequest::Modal;
    request.title = dialog.windowTitle();
    request.text = dialog.objectName();
    if (const auto answer = askDialogAnswerer(request)) {
        // setResult() makes dialog.result() agree with the returned value; the dialog is not shown
        // and emits no finished().
        dialog.setResult(answer->button);
        return answer->button;
    }
    return dialog.exec();
}

// The old answerer is kept here and put back at the end, so nested scopes must end in reverse
// order.
ScopedDialogAnswerer::ScopedDialogAnswerer(DialogAnswerer answerer) : m_previous(std::move(current()))
{
    current() = std::move(answerer);
}

ScopedDialogAnswerer::~ScopedDialogAnswerer()
{
    current() = std::move(m_previous);
}

} // namespace norvia::gui
