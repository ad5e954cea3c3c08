// The application object: process settings, the scroll-bar menu, exceptions
// ending in notify, the quit rule and the initialisation failure box.

#include <norvia/app/NorviaApplication.h>

#include <norvia/Logger.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/ScrollBarMenu.h>
#include <norvia/serialization/Exceptions.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

using norvia::log::Level;
using norvia::log::LogCapture;

namespace {

// The test sets up nothing itself: it reads what the application object, created before the tests
// run, has left in the process.
TEST(NorviaApplication, InitialisationSetsTheProcessWideSettings)
{
    EXPECT_EQ(QLocale(), QLocale::system());
    EXPECT_EQ(QApplication::style()->objectName(), "fusion");
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);
    EXPECT_EQ(QSettings().format(), QSettings::IniFormat);
    EXPECT_EQ(QCoreApplication::applicationName(), "Norvia.GIS");
    EXPECT_EQ(QCoreApplication::organizationName(), "KOLVAT");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "5.1");
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
}

// Counts the context-menu events a widget's own handler sees.
template <class Base>
class Counting : public Base
{
public:
    using Base::Base;
    int seen = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Accepting the event keeps Qt from offering it to the parent, so one click is counted
        // once.
        ++seen;
        event->accept();
    }
};

// host owns the widget, while seen and bar point into it and are valid only as long as host lives.
struct Made
{
    std::unique_ptr<QWidget> host;
    int *seen;
    QScrollBar *bar;
};

// The counter's address is taken here, where the concrete type is still known; afterwards the
// widget is held as a plain QWidget.
template <class W>
Made made(W *widget, QScrollBar *bar)
{
    return Made{std::unique_ptr<QWidget>(widget), &widget->seen, bar};
}

// make is a factory, so a widget is created when its case is run and destroyed before the next one
// begins.
struct ScrollBarCase
{
    const char *name;
    std::function<Made()> make;
};

TEST(NorviaApplication, ARightClickOnAnyScrollBarGetsTheProgramsMenuNotTheWidgetsHandler)
{
    const ScrollBarCase cases[] = {
        {"text edit, vertical",
         [] {
             auto *edit = new Counting<QPlainTextEdit>;
             // 400 line feeds make the text far taller than the 200-pixel widget, so the bar has a
             // real range to scroll.
             edit->setPlainText(QString(400, QLatin1Char('\n')));
             edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             return made(edit, edit->verticalScrollBar());
         }},
        {"table, horizontal",
         [] {
             auto *table = new Counting<QTableWidget>(5, 40);
             table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             return made(table, table->horizontalScrollBar());
         }},
        {"bare scroll bar",
         [] {
             // Here the bar is host and target at once, so the counter watches the handler of the
             // scroll bar itself.
             auto *bar = new Counting<QScrollBar>(Qt::Vertical);
             bar->setRange(0, 100);
             return made(bar, bar);
         }},
    };
    for (const ScrollBarCase &c : cases) {
        SCOPED_TRACE(c.name);
        Made m = c.make();
        const std::unique_ptr<QWidget> &host = m.host;
        int *seen = m.seen;
        QScrollBar *bar = m.bar;
        host->resize(300, 200);
        host->show();
        const QPoint at(bar->width() / 2, bar->height() / 2);
        // The event is sent straight to the bar. If the menu were not put in its way, the bar or
        // its parent would handle it and raise the counter, which is why 0 is expected below.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        EXPECT_TRUE(QApplication::sendEvent(bar, &event));
        EXPECT_EQ(*seen, 0);
        auto *menu = bar->findChild<QMenu *>(QString::fromLatin1(norvia::gui::ScrollBarMenuName));
        // Ends the test when the menu is missing, as the lines after it dereference the pointer.
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_GE(menu->actions().size(), 7);
        menu->close();
    }
}

// Throws from the handler of one event type.
class Throwing : public QWidget
{
public:
    // Can be replaced by a test, to throw something else or to stop throwing.
    std::function<void()> fail = [] { throw std::runtime_error("Отказ обработчика"); };

protected:
    void paintEvent(QPaintEvent *) override { fail(); }
    void mousePressEvent(QMouseEvent *) override { fail(); }
};

// Answers dialogs with Ok while it is in scope and keeps the requests, so no real box blocks the
// test. boxes is declared ahead of answerer and thus outlives it, which matters because the
// callback writes into it.
struct Recorded
{
    QList<norvia::gui::DialogRequest> boxes;
    norvia::gui::ScopedDialogAnswerer answerer{[this](const norvia::gui::DialogRequest &request) {
        boxes.append(request);
        norvia::gui::DialogAnswer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    }};
};

TEST(NorviaApplication, AnExceptionFromAPaintIsLoggedAndFromAMouseHandlerAlsoShown)
{
    Throwing widget;
    widget.resize(100, 100);
    widget.show();
    // Pending events, a first paint among them, are dealt with before the capture begins, so that
    // the log below holds just the explicit repaint.
    QCoreApplication::processEvents();

    {
        Recorded recorded;
        LogCapture log;
        widget.repaint();
        // The Info entry is the number of the event's type, as the mouse case below writes out
        // with QEvent::MouseButtonPress.
        EXPECT_EQ(log.messages(Level::Info), QStringList{"12"});
        EXPECT_EQ(log.messages(Level::Error), QStringList{"Отказ обработчика"});
        // A failed paint is logged without a box.
        EXPECT_TRUE(recorded.boxes.isEmpty());
    }
    {
        Recorded recorded;
        LogCapture log;
        // A click sends a press and a release, but only the press handler throws, hence a single
        // entry and a single box.
        QTest::mouseClick(&widget, Qt::LeftButton);
        EXPECT_EQ(log.messages(Level::Info), QStringList{QString::number(QEvent::MouseButtonPress)});
        EXPECT_EQ(log.messages(Level::Error), QStringList{"Отказ обработчика"});
        ASSERT_EQ(recorded.boxes.size(), 1);
        EXPECT_EQ(recorded.boxes[0].title, norvia::gui::BaseMsg::DefaultTitle);
        EXPECT_TRUE(recorded.boxes[0].text.contains("Отказ обработчика")) << recorded.boxes[0].text.toStdString();
    }
    // The application goes on: the next event is delivered.
    widget.fail = [] {};
    EXPECT_NO_THROW(widget.repaint());
}

TEST(NorviaApplication, NestedMessagesAreJoinedByLineFeedsInTheLogAndAllShown)
{
    Throwing widget;
    widget.fail = [] {
        try {
            throw std::runtime_error("Файл не читается");
        } catch (...) {
            // Called inside the catch block, so the file error being handled is stored within the
            // new one; the log is expected to list the outer message first.
            std::throw_with_nested(std::runtime_error("Открытие таблицы"));
        }
    };
    widget.resize(100, 100);
    Recorded recorded;
    LogCapture log;
    QTest::mousePress(&widget, Qt::LeftButton);
    EXPECT_EQ(log.messages(Level::Error), QStringList{"Открытие таблицы\nФайл не читается"});
    ASSERT_EQ(recorded.boxes.size(), 1);
    const QString &box = recorded.boxes[0].text;
    // indexOf gives -1 for a missing text, which would also count as less, so the next line makes
    // sure that the outer message is there.
    EXPECT_LT(box.indexOf("Открытие таблицы"), box.indexOf("Файл не читается")) << box.toStdString();
    EXPECT_GE(box.indexOf("Открытие таблицы"), 0);
}

// Runs the event loop until the last window closes; fails instead of hanging.
int execClosing(QWidget &window)
{
    // The zero timer fires once the loop is running, so the window closes inside exec() and not
    // before it.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // The code 99 tells the 20-second time-out from a regular quit, which returns 0. The guard is
    // local and stops on return, so it cannot end a later loop.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    return QApplication::exec();
}

// Qt's own quitOnLastWindowClosed is off, as the first test checks, so the quit must come from the
// application's rule.
TEST(NorviaApplication, ClosingTheLastWindowQuitsAtOnceWithoutTasks)
{
    QWidget window;
    window.show();
    EXPECT_EQ(execClosing(window), 0);
}

TEST(NorviaApplication, ClosingTheLastWindowQuitsOnlyAfterARunningTaskEnds)
{
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    auto *task = new norvia::concurrent::FunctionTask<void>(std::function<void()>([&] {
        // started lets the test wait for the task to be running, and the 400 ms give the window
        // time to close first. ended is set last, so a quit that did not wait would find it false.
        started = true;
        QThread::msleep(400);
        ended = true;
    }));
    norvia::concurrent::TaskThreadPool::globalInstance()->start(task);
    // Without this wait the window could close while the task was still in the queue, and the test
    // would check a different situation.
    while (!started)
        QThread::yieldCurrentThread();
    QWidget window;
    window.show();
    EXPECT_EQ(execClosing(window), 0);
    EXPECT_TRUE(ended);
}

// format begins as AutoText, so finding RichText later shows that it was read from a box.
struct BoxSeen
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads the first message box that opens and presses its Ok button.
void closeTheNextBox(BoxSeen &seen)
{
    // Lives on the heap because it must go on after this function returns; it deletes itself once
    // a box has been answered. seen is held by reference and has to outlive that moment.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        // Ends the box's modal loop, so that the code that opened it can go on.
        box->button(QMessageBox::Ok)->click();
        poll->deleteLater();
    });
    poll->start(20);
}

// Uses a real message box instead of Recorded, since the text format is read from the widget. The
// polling timer has to be started first, because the box blocks until it is answered.
TEST(NorviaApplication, AnUnregisteredClassAtInitialisationAdvisesDeletingTheSettingsFile)
{
    BoxSeen seen;
    closeTheNextBox(seen);
    try {
        throw norvia::serialization::UnregisteredClass(QStringLiteral("Стиль<Линия> & \"Т\""));
    } catch (...) {
        // The exception is not passed as an argument, so the call must stay inside the catch
        // block, where it is still the current one.
        NorviaApplication::handleInitializationException(nullptr);
    }
    EXPECT_EQ(seen.title, "Ошибка сериализации");
    // The class name holds angle brackets, an ampersand and quotes, which rich text would take for
    // markup. The expected text therefore has the message escaped and the advice added after it
    // unescaped.
    const QString what = QStringLiteral("Class \"Стиль<Линия> & \"Т\"\" is not registered for serialization");
    EXPECT_EQ(seen.text, what.toHtmlEscaped() + "<br><b>Удалите файл настроек</b>");
    EXPECT_EQ(seen.format, Qt::RichText);
}

// Here the box goes through the dialog answerer, and the message is expected both in the box and
// in the log.
TEST(NorviaApplication, AnyOtherInitialisationFailureGetsTheErrorBox)
{
    Recorded recorded;
    LogCapture log;
    try {
        throw std::runtime_error("Модуль не загружен");
    } catch (...) {
        NorviaApplication::handleInitializationException(nullptr);
    }
    ASSERT_EQ(recorded.boxes.size(), 1);
    EXPECT_TRUE(recorded.boxes[0].text.contains("Модуль не загружен"));
    EXPECT_EQ(log.messages(Level::Error), QStringList{"Модуль не загружен"});
}

} // namespace
