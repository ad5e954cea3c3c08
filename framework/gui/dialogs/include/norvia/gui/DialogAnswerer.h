#pragma once
// The one answerer of the framework's dialogs. When one is set (tests set
// it), every message box, file, list, progress and other modal dialog of the
// framework asks it instead of showing itself: the request names the kind,
// title, text and buttons, the answer says what the user would have done.
// Without an answerer the dialogs show as usual. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;

namespace norvia::gui {

struct DialogRequest
{
    enum Kind { Message, OpenFile, OpenFiles, SaveFile, Directory, List, Progress, Modal };

    Kind kind = Message;
    QString title;
    QString text;
    // QMessageBox::StandardButtons of a message box; 0 for other kinds.
    int buttons = 0;
    // The choices of a list dialog, the filter of a file dialog.
    QStringList items;
    // The start directory of a file dialog.
    QString directory;
    // The filter a file dialog starts on.
    QString selectedFilter;
    // The detailed text of a message box.
    QString detail;
};

struct DialogAnswer
{
    // The pressed button of a message box; QDialog::Accepted (1) or
    // Rejected (0) of another modal dialog.
    int button = 0;
    // The chosen paths of a file dialog (none: cancelled).
    QStringList paths;
    // The filter chosen in a file dialog; empty keeps the one it started on.
    QString filter;
    // The chosen rows of a list dialog (none: cancelled).
    QList<int> rows;
    // A progress dialog: the user pressed Cancel.
    bool cancel = false;
    // The dialog's check box (such as "apply to all") was ticked.
    bool checked = false;
};

using DialogAnswerer = std::function<DialogAnswer(const DialogRequest &)>;

// Replaces the answerer; an empty one lets dialogs show again.
void setDialogAnswerer(DialogAnswerer answerer);
bool hasDialogAnswerer();
// The answer when an answerer is set.
std::optional<DialogAnswer> askDialogAnswerer(const DialogRequest &request);

// Runs a modal dialog of the framework: asks the answerer (kind Modal, the
// dialog's title) when one is set, else exec(). Answers the dialog's result.
int execDialog(QDialog &dialog);

// Sets an answerer for its lifetime and puts the former one back.
class ScopedDialogAnswerer
{
public:
    explicit ScopedDialogAnswerer(DialogAnswerer answerer);
    ~ScopedDialogAnswerer();
    ScopedDialogAnswerer(const ScopedDialogAnswerer &) = delete;
    ScopedDialogAnswerer &operator=(const ScopedDialogAnswerer &) = delete;

private:
    DialogAnswerer m_previous;
};

} // namespace norvia::gui
