/*
 * Runs a small Python console: a read-only output pane above a prompt and an input line. Return
 * leads from eventFilter through onReturn to execute, which echoes the line, adds it to the
 * pending ones and hands the whole text to the interpreter. The interpreter decides whether the
 * statement is finished; until then the lines stay pending and the prompt changes. Results and
 * errors go through append, and executed tells listeners about finished statements. Without an
 * interpreter the console still echoes lines and keeps its history.
 */
#include <norvia/gui/PythonConsoleWidget.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace norvia::gui {

namespace {

const QString FirstPrompt = QStringLiteral(">>> ");
const QString MorePrompt = QStringLiteral("... ");

} // namespace

ConsoleInterpreter::~ConsoleInterpreter() = default;

PythonConsoleWidget::PythonConsoleWidget(QWidget *parent)
    : QWidget(parent),
      m_output(new QPlainTextEdit(this)),
      m_prompt(new QLabel(FirstPrompt, this)),
      m_input(new QLineEdit(this)),
      m_buttons(new QWidget(this))
{
    setWindowTitle(tr("Консоль Python"));
    m_output->setObjectName(QStringLiteral("consoleOutput"));
    m_output->setReadOnly(true);
    m_input->setObjectName(QStringLiteral("consoleInput"));
    QFont fixed(QStringLiteral("Monospace"));
    // The style hint lets Qt pick another typewriter face where no family called Monospace is
    // installed.
    fixed.setStyleHint(QFont::TypeWriter);
    for (QWidget *widget : {static_cast<QWidget *>(m_output), static_cast<QWidget *>(m_prompt),
                            static_cast<QWidget *>(m_input)})
        widget->setFont(fixed);
    // Both buttons are children of m_buttons, so enableCommonButtons shows or hides them by that
    // one widget.
    auto *clear = new QPushButton(tr("Очистить"), m_buttons);
    clear->setObjectName(QStringLiteral("consoleClear"));
    auto *copy = new QPushButton(tr("Копировать"), m_buttons);
    copy->setObjectName(QStringLiteral("consoleCopy"));
    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(clear);
    buttonRow->addWidget(copy);
    buttonRow->addStretch();
    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(m_prompt);
    inputRow->addWidget(m_input);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_output);
    layout->addLayout(inputRow);
    layout->addWidget(m_buttons);
    // Giving focus to the console puts the caret straight into the input line.
    setFocusProxy(m_input);
    // History keys and Return are handled in eventFilter, which sees the input's events only
    // through this installation.
    m_input->installEventFilter(this);
    connect(clear, &QPushButton::clicked, m_output, &QPlainTextEdit::clear);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_output->toPlainText()); });
}

PythonConsoleWidget::~PythonConsoleWidget() = default;

void PythonConsoleWidget::setInterpreter(std::shared_ptr<ConsoleInterpreter> interpreter)
{
    // Lines still pending are kept, so the next line sends them to the new interpreter.
    m_interpreter = std::move(interpreter);
}

void PythonConsoleWidget::enableCommonButtons(bool enabled)
{
    m_buttons->setVisible(enabled);
}

void PythonConsoleWidget::onReturn()
{
    const QString line = m_input->text();
    // The input is emptied before execution, so text that a slot of executed puts there is not
    // wiped.
    m_input->clear();
    execute(line);
}

void PythonConsoleWidget::execute(const QString &line)
{
    // The echo comes first because it needs the prompt the line was typed at; the prompt may
    // change further down.
    append(m_prompt->text() + line, false);
    // Blank lines and immediate repeats stay out of the history: entering a, a, b, a stores a, b,
    // a.
    if (!line.trimmed().isEmpty() && (m_history.isEmpty() || m_history.last() != line))
        m_history.append(line);
    // One past the last entry means nothing is recalled, so the next Up gives the newest line.
    m_recalled = m_history.size();
    // A blank line is dropped only when no statement is open. Inside one it is kept: "if x:", "
    // f()" and "" join to a source ending in a newline, by which the interpreter can see that the
    // block is over.
    if (m_pending.isEmpty() && line.trimmed().isEmpty())
        return;
    m_pending.append(line);
    // The interpreter says when the lines so far make a whole statement, as Python's own console does.
    const QString source = m_pending.join(QLatin1Char('\n'));
    if (!m_interpreter) {
        // Dropped, so that lines typed without an interpreter are not run later when one is set.
        m_pending.clear();
        append(tr("Интерпретатор не подключён"), true);
        return;
    }
    const ConsoleInterpreter::Result result = m_interpreter->run(source);
    // An unfinished statement keeps its pending lines, and the next call runs the joined text from
    // its first line again; nothing is shown or emitted yet.
    if (result.incomplete) {
        m_prompt->setText(MorePrompt);
        return;
    }
    // Cleared before the signal, so a slot that calls execute starts a new statement.
    m_pending.clear();
    m_prompt->setText(FirstPrompt);
    if (!result.output.isEmpty())
        append(result.output, false);
    if (!result.errors.isEmpty())
        append(result.errors, true);
    emit executed(source, result.output, result.errors);
}

bool PythonConsoleWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            recall(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Taken here: a line edit passes Return on, and in a dialog it would press the default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onReturn();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PythonConsoleWidget::recall(int step)
{
    // The position runs from 0 to the history size, where the input is empty. With two entries, Up
    // gives 1, then 0, and stays at 0; Down goes back through 1 to 2 and clears the line.
    m_recalled = qBound(0, m_recalled + step, m_history.size());
    m_input->setText(m_recalled < m_history.size() ? m_history[m_recalled] : QString());
}

void PythonConsoleWidget::append(const QString &text, bool error)
{
    QString shown = text;
    // Each call starts a block of its own, so the newline that ends printed text would otherwise
    // show as an empty line. Only one is removed.
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    // Passed even when no colour is set, so that normal text after an error does not take over its
    // red.
    QTextCharFormat format;
    if (error)
        format.setForeground(QColor(0xb0, 0x00, 0x20));
    // A cursor of its own writes at the end, wherever the user has put the visible one.
    QTextCursor cursor(m_output->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; a new one would leave a blank first line, also
    // after the output is cleared.
    if (!m_output->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(shown, format);
    m_output->ensureCursorVisible();
}

} // namespace norvia::gui
