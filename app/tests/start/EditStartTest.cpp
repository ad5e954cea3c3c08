// Edits that are kept: the built program on a display of its own, a copy of a
// sample table made editable and drawn into with the keys and the mouse, the
// saved file then read by GDAL's C API.
//
// Commands without keys of their own reach the user through key sequences
// of the user's settings (the "Shortcuts" setting), as a user would give them.

#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <cmath>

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

QList<Polygon> polygonsOf(const QString &path, int *featureCount, QStringList *stylesOut = nullptr)
{
    QList<Polygon> polygons;
    *featureCount = -1;
    // The styles GDAL reads, in the order of the polygons.
    QStringList ignored;
    QStringList &styles = stylesOut ? *stylesOut : ignored;
    styles.clear();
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
        const char *style = OGR_F_GetStyleString(feature.get());
        styles.append(style ? QString::fromUtf8(style) : QString());
    }
    return polygons;
}

using norvia::testing::sampleTabCopy;

class EditStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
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
    // The names of the display's visible windows, for a failure.
    std::string visibleNames() const
    {
        QStringList names;
        const QString ids = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << m_x.windowName(id.toULong());
        return names.join(QStringLiteral(", ")).toStdString();
    }

    // The user makes the one layer editable, draws a wide rectangle, takes it
    // back, draws a tall one (and, where the format keeps no texts, types a
    // text that is refused) and saves, then closes the program, which asks
    // nothing: the file holds the tall one alone.
    void drawUndoDrawAndSave(const QString &path, bool textRefused = false)
    {
        int before = 0;
        const QList<Polygon> old = polygonsOf(path, &before);
        ASSERT_GT(before, 0);

        const unsigned long window = startOn(path);
        ASSERT_NE(window, 0u) << log();
        const QPoint centre = centreOf(window);
        clickAt(centre);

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

        closeProgram(window);
    }

    // The program on the table, with the user's keys for the commands used
    // here; 0 when its window does not come.
    unsigned long startOn(const QString &path)
    {
        giveShortcuts({{QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                       {QStringLiteral("RectangleDraw"), QStringLiteral("Ctrl+Shift+R")},
                       {QStringLiteral("TextDraw"), QStringLiteral("Ctrl+Shift+T")},
                       {QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")},
                       {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")},
                       {QStringLiteral("PolygonStyle"), QStringLiteral("Ctrl+Shift+P")},
                       {QStringLiteral("Label"), QStringLiteral("Ctrl+Shift+B")},
                       {QStringLiteral("ClearCustomLabels"), QStringLiteral("Ctrl+Shift+K")}});
        if (m_program && m_program->state() != QProcess::NotRunning) {
            // What a failed step left running.
            m_program->kill();
            m_program->waitForFinished(10000);
        }
        m_program = m_x.start(QStringLiteral(NORVIA_PROGRAM), {path});
        const unsigned long window = m_x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
        if (window == 0) {
            // Takes in what the program wrote and notices its end.
            m_program->waitForFinished(200);
            ADD_FAILURE() << "no main window; the program "
                          << (m_program->state() == QProcess::NotRunning
                                  ? "ended with " + std::to_string(m_program->exitCode())
                                        + (m_program->exitStatus() == QProcess::CrashExit ? " (crashed)" : "")
                                  : std::string("runs"))
                          << "; windows: " << visibleNames() << "\n" << log();
            return 0;
        }
        // A shapefile asks for its encoding first; its default is the answer.
        if (path.endsWith(QLatin1String(".shp"))) {
            const unsigned long settings = m_x.waitForWindow(QStringLiteral("^Настройки файла OGR"), StartMs);
            if (settings == 0) {
                ADD_FAILURE() << "no encoding question";
                return 0;
            }
            m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(settings)});
            key(QStringLiteral("Return"));
        }
        QThread::msleep(3000);
        m_x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        return window;
    }

    // The map window fills the right of the main window, the panels its left.
    QPoint centreOf(unsigned long window) const
    {
        const QRect frame = m_x.windowGeometry(window);
        return QPoint(frame.left() + frame.width() * 2 / 3, frame.top() + frame.height() / 2);
    }

    void clickAt(const QPoint &point, int clicks = 1)
    {
        m_x.xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QThread::msleep(500);
    }

    // Focuses the window that comes with the name; 0 when none comes.
    unsigned long focusWindow(const QString &namePattern)
    {
        const unsigned long found = m_x.waitForWindow(namePattern, StartMs);
        if (found != 0)
            m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(found)});
        return found;
    }

    bool windowGone(const QString &namePattern) const
    {
        return XvfbSession::waitUntil([&] { return m_x.waitForWindow(namePattern, 100) == 0; });
    }

    // Closes the main window as its close button does, until the program ends.
    void closeProgram(unsigned long window)
    {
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

    // Waits until the file holds `count` polygons; the last one's box.
    bool savedPolygons(const QString &path, int count, OGREnvelope *last)
    {
        QList<Polygon> polygons;
        int features = 0;
        const bool saved = XvfbSession::waitUntil(
            [&] {
                polygons = polygonsOf(path, &features);
                return polygons.size() == count;
            },
            60000);
        if (saved)
            *last = polygons.last().box;
        return saved;
    }

    // The user draws a rectangle and saves it, opens its properties with a
    // double click of the Select tool, types a new left edge and saves again;
    // then draws one more and closes: the program asks, Cancel keeps it
    // running, and Save on the second close writes the last rectangle.
    void editInPropertiesAndCloseWithEdits(const QString &path)
    {
        int before = 0;
        const int polygons = polygonsOf(path, &before).size();
        ASSERT_GT(before, 0);
        const unsigned long window = startOn(path);
        ASSERT_NE(window, 0u) << log();
        const QPoint centre = centreOf(window);
        clickAt(centre);
        key(QStringLiteral("ctrl+shift+e"));
        key(QStringLiteral("ctrl+shift+r"));
        drag(centre + QPoint(-60, -40), centre + QPoint(60, 40));
        key(QStringLiteral("ctrl+shift+s"));
        OGREnvelope drawn;
        ASSERT_TRUE(savedPolygons(path, polygons + 1, &drawn)) << log();
        // The save's progress dialog has come and gone: the keys go to the main window again.
        QThread::msleep(500);
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});

        key(QStringLiteral("ctrl+shift+l"));
        clickAt(centre, 2);
        const QString dialogName = QStringLiteral("^Свойства объекта$");
        ASSERT_NE(focusWindow(dialogName), 0u) << "a double click opens the properties\n" << log();
        const double left = std::floor(drawn.MinX) - 1000;
        key(QStringLiteral("ctrl+a"));
        m_x.xdotool({QStringLiteral("type"), QString::number(left, 'f', 0)});
        key(QStringLiteral("Return"));
        ASSERT_TRUE(windowGone(dialogName)) << log();
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
        key(QStringLiteral("ctrl+shift+s"));
        OGREnvelope changed;
        ASSERT_TRUE(XvfbSession::waitUntil(
            [&] { return savedPolygons(path, polygons + 1, &changed) && std::abs(changed.MinX - left) < 1; }, 60000))
            << "left edge " << changed.MinX << ", typed " << left << "\n" << log();
        QThread::msleep(500);
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
        EXPECT_NEAR(changed.MaxX, drawn.MaxX, 1);
        EXPECT_NEAR(changed.MinY, drawn.MinY, 1);
        EXPECT_NEAR(changed.MaxY, drawn.MaxY, 1);

        key(QStringLiteral("ctrl+shift+r"));
        drag(centre + QPoint(-30, 60), centre + QPoint(30, 120));
        const QString questionName = QStringLiteral("^Несохраненные изменения$");
        m_x.requestClose(window);
        ASSERT_NE(focusWindow(questionName), 0u) << "closing with unsaved edits asks\n" << log();
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(windowGone(questionName)) << log();
        QThread::msleep(1000);
        ASSERT_NE(m_program->state(), QProcess::NotRunning) << "Cancel keeps the program open\n" << log();
        m_x.requestClose(window);
        ASSERT_NE(focusWindow(questionName), 0u) << log();
        key(QStringLiteral("Return"));
        EXPECT_TRUE(m_program->waitForFinished(60000)) << log();
        OGREnvelope last;
        EXPECT_TRUE(savedPolygons(path, polygons + 2, &last)) << "Save on close writes the last one\n" << log();
        if (m_program->state() != QProcess::NotRunning)
            closeProgram(window);
    }

    // Inside the map window, which opens to the right of the panels.
    QRect mapArea(unsigned long window) const
    {
        const QRect frame = m_x.windowGeometry(window);
        return QRect(frame.left() + frame.width() * 35 / 100, frame.top() + frame.height() / 5, frame.width() * 2 / 5,
                     frame.height() * 2 / 5);
    }

    // Chooses the entry of the context menu of the layer the layer control
    // shows first: 1 for the first entry.
    void chooseInLayerMenu(unsigned long window, int entry)
    {
        const QRect frame = m_x.windowGeometry(window);
        // The layer control's dock sits below the data list's on the left.
        clickAt(QPoint(frame.left() + frame.width() / 7, frame.top() + frame.height() * 578 / 1000));
        key(QStringLiteral("Home"));
        key(QStringLiteral("Menu"));
        for (int i = 0; i < entry; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
    }

    // Opens "Свойства слоя" of the layer the layer control shows first, ticks
    // or clears the one style for the layer and gives OK.
    void toggleUniformStyle(unsigned long window)
    {
        chooseInLayerMenu(window, 1);
        const QString dialogName = QStringLiteral("^Свойства слоя$");
        ASSERT_NE(focusWindow(dialogName), 0u) << "the layer's menu opens its properties\n" << log();
        key(QStringLiteral("space"));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(windowGone(dialogName)) << log();
    }

    // Pixels that differ between two pictures of one size.
    static int differing(const QImage &a, const QImage &b)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return count;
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

// The properties dialog of a drawn rectangle, and the question on closing,
// on a TAB copy (the family's rectangle pane) and on shapefile and
// GeoPackage copies (a polygon there: the bounds pane).
TEST_F(EditStart, ThePropertiesDialogChangesADrawnObjectAndClosingWithEditsAsks)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    {
        SCOPED_TRACE("tab");
        editInPropertiesAndCloseWithEdits(tab);
    }
    for (const char *suffix : {"shp", "gpkg"}) {
        SCOPED_TRACE(suffix);
        const QString copy = QFileInfo(tab).absolutePath() + QStringLiteral("/props.") + QLatin1String(suffix);
        ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), {copy, sampleTabCopy(QStringLiteral("polygon_without_index"))}), 0);
        editInPropertiesAndCloseWithEdits(copy);
    }
}

} // namespace

// One style for the whole layer, set in the layer's properties, draws its
// polygons, whatever kind of table they come from; taking it off brings
// their own styles back. On a TAB copy and on shapefile and GeoPackage
// copies GDAL made of it.
TEST_F(EditStart, TheLayersOwnStyleInItsPropertiesRecoloursThePolygonsAndOffRestoresThem)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    for (const char *suffix : {"tab", "shp", "gpkg"}) {
        SCOPED_TRACE(suffix);
        QString path = tab;
        if (QLatin1String(suffix) != QLatin1String("tab")) {
            path = QFileInfo(tab).absolutePath() + QStringLiteral("/copy.") + QLatin1String(suffix);
            ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), {path, tab}), 0);
        }
        const unsigned long window = startOn(path);
        ASSERT_NE(window, 0u) << log();
        const QRect map = mapArea(window);
        QImage own = m_x.grabScreen().copy(map);
        // The first pass may still be drawing.
        XvfbSession::waitUntil([&] {
            const QImage next = m_x.grabScreen().copy(map);
            const bool same = next == own;
            own = next;
            return same;
        });

        toggleUniformStyle(window);
        QImage shown;
        EXPECT_TRUE(XvfbSession::waitUntil([&] {
            shown = m_x.grabScreen().copy(map);
            // Every outline redrawn in the layer's style (the formats' own outlines differ less from it than the TAB's).
            return differing(own, shown) > 300;
        })) << differing(own, shown) << " pixels changed\n" << log();

        toggleUniformStyle(window);
        EXPECT_TRUE(XvfbSession::waitUntil([&] {
            shown = m_x.grabScreen().copy(map);
            return differing(own, shown) < 20;
        })) << differing(own, shown) << " pixels still differ\n" << log();
        closeProgram(window);
    }
}

// The structure of a shapefile, changed in its structure dialog from the
// layer's menu: the first field removed, the change run behind its progress
// dialog, GDAL reads the shapefile without that field and with every row.
TEST_F(EditStart, AShapefilesStructureDialogRemovesAFieldAndKeepsTheRows)
{
    const QString tab = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString path = QFileInfo(tab).absolutePath() + QStringLiteral("/narrowed.shp");
    // Names of plain letters: the shapefile's code page takes them.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"),
                                {QStringLiteral("-select"), QStringLiteral("Nom_Commune,INSEE_Commune,EXTRACTION_IGN"),
                                 path, tab}),
              0);
    const auto fieldsOf = [&](int *rows) {
        QStringList names;
        *rows = -1;
        GDALAllRegister();
        norvia::handles::GdalDataset dataset(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        OGRLayerH layer = dataset ? GDALDatasetGetLayer(dataset.get(), 0) : nullptr;
        if (!layer)
            return names;
        OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
        for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
            names << QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)));
        *rows = int(OGR_L_GetFeatureCount(layer, TRUE));
        return names;
    };
    int rowsBefore = 0;
    const QStringList before = fieldsOf(&rowsBefore);
    ASSERT_GE(before.size(), 2);

    const unsigned long window = startOn(path);
    ASSERT_NE(window, 0u) << log();
    // Свойства слоя, Свойства карты, Показать таблицу, Структура таблицы.
    chooseInLayerMenu(window, 4);
    const QString dialogName = QStringLiteral("^Редактирование структуры таблицы$");
    ASSERT_NE(focusWindow(dialogName), 0u) << "the layer's menu opens the structure dialog\n" << log();
    // The field list has the focus: its first field, then "Удалить поле", back to the list and OK.
    key(QStringLiteral("ctrl+Home"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(windowGone(dialogName)) << log();

    int rows = 0;
    QStringList after;
    EXPECT_TRUE(XvfbSession::waitUntil([&] {
        after = fieldsOf(&rows);
        return after.size() == before.size() - 1;
    }, 60000)) << after.join(QLatin1Char(' ')).toStdString() << "\n" << log();
    EXPECT_EQ(after, before.mid(1));
    EXPECT_EQ(rows, rowsBefore);
};

// "PolygonStyle" with nothing selected sets the style of new polygons: the
// user picks a red fill in its page (the fill colour button, the colour
// dialog's HTML field), draws a rectangle into the TAB copy and saves; GDAL
// reads the rectangle's brush back.
TEST_F(EditStart, ARectangleDrawnAfterARedPolygonStyleIsSavedRed)
{
    const QString path = sampleTabCopy(QStringLiteral("polygon_without_index"));
    int before = 0;
    const int polygons = polygonsOf(path, &before).size();
    const unsigned long window = startOn(path);
    ASSERT_NE(window, 0u) << log();
    const QPoint centre = centreOf(window);
    clickAt(centre);
    key(QStringLiteral("ctrl+shift+e"));
    key(QStringLiteral("ctrl+shift+p"));
    const QString dialogName = QStringLiteral("^Площадные объекты$");
    ASSERT_NE(focusWindow(dialogName), 0u) << "the command opens the polygon style page\n" << log();
    // From OK: Cancel, the line's style, colour, width and unit, then the fill's style and colour.
    for (int i = 0; i < 7; ++i)
        key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    const QString colourName = QStringLiteral("^Выбор цвета$");
    ASSERT_NE(focusWindow(colourName), 0u) << "the fill colour button opens the colour dialog\n" << log();
    key(QStringLiteral("alt+h"));
    key(QStringLiteral("ctrl+a"));
    m_x.xdotool({QStringLiteral("type"), QStringLiteral("#ff0000")});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(windowGone(colourName)) << log();
    focusWindow(dialogName);
    // Past the transparency box (the background colour is off) to OK.
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(windowGone(dialogName)) << log();
    m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});

    key(QStringLiteral("ctrl+shift+r"));
    drag(centre + QPoint(-50, -30), centre + QPoint(50, 30));
    key(QStringLiteral("ctrl+shift+s"));
    QStringList styles;
    int features = 0;
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return polygonsOf(path, &features, &styles).size() == polygons + 1; }, 60000))
        << log();
    EXPECT_TRUE(styles.last().contains(QLatin1String("BRUSH(fc:#ff0000"))) << styles.last().toStdString();
    EXPECT_FALSE(styles.first().contains(QLatin1String("BRUSH(fc:#ff0000"))) << "the old polygons keep their own";
    closeProgram(window);
}

// Labels of the communes: ticked in the labels page of "Свойства слоя",
// their names appear over the polygons; unticked, they go again.
TEST_F(EditStart, LabelsTickedInTheLayersPropertiesAppearOnTheMap)
{
    const QString path = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const unsigned long window = startOn(path);
    ASSERT_NE(window, 0u) << log();
    const QRect map = mapArea(window);
    QImage plain = m_x.grabScreen().copy(map);
    XvfbSession::waitUntil([&] {
        const QImage next = m_x.grabScreen().copy(map);
        const bool same = next == plain;
        plain = next;
        return same;
    });
    const auto toggleLabels = [&] {
        const QRect frame = m_x.windowGeometry(window);
        clickAt(QPoint(frame.left() + frame.width() / 7, frame.top() + frame.height() * 578 / 1000));
        key(QStringLiteral("Home"));
        key(QStringLiteral("Menu"));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        const QString dialogName = QStringLiteral("^Свойства слоя$");
        ASSERT_NE(focusWindow(dialogName), 0u) << log();
        // "Стиль", "Отображение", "Подписи": the first box of the last page shows the labels.
        key(QStringLiteral("ctrl+Tab"));
        key(QStringLiteral("ctrl+Tab"));
        key(QStringLiteral("space"));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(windowGone(dialogName)) << log();
    };
    toggleLabels();
    QImage labelled;
    EXPECT_TRUE(XvfbSession::waitUntil([&] {
        labelled = m_x.grabScreen().copy(map);
        return differing(plain, labelled) > 150;
    })) << differing(plain, labelled) << " pixels changed\n" << log();
    // Text, not a restyle: the changed pixels are dark on the pale polygons.
    int dark = 0;
    for (int y = 0; y < labelled.height(); ++y)
        for (int x = 0; x < labelled.width(); ++x)
            if (labelled.pixel(x, y) != plain.pixel(x, y) && qGray(labelled.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 100);

    toggleLabels();
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return differing(plain, m_x.grabScreen().copy(map)) < 20; })) << log();
    closeProgram(window);
}

// The tool "Label": a click on a commune labels it with its name (the
// layer shows no labels of its own, so its first attribute) at the click, a
// drag from it moves the label, "ClearCustomLabels" removes it.
TEST_F(EditStart, TheLabelToolLabelsACommuneWhereClickedAndTheLabelMovesAndGoes)
{
    // Where two grabs differ, in screen coordinates.
    const auto changedBounds = [](const QImage &a, const QImage &b, const QRect &area) {
        QRect bounds;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    const QString path = sampleTabCopy(QStringLiteral("polygon_without_index"));
    const unsigned long window = startOn(path);
    ASSERT_NE(window, 0u) << log();
    const QRect map = mapArea(window);
    const QPoint at = map.center();
    clickAt(at);
    QImage plain = m_x.grabScreen();
    XvfbSession::waitUntil([&] {
        const QImage next = m_x.grabScreen();
        const bool same = next == plain;
        plain = next;
        return same;
    });
    key(QStringLiteral("ctrl+shift+b"));
    clickAt(at);
    QRect label;
    EXPECT_TRUE(XvfbSession::waitUntil([&] {
        label = changedBounds(plain, m_x.grabScreen(), map);
        return label.width() > 40;
    })) << log();
    // An area's label is centred where the user clicked.
    EXPECT_LE(std::abs(label.center().y() - at.y()), 20) << label.y();
    EXPECT_LE(std::abs(label.center().x() - at.x()), 20) << label.x();

    drag(at, at + QPoint(0, 60));
    QRect moved;
    EXPECT_TRUE(XvfbSession::waitUntil([&] {
        moved = changedBounds(plain, m_x.grabScreen(), map);
        return moved.top() > at.y() + 30;
    })) << moved.y() << "\n" << log();

    key(QStringLiteral("ctrl+shift+k"));
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return changedBounds(plain, m_x.grabScreen(), map).isEmpty(); }))
        << log();
    closeProgram(window);
}
