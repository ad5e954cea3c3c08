/*
 * Tests how errors and messages of the drawing library reach the user. The first tests check the
 * text that the error handler and the exception put together, from single parts, from the
 * library's own error state and from fixed patterns. The last one sends messages from threads
 * without an event loop and checks what the notification manager pushes after merging repeats.
 */
#include <norvia/drawings/DwgDgnErrors.h>

#include <norvia/NotificationManager.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace norvia;
using namespace norvia::drawings;

TEST(DwgDgnErrorHandler, PutsTheLatestPartFirstAndTheTitleLast)
{
    // Each new part goes in front of the earlier ones, as "code: text" on a line of its own, and
    // the title closes the message.
    DwgDgnErrorHandler handler(QStringLiteral("T"));
    handler.onErrorPart(1, L"A");
    handler.onErrorPart(4, L"Б");
    EXPECT_EQ(handler.exception().message(), QStringLiteral("4: Б\n1: A\nT"));
}

TEST(DwgDgnErrorHandler, CollectsTheLibrarysCurrentErrorOfThisThread)
{
    DwgDgn::SystemInterface *library = DwgDgn_createSystemInterface();
    const QString missing = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("нет.dxf"));
    DwgDgn::UniquePtr<DwgDgn::Model> model(library->openDwgFile(missing.toStdWString().c_str(), nullptr));
    ASSERT_EQ(model, nullptr);
    // Collected on the thread that made the failing call, straight after it. At least two lines
    // are expected: one from the library, naming the file, and the title.
    const QStringList lines =
        DwgDgnErrorHandler(QStringLiteral("Заголовок")).collect().exception().message().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("нет.dxf"))) << qPrintable(lines.first());
    EXPECT_EQ(lines.last(), QStringLiteral("Заголовок"));
}

TEST(DwgDgnException, AssignMessageOpensWithTheFirstLine)
{
    // With an empty argument the general heading comes first, and the text ends in the line break
    // because no reason follows. The second case puts the given line in front of the reason.
    EXPECT_EQ(DwgDgnErrorHandler().exception().assignMessage(QString()).message(), QStringLiteral("Ошибка DWG-DGN\n"));
    EXPECT_EQ(DwgDgnException(QStringLiteral("причина")).assignMessage(QStringLiteral("Файл")).message(),
              QStringLiteral("Файл\nпричина"));
}

TEST(DwgDgnException, CutsAttributeNamesAtTwentyCharacters)
{
    // The name has 26 characters and is cut after the 20th, in the middle of its last word. The
    // type name is kept whole.
    EXPECT_EQ(
        DwgDgnException::whenReadingAttribute(QStringLiteral("АтрибутСОченьДлиннымИменем"), QStringLiteral("Точки"))
            .message(),
        QStringLiteral("Ошибка чтения атрибута АтрибутСОченьДлинным типа Точки"));
    // The same function taking a wide string. Six characters are under the limit and stay as they
    // are.
    EXPECT_EQ(DwgDgnException::whenReadingAttribute(L"Высота", QStringLiteral("Строка")).message(),
              QStringLiteral("Ошибка чтения атрибута Высота типа Строка"));
}

namespace {

struct Sent
{
    const wchar_t *text;
    int role;
};

// Each batch from a plain thread of its own, one after the other, so the
// order of arrival is known.
void sendFromThreads(std::initializer_list<std::initializer_list<Sent>> batches)
{
    for (const auto &batch : batches) {
        // Capturing the batch by reference is sound because join ends the thread before the loop
        // moves on.
        std::thread([&batch] {
            for (const Sent &sent : batch)
                messageCallback(sent.text, sent.role);
        }).join();
    }
}

// Turns each push into "text/role" and checks on the way that title and display time are the same
// for all.
QStringList shown(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy) {
        const auto notification = arguments.at(0).value<Notification>();
        EXPECT_EQ(notification.title(), QStringLiteral("DwgDgn"));
        EXPECT_EQ(notification.msec(), 5000);
        texts << QStringLiteral("%1/%2").arg(notification.text()).arg(int(notification.role()));
    }
    return texts;
}

} // namespace

TEST(DrawingMessages, ThreadsWithoutAnEventLoopGetOneBurstOnTheApplicationsThread)
{
    QSignalSpy spy(NotificationManager::instance(), &NotificationManager::pushed);
    // Six messages give four notifications. A repeat is dropped only if text and role both match,
    // even from another thread: "Блок MISSING" with role 1 comes once, but again with role 2. The
    // order is that of first arrival.
    sendFromThreads({{{L"Блок MISSING", 1}, {L"Блок MISSING", 1}, {L"первое", 0}},
                     {{L"Блок MISSING", 2}},
                     {{L"третье", 1}, {L"первое", 0}}});
    ASSERT_TRUE(spy.wait(10000));
    // The flush pushes on the manager's own thread, so the burst is whole by now.
    EXPECT_EQ(shown(spy),
              (QStringList{QStringLiteral("Блок MISSING/1"), QStringLiteral("первое/0"),
                           QStringLiteral("Блок MISSING/2"), QStringLiteral("третье/1")}));

    // The merging covers one burst only: a text already shown in the first burst is shown again in
    // the next. Clearing the spy leaves just the new push to compare.
    spy.clear();
    sendFromThreads({{{L"первое", 0}}});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(shown(spy), QStringList{QStringLiteral("первое/0")});
}
