/*
 * Shows a modal dialog that follows a running task through its progress handler, and provides two
 * guards that change a mouse cursor for the length of a scope. An element is built from a
 * ProgressSpec and bound once to a handler, whose signals then drive the label, the bar and the
 * end of the dialog. exec either runs the dialog or, when a dialog answerer replies, waits on the
 * handler instead. The element deletes itself once the handler has finished, so a caller must not
 * use the pointer after that.
 */
#include <norvia/gui/Progress.h>

#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <limits>

namespace norvia::gui {

namespace {

// Clamps before rounding, because the handler reports doubles while QProgressBar takes int: 3e9
// becomes 2147483647 and 41.6 becomes 42.
int toBarValue(double value)
{
    constexpr double Max = std::numeric_limits<int>::max();
    return value >= Max ? int(Max) : value <= -Max ? -int(Max) : qRound(value);
}

} // namespace

ProgressSpec::ProgressSpec(const QString &text_, QWidget *parent_, int flags_, const QString &title_)
    : text(text_), parent(parent_), flags(flags_), title(title_)
{
}

ProgressElement::ProgressElement(const ProgressSpec &spec)
    : QDialog(spec.parent), m_spec(spec), m_label(new QLabel(spec.text, this)), m_bar(new QProgressBar(this))
{
    setWindowTitle(spec.title.isEmpty() ? BaseMsg::DefaultTitle : spec.title);
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    // No range yet: a busy bar.
    m_bar->setRange(0, 0);
    if (!(spec.flags & ProgressSpec::NotCancelable)) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        m_cancel = new QPushButton(tr("Отмена"), this);
        row->addWidget(m_cancel);
        layout->addLayout(row);
        connect(m_cancel, &QPushButton::clicked, this, &ProgressElement::cancel);
    }
}

ProgressElement::~ProgressElement() = default;

void ProgressElement::setProgressHandler(const concurrent::ProgressHandlerPtr &handler)
{
    // The first non-null handler stays. This lets startWithProgress take an element that is
    // already bound without connecting its signals twice.
    if (m_handler || !handler)
        return;
    m_handler = handler;
    auto *h = handler.get();
    connect(h, &concurrent::ProgressHandler::messageChanged, this, [this](const QString &message) {
        if (!message.isEmpty())
            m_label->setText(message);
    });
    connect(h, &concurrent::ProgressHandler::rangeChanged, this,
            [this](double min, double max) { m_bar->setRange(toBarValue(min), toBarValue(max)); });
    connect(h, &concurrent::ProgressHandler::progressChanged, this,
            [this](double value) { m_bar->setValue(toBarValue(value)); });
    connect(h, &concurrent::ProgressHandler::cancelableChanged, this, [this](bool cancelable) {
        if (m_cancel)
            m_cancel->setEnabled(cancelable);
    });
    // Queued, so that onFinished, which closes and deletes this element, runs from the event loop
    // and not inside the handler's emission.
    connect(h, &concurrent::ProgressHandler::finished, this, &ProgressElement::onFinished, Qt::QueuedConnection);
    // What the handler reported before the connections.
    if (!h->message().isEmpty())
        m_label->setText(h->message());
    const concurrent::Range range = h->progressRange();
    // An empty range leaves the bar busy, as the constructor set it.
    if (range.max > range.min) {
        m_bar->setRange(toBarValue(range.min), toBarValue(range.max));
        m_bar->setValue(toBarValue(h->progress()));
    }
    // A finish signal sent before the connection will not arrive, so the slot is queued by hand.
    if (h->isFinished())
        QMetaObject::invokeMethod(this, &ProgressElement::onFinished, Qt::QueuedConnection);
}

int ProgressElement::exec()
{
    if (!m_handler || m_handler->isFinished())
        return QDialog::Accepted;
    DialogRequest request;
    request.kind = DialogRequest::Progress;
    request.title = windowTitle();
    request.text = m_label->text();
    if (const auto answer = askDialogAnswerer(request)) {
        // Canceling is only a request: the wait below still lasts until the handler has finished.
        if (answer->cancel)
            cancel();
        // The wait runs the events that delete the finished element: keep
        // the handler, touch nothing of this object after it.
        const concurrent::ProgressHandlerPtr handler = m_handler;
        handler->waitForFinished(QEventLoop::ExcludeUserInputEvents);
        return handler->isCanceled() ? QDialog::Rejected : QDialog::Accepted;
    }
    return QDialog::exec();
}

QString ProgressElement::text() const { return m_label->text(); }
int ProgressElement::maximum() const { return m_bar->maximum(); }
int ProgressElement::value() const { return m_bar->value(); }

// Does not close the dialog. The spec's callback runs first, then the handler is asked to stop,
// and onFinished closes the dialog when that has happened.
void ProgressElement::cancel()
{
    if (m_spec.onCancel)
        m_spec.onCancel();
    if (m_handler)
        m_handler->cancel();
}

void ProgressElement::onFinished()
{
    if (isVisible())
        done(m_handler && m_handler->isCanceled() ? QDialog::Rejected : QDialog::Accepted);
    // Deferred, because exec may still be on the stack for this object.
    deleteLater();
}

ProgressElement *ProgressElementFactory::makeDialog(const ProgressSpec &spec)
{
    return new ProgressElement(spec);
}

ProgressElement *generateProgressDialog(const concurrent::ProgressHandlerPtr &handler, const ProgressSpec &spec)
{
    ProgressElement *element = ProgressElementFactory::makeDialog(spec);
    element->setProgressHandler(handler);
    return element;
}

void startWithProgress(concurrent::Task *task, ProgressElement *element)
{
    // Fetched and bound before the start, so that nothing below has to touch the task once the
    // pool has it.
    const concurrent::ProgressHandlerPtr handler = task->progressHandler();
    element->setProgressHandler(handler);
    const bool loop = !(element->spec().flags & ProgressSpec::NoModalLoop);
    concurrent::TaskThreadPool::globalInstance()->start(task);
    // Gives a short task the chance to finish first, in which case no dialog opens.
    QThread::yieldCurrentThread();
    if (loop && !handler->isFinished())
        element->exec();
}

SaveAppCursor::SaveAppCursor(Qt::CursorShape shape)
{
    // Qt keeps override cursors on a stack, so nested guards unwind in order.
    QApplication::setOverrideCursor(shape);
}

SaveAppCursor::~SaveAppCursor()
{
    QApplication::restoreOverrideCursor();
}

// widget->cursor() also returns a cursor inherited from the parent, so m_hadCursor records whether
// the widget had one of its own. Without it the destructor would pin the inherited shape to the
// widget.
SaveWidgetCursor::SaveWidgetCursor(QWidget *widget, Qt::CursorShape shape)
    : m_widget(widget), m_hadCursor(widget && widget->testAttribute(Qt::WA_SetCursor)),
      m_cursor(widget ? widget->cursor() : QCursor())
{
    if (widget)
        widget->setCursor(shape);
}

SaveWidgetCursor::~SaveWidgetCursor()
{
    if (!m_widget)
        return;
    if (m_hadCursor)
        m_widget->setCursor(m_cursor);
    else
        m_widget->unsetCursor();
}

} // namespace norvia::gui
