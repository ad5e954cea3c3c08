// The built program with the panorama plug-in, started on a display of its
// own: a kit raster map named on the command line is shown on a map.

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");

int pixelsOf(const QImage &screen, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            count += (screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return count;
}

} // namespace

TEST(PanoramaStart, AKitRasterMapOnTheCommandLineIsShownOnAMap)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    norvia::testing::registerGdalDrivers();
    norvia::testing::kit::Grid grid;
    grid.columns = 300;
    grid.rows = 200;
    grid.cell = 10;
    grid.colour = 0xC81EA0;
    const QString dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
    QDir().mkpath(dir);
    const QString map = QDir(dir).filePath(QStringLiteral("снимок.rsw"));
    ASSERT_TRUE(norvia::testing::kit::writeRmf(map, grid, false));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    const QString logFile = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("stderr.txt"));
    QProcess program;
    program.setProcessEnvironment(x.environment());
    program.setStandardErrorFile(logFile);
    program.start(QStringLiteral(NORVIA_PROGRAM), {map});
    const auto log = [&logFile] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << log();

    int shown = 0;
    XvfbSession::waitUntil(
        [&] {
            shown = pixelsOf(x.grabScreen(), grid.colour);
            return shown > 20000;
        },
        60000);
    if (shown <= 20000)
        x.grabScreen().save(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("screen.png")));
    EXPECT_GT(shown, 20000) << log();

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning) << log();
    EXPECT_EQ(program.exitCode(), 0) << log();
}
