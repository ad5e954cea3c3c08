#pragma once
// A console pane: what the user types in the input line runs in the
// interpreter the host gives the pane, and the echoed input, its output
// and its errors are appended to the text above. Up and Down in the input
// line walk through the lines run before. Lines of an unfinished
// statement (a block) are collected until the interpreter takes them as
// whole, as Python's own console does.

#include <QStringList>
#include <QWidget>

#include <memory>

class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace norvia::gui {

// What runs a console's input: the host that embeds the interpreter.
class ConsoleInterpreter
{
public:
    struct Result
    {
        // The source is an unfinished statement: more lines are needed.
        bool incomplete = false;
        QString output;
        QString errors;
    };
    virtual ~ConsoleInterpreter();
    virtual Result run(const QString &source) = 0;
};

class PythonConsoleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PythonConsoleWidget(QWidget *parent = nullptr);
    ~PythonConsoleWidget() override;

    void setInterpreter(std::shared_ptr<ConsoleInterpreter> interpreter);
    // The row of Clear and Copy buttons below the output.
    void enableCommonButtons(bool enabled);

    QPlainTextEdit *output() const { return m_output; }
    QLineEdit *input() const { return m_input; }
    // The lines run, oldest first.
    QStringList history() const { return m_history; }

    // Runs a line as if typed and entered.
    void execute(const QString &line);

signals:
    // After each run with what it wrote.
    void executed(const QString &source, const QString &output, const QString &errors);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onReturn();
    void recall(int step);
    void append(const QString &text, bool error);

    std::shared_ptr<ConsoleInterpreter> m_interpreter;
    QPlainTextEdit *m_output;
    QLabel *m_prompt;
    QLineEdit *m_input;
    QWidget *m_buttons;
    QStringList m_history;
    int m_recalled = 0;
    QStringList m_pending;
};

} // namespace norvia::gui
