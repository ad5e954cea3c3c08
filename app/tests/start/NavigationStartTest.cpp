// The built program on a display of its own, worked as a user does: keys,
// the wheel and drags move the map's features, the toolbar's "ZoomExtend"
// brings the first view back, and a rectangle selection is drawn over the
// features and counted in the status bar. Toolbar buttons are found on the
// screen by their icon, as a user finds them.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <optional>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

using norvia::testing::sampleTabCopy;

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of the area that differ between two grabs.
int changedPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(a.pixel(x, y), b.pixel(x, y), 8) ? 0 : 1;
    return count;
}

// The bounds of the pixels that differ within the area.
QRect changedBounds(const QImage &a, const QImage &b, const QRect &area)
{
    QRect bounds;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y), 8))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int pixelsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(screen.pixel(x, y), colour, 30) ? 1 : 0;
    return count;
}

// The icon's pixel laid over the background as the button paints it.
QRgb over(QRgb pixel, QRgb background)
{
    const int a = qAlpha(pixel);
    const auto mix = [a](int fore, int back) { return (fore * a + back * (255 - a)) / 255; };
    return qRgb(mix(qRed(pixel), qRed(background)), mix(qGreen(pixel), qGreen(background)),
                mix(qBlue(pixel), qBlue(background)));
}

int difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Where the shipped icon shows on the screen: the centre of the place most
// like the icon at toolbar size laid over the place's corner colour (the
// button's background). The button may draw it a fraction of a pixel off,
// so the match is by mean difference, not pixel by pixel.
std::optional<QPoint> findIcon(const QImage &screen, const QString &name)
{
    // Drawn through the theme, as the program draws it.
    QIcon::setThemeSearchPaths({QStringLiteral(NORVIA_ICON_THEME_DIR)});
    QIcon::setThemeName(QStringLiteral("norvia"));
    constexpr int Size = 24;
    const QImage picture = QIcon::fromTheme(name).pixmap(Size, Size).toImage().convertToFormat(QImage::Format_ARGB32);
    QVector<QPoint> drawn;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                drawn.append(QPoint(x, y));
    if (drawn.isEmpty())
        return std::nullopt;
    // The mean difference per pixel (of three channels) still taken for the icon; a
    // half-pixel shift of thin strokes comes to about 100.
    const qint64 accepted = qint64(drawn.size()) * 120;
    std::optional<QPoint> found;
    qint64 best = accepted;
    for (int y = 0; y + picture.height() <= screen.height(); ++y)
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            const QRgb background = screen.pixel(x, y);
            qint64 total = 0;
            for (const QPoint &p : qAsConst(drawn))
                if ((total += difference(screen.pixel(x + p.x(), y + p.y()), over(picture.pixel(p), background))) >= best)
                    break;
            if (total < best) {
                best = total;
                found = QPoint(x + picture.width() / 2, y + picture.height() / 2);
            }
        }
    return found;
}

class Program
{
public:
    explicit Program(const QStringList &arguments)
    {
        if (!m_x.isRunning())
            return;
        m_program.setProcessEnvironment(m_x.environment());
        m_program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
    }
    ~Program()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    XvfbSession &x() { return m_x; }
    QProcess &program() { return m_program; }

    // The screen once two grabs in a row agree.
    QImage settled()
    {
        QImage last = m_x.grabScreen();
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(400);
            QImage next = m_x.grabScreen();
            if (!next.isNull() && next == last)
                return next;
            last = next;
        }
        return last;
    }

    void run(const QStringList &arguments) { m_x.xdotool(arguments); }
    void moveTo(const QPoint &p) { run({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }
    void click(const QPoint &p)
    {
        moveTo(p);
        run({QStringLiteral("click"), QStringLiteral("1")});
    }
    // A drag with the button, in steps as a hand moves.
    void drag(int button, const QPoint &from, const QPoint &to)
    {
        moveTo(from);
        run({QStringLiteral("mousedown"), QString::number(button)});
        for (int step = 1; step <= 6; ++step)
            moveTo(from + (to - from) * step / 6);
        run({QStringLiteral("mouseup"), QString::number(button)});
    }

    // Close requests until the program ends; its exit code, -1 when it stays.
    int closeAndWait(unsigned long window)
    {
        for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program.waitForFinished(2000);
        }
        if (m_program.state() != QProcess::NotRunning || m_program.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_program.exitCode();
    }

private:
    XvfbSession m_x;
    QProcess m_program;
};

class NavigationStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    }
};

TEST_F(NavigationStart, KeysWheelAndDragsMoveTheMapZoomExtendBringsItBackAndASelectionIsShownAndCounted)
{
    Program started({sampleTabCopy(QStringLiteral("all_geoms"))});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << "state " << started.program().state() << ", exit " << started.program().exitCode() << "\n"
                          << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    // Below the menu and tool bars (whose buttons come on with the map) and above the status bar.
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QRect statusRow(frame.left(), frame.bottom() - 30, frame.width(), 31);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const QImage first = started.settled();

    // "+" zooms the map that has the focus: what changes is the map.
    started.run({QStringLiteral("key"), QStringLiteral("plus")});
    const QImage zoomed = started.settled();
    const QRect map = changedBounds(first, zoomed, body);
    ASSERT_GT(map.width(), 100) << "the key moved no features";
    ASSERT_GT(map.height(), 100);
    const QPoint centre = map.center();

    started.moveTo(centre + QPoint(map.width() / 5, 0));
    started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("4")});
    const QImage wheeled = started.settled();
    EXPECT_GT(changedPixels(zoomed, wheeled, map), 200) << "the wheel moved no features";

    started.drag(1, centre, centre + QPoint(60, 40));
    const QImage panned = started.settled();
    EXPECT_GT(changedPixels(wheeled, panned, map), 200) << "a drag with Pan moved no features";

    started.drag(2, centre, centre - QPoint(50, 30));
    const QImage middle = started.settled();
    EXPECT_GT(changedPixels(panned, middle, map), 200) << "a middle drag moved no features";

    const std::optional<QPoint> extend = findIcon(middle, QStringLiteral("zoom_extend"));
    ASSERT_TRUE(extend) << "no ZoomExtend button on the screen";
    started.click(*extend);
    const QImage whole = started.settled();
    EXPECT_GT(changedPixels(middle, whole, map), 200);
    EXPECT_LT(changedPixels(first, whole, map), map.width() * map.height() / 100) << "the first view came back";

    const QRgb highlight = qRgb(0, 200, 255);
    EXPECT_LT(pixelsOf(whole, map, highlight), 20);
    const std::optional<QPoint> selectInRect = findIcon(whole, QStringLiteral("select_in_rect"));
    ASSERT_TRUE(selectInRect) << "no SelectInRect button on the screen";
    started.click(*selectInRect);
    started.drag(1, map.topLeft() + QPoint(2, 2), map.bottomRight() - QPoint(2, 2));
    const std::optional<QPoint> unselect = findIcon(whole, QStringLiteral("unselect_all"));
    ASSERT_TRUE(unselect);
    // Off the map, so that the cursor's coordinates stay as they are.
    started.moveTo(*unselect);
    const QImage selected = started.settled();
    EXPECT_GT(pixelsOf(selected, map, highlight), 300) << "no highlight over the selected features";

    started.click(*unselect);
    const QImage cleared = started.settled();
    EXPECT_LT(pixelsOf(cleared, map, highlight), 20);
    EXPECT_GT(changedPixels(selected, cleared, statusRow), 10) << "the status bar showed no count";

    // No tooltip or pressed button in the way of the close.
    started.moveTo(frame.bottomRight() + QPoint(50, 50));
    started.settled();
    const int code = started.closeAndWait(window);
    const QString log = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_EQ(code, 0) << started.x().xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral(".")})
                              .toStdString()
                       << "\n"
                       << log.toStdString();
    EXPECT_TRUE(norvia::testing::missedNameLookups(log).isEmpty()) << log.toStdString();
}

} // namespace
