// Edits that are kept: the built program on a display of its own, a copy of a
// sample table made editable and drawn into with the keys and the mouse, the
// saved file then read by GDAL's C API.
//
// Commands without keys of their own reach the user through key sequences
// of the user's settings (the "Shortcuts" setting), as a user would give them.

#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gdal.h>
#include <ogr_api.h>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

// The polygons of the first layer of the file, by feature id.
struct Polygon
{
    long long fid;
    OGREnvelope box;
};

QList<Polygon> polygonsOf(const QString &path, int *featureCount)
{
    QList<Polygon> polygons;
    *featureCount = -1;
    GDALAllRegister();
    norvia::handles::GdalDataset dataset(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset)
        return polygons;
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    if (!layer)
        return polygons;
    *featureCount = int(OGR_L_GetFeatureCount(layer, TRUE));
    OGR_L_ResetReading(layer);
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
        if (!geometry || wkbFlatten(OGR_G_GetGeometryType(geometry)) != wkbPolygon)
            continue;
        Polygon polygon{OGR_F_GetFID(feature.get()), {}};
        OGR_G_GetEnvelope(geometry, &polygon.box);
        polygons.append(polygon);
    }
    return polygons;
}

using norvia::testing::sampleTabCopy;

class EditStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
        ASSERT_TRUE(m_x.isRunning()) << m_x.error().toStdString();
    }

    // The user's own keys for commands that have none.
    void giveShortcuts(const QVariantHash &shortcuts)
    {
        const QString config = m_x.environment().value(QStringLiteral("XDG_CONFIG_HOME"));
        QSettings settings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Shortcuts"), shortcuts);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    void key(const QString &keys)
    {
        m_x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
        QThread::msleep(400);
    }

    // A press, moves and a release of the left button, as a hand drags.
    void drag(const QPoint &from, const QPoint &to)
    {
        const auto at = [](const QPoint &p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        m_x.xdotool(QStringList{QStringLiteral("mousemove")} + at(from));
        QThread::msleep(200);
        m_x.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 5; ++step) {
            QThread::msleep(80);
            m_x.xdotool(QStringList{QStringLiteral("mousemove")} + at(from + (to - from) * step / 5));
        }
        QThread::msleep(200);
        m_x.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QThread::msleep(600);
    }

    std::string log() const { return m_program ? m_program->readAllStandardError().toStdString() : std::string(); }

    // The user makes the one layer editable, draws a wide rectangle, takes it
    // back, draws a tall one (and, where the format keeps no texts, types a
    // text that is refused) and saves, then closes the program, which asks
    // nothing: the file holds the tall one alone.
    void drawUndoDrawAndSave(const QString &path, bool textRefused = false)
    {
        int before = 0;
        const QList<Polygon> old = polygonsOf(path, &before);
        ASSERT_GT(before, 0);

        giveShortcuts({{QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                       {QStringLiteral("RectangleDraw"), QStringLiteral("Ctrl+Shift+R")},
                       {QStringLiteral("TextDraw"), QStringLiteral("Ctrl+Shift+T")},
                       {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")}});
        m_program = m_x.start(QStringLiteral(NORVIA_PROGRAM), {path});
        const unsigned long window = m_x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
        ASSERT_NE(window, 0u) << log();
        // A shapefile asks for its encoding first; its default is the answer.
        if (path.endsWith(QLatin1String(".shp"))) {
            const unsigned long settings = m_x.waitForWindow(QStringLiteral("^Настройки файла OGR"), StartMs);
            ASSERT_NE(settings, 0u) << log();
            m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(settings)});
            key(QStringLiteral("Return"));
        }
        QThread::msleep(3000);
        m_x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});

        // The map window fills the right of the main window, the panels its left.
        const QRect frame = m_x.windowGeometry(window);
        const QPoint centre(frame.left() + frame.width() * 2 / 3, frame.top() + frame.height() / 2);
        m_x.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
        QThread::msleep(500);

        key(QStringLiteral("ctrl+shift+e"));
        key(QStringLiteral("ctrl+shift+r"));
        drag(centre + QPoint(-120, -20), centre + QPoint(120, 20));
        key(QStringLiteral("ctrl+z"));
        drag(centre + QPoint(-20, -90), centre + QPoint(20, 90));
        if (textRefused) {
            key(QStringLiteral("ctrl+shift+t"));
            m_x.xdotool({QStringLiteral("mousemove"), QString::number(centre.x() + 60), QString::number(centre.y() - 60),
                         QStringLiteral("click"), QStringLiteral("1")});
            QThread::msleep(500);
            m_x.xdotool({QStringLiteral("type"), QStringLiteral("abc")});
            key(QStringLiteral("Return"));
            const unsigned long refusal = m_x.waitForWindow(QStringLiteral("^Norvia.GIS$"), StartMs);
            ASSERT_NE(refusal, 0u) << "the text is refused with a message\n" << log();
            m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(refusal)});
            key(QStringLiteral("Return"));
            ASSERT_TRUE(XvfbSession::waitUntil([&] { return m_x.waitForWindow(QStringLiteral("^Norvia.GIS$"), 100) == 0; }))
                << log();
            m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            QThread::msleep(500);
        }
        key(QStringLiteral("ctrl+shift+s"));

        int after = 0;
        QList<Polygon> polygons;
        const bool saved = XvfbSession::waitUntil(
            [&] {
                polygons = polygonsOf(path, &after);
                return after == before + 1;
            },
            60000);
        ASSERT_TRUE(saved) << before << " -> " << after << "\n" << log();
        ASSERT_EQ(polygons.size(), old.size() + 1);
        const OGREnvelope box = polygons.last().box;
        EXPECT_GT(box.MaxY - box.MinY, 2 * (box.MaxX - box.MinX)) << "the tall rectangle, not the undone wide one";
        EXPECT_GT(box.MaxX - box.MinX, 0.0);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".hlog"))) << "the saved history leaves no log";

        for (int i = 0; i < 30 && m_program->state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program->waitForFinished(2000);
        }
        if (m_program->state() != QProcess::NotRunning) {
            QStringList open;
            const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral(".")});
            for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                open << m_x.windowName(id.toULong());
            ADD_FAILURE() << "still open: " << open.join(QStringLiteral(", ")).toStdString() << "\n" << log();
        }
    }

    XvfbSession m_x;
    QProcess *m_program = nullptr;
};

TEST_F(EditStart, ADrawnRectangleIsSavedIntoTheTabAndAnUndoneOneIsNot)
{
    drawUndoDrawAndSave(sampleTabCopy(QStringLiteral("all_geoms")));
}

// The same into a shapefile and a GeoPackage that GDAL made from a sample
// table; a typed text, which they cannot keep, is refused and changes nothing.
TEST_F(EditStart, ADrawnRectangleIsSavedIntoShapefileAndGeoPackageCopies)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    for (const char *suffix : {"shp", "gpkg"}) {
        SCOPED_TRACE(suffix);
        const QString copy = QFileInfo(tab).absolutePath() + QStringLiteral("/copy.") + QLatin1String(suffix);
        ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), {copy, tab}), 0);
        drawUndoDrawAndSave(copy, true);
    }
}

} // namespace
