// The console pane over an interpreter that records what it is asked to
// run: lines of a block go together, output and errors reach the pane,
// and Up and Down walk the lines run before.

#include <norvia/gui/PythonConsoleWidget.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Takes a line ending in ':' as the start of a block, a block as whole
// after an empty line; "boom" fails.
class RecordingInterpreter : public gui::ConsoleInterpreter
{
public:
    // The source is stored before it is judged, so `sources` also holds the attempts that turn out
    // incomplete. Tests read it as the full record of what the console sent, in order.
    Result run(const QString &source) override
    {
        sources.append(source);
        Result result;
        // A colon anywhere makes the source a block, and only a closing newline ends it. "for i in
        // range(2):\n    print(i)" is still incomplete; with an empty line joined on, it ends in
        // "\n" and counts as whole. "x = 1" has no colon and is whole at once.
        result.incomplete = source.contains(QLatin1Char(':')) && !source.endsWith(QLatin1Char('\n'));
        if (result.incomplete)
            return result;
        // Reached for whole sources only. The number in the output is the count of attempts so
        // far, so a block that needed three attempts reports "ran 3".
        if (source.contains(QStringLiteral("boom")))
            result.errors = QStringLiteral("Traceback ...\nNameError: boom\n");
        else
            result.output = QStringLiteral("ran %1\n").arg(sources.size());
        return result;
    }
    QStringList sources;
};

// GoogleTest builds a new fixture for each test, so the recorded sources and the console's history
// start empty every time.
class Console : public ::testing::Test
{
protected:
    Console() { console.setInterpreter(interpreter); }

    // Replaces whatever the input holds and submits it with a real Return key, so the console's
    // own key handling is what runs the line. An empty string submits an empty line.
    void type(const QString &line)
    {
        console.input()->setText(line);
        QTest::keyClick(console.input(), Qt::Key_Return);
    }

    // The test keeps its own pointer to the object the console is given, and so can read `sources`
    // after each line.
    std::shared_ptr<RecordingInterpreter> interpreter = std::make_shared<RecordingInterpreter>();
    gui::PythonConsoleWidget console;
};

} // namespace

TEST_F(Console, TypedLinesRunAndTheirOutputAndErrorsShowUnderTheEchoedInput)
{
    // A spy records only what is emitted after it is made, so it has to come before the first
    // typed line.
    QSignalSpy executed(&console, &gui::PythonConsoleWidget::executed);
    type(QStringLiteral("x = 1"));
    type(QStringLiteral("boom"));
    EXPECT_EQ(interpreter->sources, (QStringList{QStringLiteral("x = 1"), QStringLiteral("boom")}));
    // The pane shows no empty line after the error although the error text ends in a newline; the
    // signal checked below still carries that newline.
    EXPECT_EQ(console.output()->toPlainText(),
              QStringLiteral(">>> x = 1\nran 1\n>>> boom\nTraceback ...\nNameError: boom"));
    EXPECT_TRUE(console.input()->text().isEmpty());
    // Stops the test on a wrong count, because the next check indexes the second emission.
    ASSERT_EQ(executed.count(), 2);
    EXPECT_EQ(executed[1][2].toString(), QStringLiteral("Traceback ...\nNameError: boom\n"));
    // An empty line on its own runs nothing.
    type(QString());
    // Still the two sources from above: the empty line was not even handed to the interpreter.
    EXPECT_EQ(interpreter->sources.size(), 2);
}

TEST_F(Console, TheLinesOfABlockRunTogetherOnceTheInterpreterTakesThemAsWhole)
{
    type(QStringLiteral("for i in range(2):"));
    type(QStringLiteral("    print(i)"));
    type(QString());
    // After each line the console sends the whole block so far, joined by newlines, not just the
    // new line. The empty third line therefore appears as the trailing "\n" that completes the
    // block.
    EXPECT_EQ(interpreter->sources, (QStringList{QStringLiteral("for i in range(2):"),
                                                 QStringLiteral("for i in range(2):\n    print(i)"),
                                                 QStringLiteral("for i in range(2):\n    print(i)\n")}));
    // Lines after the first are echoed behind "... ", and the empty line leaves that prompt with
    // its trailing space. The incomplete attempts print nothing, so one result follows the three
    // echoes.
    EXPECT_EQ(console.output()->toPlainText(),
              QStringLiteral(">>> for i in range(2):\n...     print(i)\n... \nran 3"));
    type(QStringLiteral("y = 2"));
    // The block text must be dropped once it has run, or this source would begin with the "for"
    // line.
    EXPECT_EQ(interpreter->sources.last(), QStringLiteral("y = 2")) << "the next statement starts afresh";
}

TEST_F(Console, UpAndDownWalkTheHistory)
{
    for (const char *line : {"a = 1", "b = 2", "b = 2", "c = 3"})
        type(QString::fromLatin1(line));
    // "b = 2" was run twice in a row and is kept once, so four typed lines give three entries.
    EXPECT_EQ(console.history(), (QStringList{QStringLiteral("a = 1"), QStringLiteral("b = 2"), QStringLiteral("c = 3")}));
    const QStringList expected{QStringLiteral("c = 3"), QStringLiteral("b = 2"), QStringLiteral("a = 1"),
                               QStringLiteral("a = 1")};
    // Four Up presses over three entries: the fourth finds nothing older and stays on "a = 1".
    for (const QString &line : expected) {
        QTest::keyClick(console.input(), Qt::Key_Up);
        EXPECT_EQ(console.input()->text(), line);
    }
    QTest::keyClick(console.input(), Qt::Key_Down);
    EXPECT_EQ(console.input()->text(), QStringLiteral("b = 2"));
    // From "b = 2" the first press reaches "c = 3" and the second steps past it.
    QTest::keyClick(console.input(), Qt::Key_Down);
    QTest::keyClick(console.input(), Qt::Key_Down);
    EXPECT_TRUE(console.input()->text().isEmpty()) << "past the newest line the input is empty again";
    type(QStringLiteral("b = 2"));
    // Running a line puts the walk back at the end, so one Up gives the line just run, even though
    // an equal one stood earlier in the history.
    QTest::keyClick(console.input(), Qt::Key_Up);
    EXPECT_EQ(console.input()->text(), QStringLiteral("b = 2"));
}

TEST_F(Console, TheCommonButtonsClearAndWithoutAnInterpreterThePaneSaysSo)
{
    type(QStringLiteral("x = 1"));
    auto *clear = console.findChild<QPushButton *>(QStringLiteral("consoleClear"));
    ASSERT_TRUE(clear);
    // A child widget reports itself visible only once its window is shown, so the check on the
    // button needs this call first.
    console.show();
    EXPECT_TRUE(clear->isVisible());
    clear->click();
    EXPECT_TRUE(console.output()->toPlainText().isEmpty());
    console.enableCommonButtons(false);
    // The console is still shown here, so the button itself must have been hidden.
    EXPECT_FALSE(clear->isVisible());

    gui::PythonConsoleWidget alone;
    for (const char *line : {"x = 1", "if x:", "y"})
        alone.execute(QString::fromLatin1(line));
    const QStringList lines = alone.output()->toPlainText().split(QLatin1Char('\n'));
    // Three lines, each an echo and a one-line message, make six: echoes at 0, 2 and 4, messages
    // at 1, 3 and 5.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4], QStringLiteral(">>> y")) << "without an interpreter nothing waits for more lines";
    // The wording is left open; the message only has to be the same each time and not empty.
    EXPECT_EQ(lines[1], lines[5]);
    EXPECT_FALSE(lines[1].isEmpty());
}

TEST(ConsoleInADialog, ReturnRunsTheLineAndDoesNotPressTheDialogsDefaultButton)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *console = new gui::PythonConsoleWidget(&dialog);
    auto interpreter = std::make_shared<RecordingInterpreter>();
    console->setInterpreter(interpreter);
    layout->addWidget(console);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Wired up so that a press of OK would close the dialog and show in the checks at the end.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    console->input()->setFocus();
    QTest::keyClicks(console->input(), QStringLiteral("x = 1"));
    QTest::keyClick(console->input(), Qt::Key_Return);
    // The first key has emptied the input, so this one submits an empty line. It must run nothing
    // and still not reach the dialog, where Return and Enter press the default button.
    QTest::keyClick(console->input(), Qt::Key_Enter);
    EXPECT_EQ(interpreter->sources, QStringList{QStringLiteral("x = 1")});
    EXPECT_TRUE(dialog.isVisible());
    // accept() would have set the result to 1.
    EXPECT_EQ(dialog.result(), 0);
}
