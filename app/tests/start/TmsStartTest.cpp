// The built program with the tms plug-in of the build, started on a display
// of its own, opens a TILESERVER TAB file of a tile server on the loopback
// (testing/tile-server.py) from its command line and from its Open dialog:
// the tiles show in the map window, and the cache folder holds them; vector
// tiles show their features in their style's colours; the menu "Тайловые
// сервисы" lists the connections the user keeps and opens the chosen one.

#include <norvia/testing/TileServerFixture.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QThread>

using norvia::testing::XvfbSession;

namespace {

// Runs the real program on a private X display against a local tile server and judges it from
// outside: by the pixels of screen grabs, the requests the server took, the files in the cache
// folder and the exit code. The fixture owns display, server and process; a test writes a
// .tab/.xml pair, starts the program, waits for its main window, drives it with xdotool keys and
// ends with close(). Files and settings have to be in place before start(). Since the program
// paints and loads on its own time, the checks poll with waitUntil instead of looking once.
const QString MainTitle = QStringLiteral("ГИС Норвия");

// Pixels near this colour (the vector tiles' style colours; strokes are
// antialiased and scaled with their tile).
int colourPixels(const QImage &screen, QRgb colour)
{
    int count = 0;
    // The top 100 rows are left out, so colours in that strip of the window never count as map
    // content.
    for (int y = 100; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            // Each channel may be off by 40: for #0000ff a pixel counts with red and green up to
            // 40 and blue from 215. The comparison's result adds 0 or 1.
            count += std::abs(qRed(p) - qRed(colour)) <= 40 && std::abs(qGreen(p) - qGreen(colour)) <= 40
                && std::abs(qBlue(p) - qBlue(colour)) <= 40;
        }
    return count;
}

// Pixels of the server's tiles: blue 128 throughout, red and green by the place.
int tilePixels(const QImage &screen)
{
    int count = 0;
    for (int y = 100; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            // The second condition keeps plain greys out: (128, 128, 128) has the right blue, but
            // its red and green are equal. The cost is that tile pixels whose red and green lie
            // within 30 of each other are not counted either, so the result is a lower bound.
            count += std::abs(c.blue() - 128) <= 3 && std::abs(c.red() - c.green()) > 30;
        }
    return count;
}

class TmsStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // A skip raised in the base SetUp only returns from that method, so it has to be asked for
        // here before the display is used.
        if (IsSkipped())
            return;
        ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
        ASSERT_GT(server.port(), 0) << "testing/tile-server.py did not start";
        const QProcessEnvironment env = x.environment();
        // The same file the program reads at its start, inside the session's own configuration
        // folder. The local QSettings writes it out when it is destroyed at the end of SetUp,
        // before a test can call start().
        QSettings settings(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        // The tests find windows by their Russian titles, so the language must not depend on the
        // machine.
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test before close(), with the program still running; it is
        // ended here while its display still exists.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    // world.tab and world.xml of the server's level/column/row tiles.
    QString writePair(const QString &path = QStringLiteral("/tiles/{LEVEL}/{ROW}/{COL}.png"),
                      const QString &folder = QString(), const QString &name = QStringLiteral("world"))
    {
        // A folder passed in must already exist, because opening a QFile for writing does not
        // create directories.
        const QDir dir(folder.isEmpty() ? norvia::testing::newScratchDir() : folder);
        QFile tab(dir.filePath(name + QStringLiteral(".tab")));
        EXPECT_TRUE(tab.open(QIODevice::WriteOnly));
        // The .tab names its .xml without a path, so the two files have to stay side by side under
        // the same base name.
        tab.write(("!table\n!version 800\n!charset WindowsCyrillic\n\nDefinition Table\n  File \"" + name +
                   ".xml\"\n  Type \"TILESERVER\"\n  CoordSys Earth Projection 10, 157, \"m\", 0\nReadOnly\n").toUtf8());
        QFile xml(dir.filePath(name + QStringLiteral(".xml")));
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
        // Only %1 is replaced, by the server's address for the path; {LEVEL}, {ROW} and {COL} stay
        // in the file for the program to fill in.
        xml.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileServerInfo Type=\"LevelRowColumn\">\n"
                                 "  <Url>%1</Url>\n  <MinLevel>0</MinLevel>\n  <MaxLevel>2</MaxLevel>\n"
                                 "  <TileSize Height=\"256\" Width=\"256\" />\n  \n</TileServerInfo>\n")
                      .arg(server.url(path))
                      .toUtf8());
        // Both files are flushed and closed as the QFile objects go out of scope, so the pair is
        // complete once the caller has the name.
        return tab.fileName();
    }
    void start(const QStringList &arguments)
    {
        program.setProcessEnvironment(x.environment());
        // Returns without waiting for the program; callers wait for its main window next.
        program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
    }
    // The tiles the program keeps in its cache folders.
    QStringList cachedTiles() const
    {
        QStringList tiles;
        QDirIterator it(x.environment().value(QStringLiteral("XDG_CACHE_HOME")), {QStringLiteral("p*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Other pictures under the cache home may match p*.png as well; only those below a
            // $$cache$$ folder are tiles.
            if (path.contains(QLatin1String("$$cache$$")))
                tiles << QFileInfo(path).fileName();
        }
        tiles.sort();
        return tiles;
    }
    // Tiles on the screen and the requests for them answered, without a message box.
    void expectTilesShown(const QStringList &prefixes = {QStringLiteral("/tiles/")})
    {
        QStringList paths;
        const bool shown = XvfbSession::waitUntil(
            [&] {
                // Requests are added up over all polls, so the checks below cover the whole wait
                // and not just its last round.
                for (const QJsonObject &request : server.takeRequests())
                    paths << request.value(QStringLiteral("path")).toString();
                // Both must hold in the same poll: tiles may be painted before the first one is on
                // disk. The cache is searched only once enough pixels show.
                return tilePixels(x.grabScreen()) >= 20000 && !cachedTiles().isEmpty();
            },
            90000);
        EXPECT_TRUE(shown) << paths.join(' ').toStdString() << " " << tilePixels(x.grabScreen()) << "\n"
                           << program.readAllStandardError().toStdString();
        EXPECT_FALSE(paths.isEmpty());
        // All of one service.
        const QString prefix = paths.value(0).section(QLatin1Char('/'), 0, 1) + QLatin1Char('/');
        // "/tiles/0/0/0.png" gives the prefix "/tiles/". With no requests at all value(0) is an
        // empty string, the prefix becomes "/" and this check fails without an out-of-range
        // access.
        EXPECT_TRUE(prefixes.contains(prefix)) << prefix.toStdString();
        // The first request decides the service and the rest must agree, so a mix of two allowed
        // prefixes fails too.
        for (const QString &path : paths)
            EXPECT_TRUE(path.startsWith(prefix)) << path.toStdString();
        const QStringList cached = cachedTiles();
        EXPECT_FALSE(cached.isEmpty());
        for (const QString &tile : cached)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^p[0-3]+\\.png$")).match(tile).hasMatch()) << tile.toStdString();
    }
    int close(unsigned long window)
    {
        // Up to 45 rounds of two seconds, about 90 seconds in all. The request is repeated because
        // one the program did not act on would otherwise leave it open; waitForFinished also
        // brings the process state up to date without an event loop.
        for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
            x.requestClose(window);
            program.waitForFinished(2000);
        }
        // A crash gives -1 just as a program that stays does, so a test expecting 0 catches both.
        return program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit ? program.exitCode()
                                                                                                         : -1;
    }

    // Members are destroyed in reverse order: the process first, then the server, and the display
    // it draws on last.
    XvfbSession x;
    norvia::testing::TileServerFixture server;
    QProcess program;
};

TEST_F(TmsStart, ATileServerTabFileOnTheCommandLineShowsItsTiles)
{
    start({writePair()});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    expectTilesShown();
    EXPECT_EQ(close(window), 0);
}

TEST_F(TmsStart, ATileServerTabFileChosenInTheOpenDialogShowsItsTiles)
{
    const QString tab = writePair();
    start({});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    unsigned long dialog = 0;
    // The splash screen may still hold the focus: ask until the dialog comes.
    XvfbSession::waitUntil(
        [&] {
            // Keys go to the window with the focus, so each round takes it back before pressing
            // Ctrl+O, then gives the dialog five seconds before trying again.
            x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("ctrl+o")});
            dialog = x.waitForWindow(QStringLiteral("^Открыть$"), 5000);
            return dialog != 0;
        },
        60000);
    ASSERT_NE(dialog, 0u);
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(dialog)});
    // The path is typed into whatever field has the focus in the freshly opened dialog, and Return
    // accepts it.
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), tab});
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Return")});
    expectTilesShown();
    EXPECT_EQ(close(window), 0);
}

TEST_F(TmsStart, AVectorTileServerTabFileDrawsItsFeaturesInTheStyleColours)
{
    start({writePair(QStringLiteral("/VectorTileServer/tile/{LEVEL}/{ROW}/{COL}.pbf"))});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    QStringList paths;
    int water = 0;
    int roads = 0;
    // The water areas filled in #0000ff, the roads stroked in #ff0000.
    const bool shown = XvfbSession::waitUntil(
        [&] {
            for (const QJsonObject &request : server.takeRequests())
                paths << request.value(QStringLiteral("path")).toString();
            const QImage screen = x.grabScreen();
            water = colourPixels(screen, qRgb(0, 0, 255));
            roads = colourPixels(screen, qRgb(255, 0, 0));
            // Roads are thin strokes whose antialiased edges fall outside the tolerance, hence a
            // much lower threshold than for the filled water.
            return water >= 2000 && roads >= 60;
        },
        90000);
    EXPECT_TRUE(shown) << "water " << water << ", roads " << roads << "; " << paths.join(' ').toStdString() << "\n"
                       << program.readAllStandardError().toStdString();
    // Pixels alone would not show that the program asked the server for its styles.
    EXPECT_TRUE(paths.contains(QStringLiteral("/VectorTileServer/resources/styles"))) << paths.join(' ').toStdString();
    EXPECT_EQ(close(window), 0);
}

// Rows of text in the picture: bands of rows holding pixels far from the
// row's own background (dark text on the menu, light on the current entry).
int textRows(const QImage &picture)
{
    int rows = 0;
    bool inText = false;
    for (int y = 0; y < picture.height(); ++y) {
        // The commonest colour of each row is its background, so the highlighted entry needs no
        // special case. A separator line that fills most of its row becomes the background itself
        // and is not taken for text.
        QHash<QRgb, int> counts;
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                most = it.value(), background = it.key();
        int far = 0;
        for (int x = 0; x < picture.width(); ++x)
            far += std::abs(qGray(picture.pixel(x, y)) - qGray(background)) > 80;
        const bool text = far >= 2;
        // Counts only the step from a blank row to a text row: blank, text, text, blank, text
        // gives 2.
        rows += text && !inText;
        inText = text;
    }
    return rows;
}

TEST_F(TmsStart, TheTileServicesMenuListsTheKeptConnectionsAndOpensTheChosenOne)
{
    const QString folder = x.environment().value(QStringLiteral("XDG_DATA_HOME")) +
                           QStringLiteral("/KOLVAT/Norvia.GIS/") + QStringLiteral(NORVIA_VERSION) +
                           QStringLiteral("/TileServices");
    // Made before the start, so the program finds both connections when it comes up.
    ASSERT_TRUE(QDir().mkpath(folder));
    writePair(QStringLiteral("/tiles/{LEVEL}/{ROW}/{COL}.png"), folder, QStringLiteral("World"));
    writePair(QStringLiteral("/delay/{LEVEL}/{ROW}/{COL}.png"), folder, QStringLiteral("Slow"));
    start({});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    const QRect frame = x.windowGeometry(window);
    const auto keys = [&](const QStringList &names) {
        for (const QString &name : names) {
            x.xdotool({QStringLiteral("key"), name});
            QThread::msleep(250);
        }
    };
    // "Сервис" is the menu bar's fifth menu; the entry's place in it depends
    // on the plug-ins before this one: step down until its submenu opens.
    unsigned long submenu = 0;
    for (int entry = 0; entry < 25 && !submenu; ++entry) {
        // Closes whatever menus the previous attempt left open, so every attempt counts its steps
        // from the same state.
        keys({QStringLiteral("Escape"), QStringLiteral("Escape"), QStringLiteral("Escape")});
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
        // Opens the first menu; four Rights then lead to the fifth. For entry 2 the keys are four
        // Rights, two Downs and a last Right that opens the submenu, if that entry has one.
        x.xdotool({QStringLiteral("mousemove"), QString::number(frame.x() + 20), QString::number(frame.y() + 10),
                   QStringLiteral("click"), QStringLiteral("1")});
        QThread::msleep(700);
        QStringList steps;
        for (int i = 0; i < 4; ++i)
            steps << QStringLiteral("Right");
        for (int i = 0; i < entry; ++i)
            steps << QStringLiteral("Down");
        keys(steps << QStringLiteral("Right"));
        submenu = x.waitForWindow(QStringLiteral("^Тайловые сервисы$"), 1500);
    }
    ASSERT_NE(submenu, 0u) << program.readAllStandardError().toStdString();
    // Two connections, a separator and "Настроить...".
    const QRect box = x.windowGeometry(submenu);
    QImage shown;
    XvfbSession::waitUntil([&] {
        // The margins cut off the menu's border, whose pixels could otherwise pass for text.
        // Grabbing is repeated because the menu may not be fully painted when its window appears.
        shown = x.grabScreen().copy(box.adjusted(4, 2, -4, -2));
        return textRows(shown) == 3;
    });
    EXPECT_EQ(textRows(shown), 3) << box.width() << "x" << box.height();
    // Drops the requests made so far, so that the check below judges only those of the chosen
    // connection.
    server.takeRequests();
    // The test does not rely on which of the two connections these keys reach, so either prefix is
    // accepted below.
    keys({QStringLiteral("Down"), QStringLiteral("Return")});
    expectTilesShown({QStringLiteral("/tiles/"), QStringLiteral("/delay/")});
    EXPECT_EQ(close(window), 0);
}

} // namespace
