// Thematic maps made by the user in the built program on a display of its
// own: the thematic map command (keys of the user's settings) opens the
// thematic dialog, worked with the keys alone. A ranges map of "Population"
// in three classes paints the communes in the colours of their classes
// (600 … 1100 in the first, 45800 in the last) and its legend window shows
// the three colours as swatches, the middle one, which no commune has,
// there alone; an individual-values map of "Nom_Commune" made after it
// shows on top, each commune in a colour of its own. The workspace saved
// with its command and opened in a second start shows the same colours on
// the same pixels.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include "StartScreen.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

using namespace norvia::testing::screen;

// The dialog's default gradient of ranges, from its first colour to its last.
const QRgb FirstRange = qRgb(0xff, 0xff, 0xb2);
const QRgb LastRange = qRgb(0xbd, 0x00, 0x26);
const QRgb MiddleRange = qRgb(0xde, 0x80, 0x6c);

int exactly(const QImage &screen, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(screen.pixel(x, y), colour, 4) ? 1 : 0;
    return count;
}

// Saturated colours covering at least `least` pixels of the area, that
// the other picture does not show there.
QList<QRgb> newColours(const QImage &screen, const QImage &before, const QRect &area, int least)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour(screen.pixel(x, y));
            if (colour.hsvSaturation() > 100 && colour.value() > 100)
                ++counts[screen.pixel(x, y) | 0xff000000];
        }
    QList<QRgb> found;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= least && exactly(before, area, it.key()) < least / 10)
            found.append(it.key());
    return found;
}

// Where the colour shows in the area.
QRect boundsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    QRect bounds;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(screen.pixel(x, y), colour, 4))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class ThematicStart : public norvia::testing::XvfbTest
{
protected:
};

} // namespace

TEST_F(ThematicStart, RangesAndIndividualValuesMadeInTheDialogPaintTheCommunesAndTheLegendShowsSwatches)
{
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString workspace = QFileInfo(table).absolutePath() + QStringLiteral("/thematic.mws");
    QImage individual;
    QList<QRgb> communeColours;
    QRect body;
    {
    Program started({table}, {{QStringLiteral("NewThematic"), QStringLiteral("Ctrl+Shift+M")},
                              {QStringLiteral("SaveWorkspace"), QStringLiteral("Ctrl+Shift+J")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const auto log = [&] { return started.program().readAllStandardError().toStdString(); };
    const QRect frame = started.x().windowGeometry(window);
    body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    const auto key = [&](const QString &keys) {
        started.run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
        QThread::msleep(400);
    };
    const QString dialogName = QStringLiteral("^Тематическая карта$");
    // The command opens the dialog; its keys, then OK; the dialog goes.
    // The map window opens to the right of the panels: a click there makes it
    // the active window again (the legend window took that over).
    const QPoint inMap(frame.left() + frame.width() * 45 / 100, frame.top() + frame.height() / 2);
    const auto makeThematic = [&](const QStringList &keys) {
        started.click(inMap);
        QThread::msleep(300);
        key(QStringLiteral("ctrl+shift+m"));
        const unsigned long dialog = started.x().waitForWindow(dialogName, StartMs);
        ASSERT_NE(dialog, 0u) << "the command opens the thematic dialog\n" << log();
        started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
        QThread::msleep(500);
        for (const QString &typed : keys)
            key(typed);
        key(QStringLiteral("Return"));
        ASSERT_TRUE(XvfbSession::waitUntil([&] { return started.x().waitForWindow(dialogName, 100) == 0; }))
            << "OK closes the dialog\n" << log();
        started.moveTo(away);
    };

    started.run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    started.moveTo(away);
    const QImage plain = started.settled();
    for (const QRgb colour : {FirstRange, MiddleRange, LastRange})
        ASSERT_LT(exactly(plain, body, colour), 20) << "no class colour before the map is made";

    // Kind "Диапазоны" is first; "P" picks "Population" among the numbers; three ranges.
    makeThematic({QStringLiteral("Tab"), QStringLiteral("P"), QStringLiteral("Tab"), QStringLiteral("ctrl+a"),
                  QStringLiteral("3")});
    ASSERT_FALSE(HasFailure());
    const QImage ranges = started.settled();
    // Three communes in the first class, the large town in the last.
    EXPECT_GT(exactly(ranges, body, FirstRange), 3000) << log();
    EXPECT_GT(exactly(ranges, body, LastRange), 600) << log();
    // The middle class colours no commune: only its swatch in the legend.
    const int swatch = exactly(ranges, body, MiddleRange);
    EXPECT_GT(swatch, 150) << "the legend shows the middle class's swatch\n" << log();
    EXPECT_LT(swatch, 1000);

    // Second in the kind list: individual values; "N" picks "Nom_Commune".
    makeThematic({QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("N")});
    ASSERT_FALSE(HasFailure());
    individual = started.settled();
    EXPECT_LT(exactly(individual, body, FirstRange), exactly(ranges, body, FirstRange) / 4)
        << "the new map shows over the ranges\n" << log();
    communeColours = newColours(individual, ranges, body, 600);
    EXPECT_GE(communeColours.size(), 4) << "a colour of its own for each commune\n" << log();

    started.click(inMap);
    QThread::msleep(300);
    key(QStringLiteral("ctrl+shift+j"));
    const unsigned long saving = started.x().waitForWindow(QStringLiteral("^Сохранение рабочего набора"), StartMs);
    ASSERT_NE(saving, 0u) << "the command asks where the workspace goes\n" << log();
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(saving)});
    key(QStringLiteral("ctrl+a"));
    started.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), workspace});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo(workspace).size() > 0; }, StartMs)) << log();

    const int code = started.closeAndWait(window);
    const QString errors = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_EQ(code, 0) << errors.toStdString();
    }

    // The second start on the workspace: the same colours where they were.
    Program reopened({workspace});
    ASSERT_TRUE(reopened.x().isRunning()) << reopened.x().error().toStdString();
    const unsigned long again = reopened.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(again, 0u) << reopened.program().readAllStandardError().toStdString();
    reopened.moveTo(QPoint(body.left() + 5, body.bottom() + 30));
    const QImage back = reopened.settled();
    for (const QRgb colour : communeColours) {
        EXPECT_EQ(boundsOf(back, body, colour), boundsOf(individual, body, colour)) << QColor(colour).name().toStdString();
        EXPECT_NEAR(exactly(back, body, colour), exactly(individual, body, colour), 20) << QColor(colour).name().toStdString();
    }
    EXPECT_EQ(reopened.closeAndWait(again), 0) << reopened.program().readAllStandardError().toStdString();
}
