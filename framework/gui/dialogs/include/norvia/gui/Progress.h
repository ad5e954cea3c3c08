#pragma once
// Progress dialogs of tasks. A ProgressSpec describes the dialog: its line
// of text, parent, flags and window title, and what Cancel does besides
// cancelling the task's handler. The element the factory makes follows one
// progress handler (message, range, progress), closes when the handler
// finishes and then deletes itself: its lifetime is the factory's business.

#include <norvia/concurrent/ProgressHandler.h>

#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvia::concurrent {
class Task;
}

namespace norvia::gui {

struct ProgressSpec
{
    enum Flag {
        // A Cancel button.
        Cancelable = 1,
        // No Cancel button: the work cannot stop half way.
        NotCancelable = 2,
        // The caller shows the dialog itself; startWithProgress() does not run it.
        NoModalLoop = 8,
    };

    // text: the dialog's line; title: its window title.
    ProgressSpec(const QString &text = QString(), QWidget *parent = nullptr, int flags = Cancelable,
                 const QString &title = QString());

    QString text;
    QWidget *parent = nullptr;
    int flags = Cancelable;
    QString title;
    // Called on the GUI thread when the user presses Cancel.
    std::function<void()> onCancel;
};

class ProgressElement : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressElement(const ProgressSpec &spec);
    ~ProgressElement() override;

    const ProgressSpec &spec() const { return m_spec; }
    // Follows the handler from now on (one handler per element).
    void setProgressHandler(const concurrent::ProgressHandlerPtr &handler);
    const concurrent::ProgressHandlerPtr &progressHandler() const { return m_handler; }

    // Runs modally until the handler finishes; returns at once, showing
    // nothing, when it has finished already. With a dialog answerer set, the
    // answerer is asked (kind Progress) instead of showing, and its cancel
    // answer presses Cancel; then the call waits for the handler.
    int exec() override;

    QString text() const;
    int maximum() const;
    int value() const;

public slots:
    void cancel();
    // Escape and the close button cancel; the dialog closes once the task has stopped.
    void reject() override { cancel(); }

private:
    void onFinished();

    ProgressSpec m_spec;
    concurrent::ProgressHandlerPtr m_handler;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel = nullptr;
};

class ProgressElementFactory
{
public:
    static ProgressElement *makeDialog(const ProgressSpec &spec);
};

// A new progress dialog of the spec that follows the handler.
ProgressElement *generateProgressDialog(const concurrent::ProgressHandlerPtr &handler, const ProgressSpec &spec);

// Binds the element to the task's handler, starts the task on the global
// pool, yields once and, unless the spec holds NoModalLoop or the task has
// finished, runs the element modally. The caller then takes the task's
// future result (which rethrows its failure).
void startWithProgress(concurrent::Task *task, ProgressElement *element);

// The wait cursor for its lifetime.
class SaveAppCursor
{
public:
    explicit SaveAppCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~SaveAppCursor();
    SaveAppCursor(const SaveAppCursor &) = delete;
    SaveAppCursor &operator=(const SaveAppCursor &) = delete;
};

// A cursor over one widget for its lifetime (the one the widget had comes
// back); nothing when the widget is gone by then.
class SaveWidgetCursor
{
public:
    explicit SaveWidgetCursor(QWidget *widget, Qt::CursorShape shape = Qt::WaitCursor);
    ~SaveWidgetCursor();
    SaveWidgetCursor(const SaveWidgetCursor &) = delete;
    SaveWidgetCursor &operator=(const SaveWidgetCursor &) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_hadCursor;
    QCursor m_cursor;
};

} // namespace norvia::gui
