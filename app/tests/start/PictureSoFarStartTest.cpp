// A long render on the screen: the built program on a display of its own
// opens a table of a million points, and the screen, grabbed while they are
// drawn, shows part of the map before the whole of it.

#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

using norvia::testing::XvfbSession;

namespace {

constexpr int StartMs = 120000;
// Longer than any pause between two pictures of a render on a loaded machine.
constexpr int SettledMs = 5000;

// A grid of points written column by column, so a picture so far is the
// map's left part; made by GDAL as the benchmarks' points are.
QString makePoints(const QString &dir)
{
    const QString csv = QDir(dir).filePath(QStringLiteral("grid.csv"));
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QTextStream out(&file);
    out << "id,x,y\n";
    for (int column = 0; column < 1000; ++column)
        for (int row = 0; row < 1000; ++row)
            out << column * 1000 + row << ',' << 20 + column * 0.04 << ',' << 40 + row * 0.03 << '\n';
    file.close();
    const QString tab = QDir(dir).filePath(QStringLiteral("grid.tab"));
    const int made = QProcess::execute(QStringLiteral("ogr2ogr"),
                                       {QStringLiteral("-f"), QStringLiteral("MapInfo File"), tab, csv, QStringLiteral("-oo"),
                                        QStringLiteral("X_POSSIBLE_NAMES=x"), QStringLiteral("-oo"),
                                        QStringLiteral("Y_POSSIBLE_NAMES=y"), QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326")});
    return made == 0 ? tab : QString();
}

// The points' black: no text, icon or splash screen of the program is as dark.
bool isPoint(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 60;
}

class PictureSoFarStart : public norvia::testing::XvfbTest
{
};

TEST_F(PictureSoFarStart, AMillionPointsShowPartOfTheirMapBeforeTheWhole)
{
    QTemporaryDir dir;
    const QString tab = makePoints(dir.path());
    ASSERT_FALSE(tab.isEmpty()) << "ogr2ogr made no table";
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    {
        QSettings settings(x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    }
    QProcess *program = x.start(QStringLiteral(NORVIA_PROGRAM), {tab});
    ASSERT_TRUE(program->waitForStarted(StartMs));
    const unsigned long window = x.waitForWindow(QStringLiteral("^ГИС Норвия$"), StartMs);
    ASSERT_NE(window, 0u) << program->readAllStandardError().toStdString();
    const QRect area = x.windowGeometry(window);

    // Grabs until the screen stays as it is for some seconds: the whole map.
    QList<QImage> grabs;
    QElapsedTimer clock, unchanged;
    clock.start();
    unchanged.start();
    while (clock.elapsed() < StartMs && unchanged.elapsed() < SettledMs) {
        const QImage grab = x.grabScreen();
        ASSERT_FALSE(grab.isNull());
        if (!grabs.isEmpty() && grab == grabs.back())
            continue;
        grabs.append(grab);
        unchanged.restart();
    }
    ASSERT_GE(grabs.size(), 2) << "the screen never changed";
    // The points' pixels of the whole map, and how many of them each grab shows.
    const QImage &whole = grabs.back();
    QList<QPoint> points;
    const QRect inside = area.intersected(whole.rect());
    for (int row = inside.top(); row <= inside.bottom(); ++row)
        for (int column = inside.left(); column <= inside.right(); ++column)
            if (isPoint(whole.pixel(column, row)))
                points.append(QPoint(column, row));
    ASSERT_GT(points.size(), 5000) << "the map shows few points";
    QStringList shares;
    bool partOfTheMap = false;
    // Only grabs of the laid-out window count: before it the screen's black root shows through.
    const QRect menus(inside.topLeft(), QSize(inside.width(), 40));
    for (int i = 0; i + 1 < grabs.size(); ++i) {
        if (grabs[i].copy(menus) != whole.copy(menus))
            continue;
        int shown = 0;
        for (const QPoint &point : points)
            shown += isPoint(grabs[i].pixel(point)) ? 1 : 0;
        const double share = double(shown) / points.size();
        shares << QString::number(share, 'f', 2);
        partOfTheMap = partOfTheMap || (share > 0.05 && share < 0.95);
    }
    EXPECT_TRUE(partOfTheMap) << "shares of the points' pixels shown before the whole map: "
                              << shares.join(QLatin1Char(' ')).toStdString();
    x.requestClose(window);
    program->waitForFinished(StartMs);
}

} // namespace
