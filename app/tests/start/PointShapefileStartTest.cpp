// A point shapefile in the built program: its map, whose windows read the
// shapefile's own files, shows what the same points read through GDAL from
// a GeoJSON copy show.

#include "StartScreen.h"

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTextStream>

#include <random>

namespace screen = norvia::testing::screen;

namespace {

constexpr int StartMs = 120000;

// Seeded points over a few degrees, in a shapefile with a ".qix" and a GeoJSON copy, both made by GDAL.
QStringList makePoints()
{
    const QDir dir(norvia::testing::newScratchDir());
    const QString csv = dir.filePath(QStringLiteral("points.csv"));
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QTextStream out(&file);
    out << "id,x,y\n";
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(30, 34), y(50, 53);
    for (int i = 0; i < 300; ++i)
        out << i << ',' << QString::number(x(random), 'g', 12) << ',' << QString::number(y(random), 'g', 12) << '\n';
    file.close();
    QStringList made;
    for (const char *name : {"shp/points.shp", "json/points.geojson"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        dir.mkpath(QFileInfo(path).path());
        if (QProcess::execute(QStringLiteral("ogr2ogr"),
                              {path, csv, QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=x"), QStringLiteral("-oo"),
                               QStringLiteral("Y_POSSIBLE_NAMES=y"), QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"),
                               QStringLiteral("-nln"), QStringLiteral("points")})
            != 0)
            return {};
        made << path;
    }
    if (QProcess::execute(QStringLiteral("ogrinfo"), {made[0], QStringLiteral("-sql"), QStringLiteral("CREATE SPATIAL INDEX ON points")}) != 0
        || !QFileInfo::exists(dir.filePath(QStringLiteral("shp/points.qix"))))
        return {};
    return made;
}

// The middle of the program's window, once the map is drawn, with the table opened on the command line.
QImage drawnMap(const QString &table)
{
    screen::Program program({table}, {}, [](const QString &config) {
        QSettings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    });
    const unsigned long window = program.x().waitForWindow(QStringLiteral("^ГИС Норвия$"), StartMs);
    // The file's settings asked first, taken as they are.
    const unsigned long settings = program.x().waitForWindow(QStringLiteral("^Настройки файла OGR"), StartMs);
    if (window == 0 || settings == 0)
        return {};
    program.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(settings)});
    program.run({QStringLiteral("key"), QStringLiteral("Return")});
    const QRect area = program.x().windowGeometry(window);
    const QImage whole = program.settled();
    program.closeAndWait(window);
    return whole.copy(QRect(area.x() + area.width() / 4, area.y() + area.height() / 4, area.width() / 2, area.height() / 2));
}

class PointShapefileStart : public norvia::testing::XvfbTest
{
};

TEST_F(PointShapefileStart, ItsMapShowsWhatItsGeoJsonCopyShows)
{
    const QStringList tables = makePoints();
    ASSERT_EQ(tables.size(), 2) << "GDAL made no tables";
    const QImage shapefile = drawnMap(tables[0]);
    const QImage geoJson = drawnMap(tables[1]);
    ASSERT_FALSE(shapefile.isNull());
    ASSERT_EQ(shapefile.size(), geoJson.size());
    // The map's own colour is its most common; the points are the rest.
    QHash<QRgb, int> colours;
    for (int y = 0; y < shapefile.height(); ++y)
        for (int x = 0; x < shapefile.width(); ++x)
            ++colours[shapefile.pixel(x, y)];
    const QRgb ground = std::max_element(colours.begin(), colours.end()).key();
    EXPECT_GT(shapefile.width() * shapefile.height() - colours.value(ground), 500) << "the map shows few points";
    EXPECT_EQ(screen::changedPixels(shapefile, geoJson, shapefile.rect()), 0);
}

} // namespace
