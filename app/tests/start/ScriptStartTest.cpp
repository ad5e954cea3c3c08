// The built program started with a Python script on its command line, on a
// display of its own: the script opens TAB tables, reads their features,
// runs SQL and writes what it saw to a file, which is checked against GDAL's
// reading of the same files. Another script drives the window: it opens a
// workspace, moves its map, selects, edits and saves a table and saves the
// workspace; the screen shows the selection and the files what it did. A
// third changes a table by Delete and Update statements and through a new
// feature's id, and saves it as GDAL then reads it; a fourth makes a map
// window of a layer and a legend window beside it; a fifth inserts the
// records of a generator and keeps to the operations it left the table. A
// failing script is reported in a message.

#include "ScriptFiles.h"

#include <norvia/handles/Handles.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "CommuneGround.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <vector>

using norvia::testing::XvfbSession;

namespace {

using norvia::testing::script::pythonText;
using norvia::testing::script::fileText;
// Goes between ^ and $ in a window search, so it has to stay free of characters that are special
// in a regular expression.
const QString MainTitle = QStringLiteral("ГИС Норвия");

// The same text is run by the program and by gdalQuery. gdalQuery reads column 0 as text and
// column 1 as an integer, so the order of the columns matters, and the order clause lets the rows
// be compared one by one.
const char *const Query = "select Nom_Commune, Population from polygon_without_index where Population > 1000 "
                          "order by Population desc";

// Opens both tables into the program's catalog, reads every feature of one,
// counts the features in a window, runs the query and writes the results.
const char *const Script = R"(
import json, os
import vantro
from vantro import qel_core_core, qel_core_dp, qel_cs, qel_gui

io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(qel_gui.ShadowGui().catalog())
polygons = io.openfile(%1)
first = io.openfile(%2)
features = [{"id": f.id(), "Nom_Commune": f["Nom_Commune"], "Population": f["Population"],
             "geometry": f["+geometry"].class_id()} for f in polygons.items()]
for feature in features:
    feature["byId"] = [f["Nom_Commune"] for f in polygons.itemsById([feature["id"]])]
rows = qel_core_dp.query(%3, [polygons, first], "sqlite")
try:
    qel_core_dp.query("select 1", [], "sqlite")
    empty = "no error"
except RuntimeError as error:
    empty = str(error)
result = {
    "provider": polygons.provider(),
    "count": len(polygons),
    "features": features,
    "inWindow": polygons.countInMbr((800000, 6870000, 5000, 5000)),
    "firstKeys": next(iter(first.items())).keys(),
    "rows": [[r["Nom_Commune"], r["Population"]] for r in rows.items()],
    "emptyContext": empty,
    "degrees": qel_cs.ShadowCoordinateTransformer(
        polygons.coordSystem(), vantro.orvex_factory().fromEpsg(4326)).transform((800000, 6870000)),
}
settings = qel_core_core.ShadowSettings
key = qel_core_core.DefaultSettingsList.Key
settings.setValue(key.FloatPrecision, 5)
try:
    settings.setValue(key.PenCatalogDefault, "/tmp")
    readonly = "no error"
except RuntimeError as error:
    readonly = str(error)
result["contents"] = io.read_contents({"src": %2})
result["settings"] = [settings.value(key.FloatPrecision), bool(settings.value(key.PenCatalog)), readonly]
with open(%4 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out)
os.replace(%4 + ".part", %4)
)";

// A map window over all_geoms and a table window over first_table.
// Changes a table by SQL and through a new feature's negative id, saves it
// and writes what the statements gave.
const char *const EditingScript = R"(
import json, os
import vantro
from vantro import qel_core_core, qel_core_dp, qel_gui

io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(qel_gui.ShadowGui().catalog())
table = io.openfile(%1)
results = [qel_core_dp.query("update polygon_without_index set Population = Population + 1, Statut = 'x' "
                             "where Population > 1000", [table], "sqlite"),
           qel_core_dp.query("Delete From polygon_without_index Where Population < 1000", [table], "norvia")]
table.insert([qel_core_dp.Feature({"Nom_Commune": "NOUVELLE", "Population": 7})])
(new,) = [f for f in table.items() if f["Nom_Commune"] == "NOUVELLE"]
changed = qel_core_dp.Feature({"Population": 8})
changed.setId(new.id())
table.update([changed])
table.save()
with open(%2 + ".part", "w", encoding="utf-8") as out:
    json.dump({"results": results, "newId": new.id()}, out)
os.replace(%2 + ".part", %2)
)";

// Inserts the records of a generator, which the table reads one at a time
// as it takes them; a generator that raises part way inserts nothing; the
// table allowed to insert only refuses a removal; writes what it saw.
const char *const PullingScript = R"(
import json, os
import vantro
from vantro import qel_core_core, qel_core_dp, qel_gui

io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(qel_gui.ShadowGui().catalog())
table = io.openfile(%1)
operation = qel_core_dp.ShadowTable.Operation
allowed = int(table.supportedOperations())
pulled = []
def towns():
    for n in range(3):
        pulled.append(len(table))
        yield qel_core_dp.Feature({"Nom_Commune": "PULLED %d" % n, "Population": n})
table.insert(towns())
def failing():
    yield qel_core_dp.Feature({"Nom_Commune": "NEVER", "Population": 1})
    raise ValueError("the source ran dry")
try:
    table.insert(failing())
    failure = "none"
except ValueError as error:
    failure = str(error)
table.setSupportedOperations(operation.Read | operation.Insert)
try:
    table.remove([next(iter(table.items())).id()])
    refused = "none"
except RuntimeError as error:
    refused = str(error)
after = int(table.supportedOperations())
table.save()
with open(%2 + ".part", "w", encoding="utf-8") as out:
    json.dump({"allowed": allowed, "after": after, "pulled": pulled, "failure": failure, "refused": refused}, out)
os.replace(%2 + ".part", %2)
)";

// The map starts centred on (2, 2.5), so a saved centre of (3, 4) can only come from the script's
// move. The map window stands before the table window, the order in which the test expects the
// views.
const char *const Workspace = R"(<?xml version="1.0"?>
<Workspace version="1">
  <Sources>
    <Source id="s1" kind="TabFile" name="all_geoms" provider="TabDataProvider" file="%1"/>
    <Source id="s2" kind="TabFile" name="first_table" provider="TabDataProvider" file="%2"/>
  </Sources>
  <Maps>
    <Map id="m1" editableLayer="-1"><Viewport centerX="2" centerY="2.5" scale="0.05"/><Layer source="s1"/></Map>
  </Maps>
  <Windows>
    <Window id="w1" kind="Map" map="m1" active="true" x="0" y="0" width="600" height="450" state="0"/>
    <Window id="w2" kind="Table" source="s2" active="false" x="600" y="0" width="300" height="300" state="0"/>
  </Windows>
</Workspace>
)";

// Opens the workspace through the main window, centres the map on (3, 4)
// 4 units wide, selects features 1 and 2 of all_geoms (POINT (2 3), POINT
// (4 5)), adds a row to first_table and saves it, saves the workspace and
// writes where the points show on the screen.
const char *const DrivingScript = R"(
import json, os
from PySide2 import QtCore
from vantro import qel_app, qel_core_dp, qel_gui

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
window.open_workspace(%1)
manager = qel_gui.ShadowWidgetManager(gui)
views = manager.views()
view = next(v for v in views if isinstance(v, qel_gui.ShadowMapView))
manager.activate(view)
view.setZoomAndCenter(4, (3, 4))
tables = {t.name(): t for t in gui.catalog().dataObjects()}
selection = qel_gui.ShadowSelectionManager(gui)
selection.set(tables["all_geoms"], [2, 1])
first = tables["first_table"]
first.insert([qel_core_dp.Feature({"joint_field": 42, "foo": "from a script"})])
first.save()
view.waitForRender()
QtCore.QCoreApplication.processEvents()
def on_screen(x, y):
    device = view.sceneToDeviceTransform().map(QtCore.QPointF(x, y))
    screen = view.widget().mapToGlobal(device.toPoint())
    return [screen.x(), screen.y()]
result = {
    "title": window.qt_object().objectName(),
    "views": [type(v).__name__ for v in views],
    "center": view.center(),
    "zoom": view.zoom(),
    "ids": selection.ids(),
    "selected": [on_screen(2, 3), on_screen(4, 5)],
    "unselected": on_screen(0, 1),
}
qel_gui.ShadowWorkspace(gui).save_file(%2)
with open(%3 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out)
os.replace(%3 + ".part", %3)
)";

// Makes a map window of a layer of all_geoms and its legend window, adds a
// legend of the layer there and writes where the windows and a point
// (POINT (4 5)) show on the screen.
const char *const MapAndLegendScript = R"(
import json, os
from PySide2 import QtCore
import vantro
from vantro import qel_app, qel_core_core, qel_gui, qel_render

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
layer = qel_render.ShadowVectorLayer(io.openfile(%1))
view = gui.createMapView(qel_render.ShadowMap([layer]))
window.add(view).setGeometry(0, 0, 480, 400)
view.showAll()
legend = gui.createLegendView(view)
window.add(legend).setGeometry(490, 0, 300, 300)
legend.append(qel_render.ShadowLegend(view.map().layers()[0]))
legend.arrange()
view.waitForRender()
QtCore.QCoreApplication.processEvents()
def rect_on_screen(widget):
    corner = widget.mapToGlobal(QtCore.QPoint(0, 0))
    return [corner.x(), corner.y(), widget.width(), widget.height()]
point = view.widget().mapToGlobal(view.sceneToDeviceTransform().map(QtCore.QPointF(4, 5)).toPoint())
result = {
    "legends": [legend.at(i).get_caption() for i in range(legend.count())],
    "rows": [legend.at(i).rows() for i in range(legend.count())],
    "map": rect_on_screen(view.widget()),
    "legend": rect_on_screen(legend.widget()),
    "point": [point.x(), point.y()],
}
with open(%2 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out)
os.replace(%2 + ".part", %2)
)";

// The rows of the statement as GDAL's SQLite dialect gives them over the file.
QList<QPair<QString, long long>> gdalQuery(const QString &path, const char *sql)
{
    // Stays empty when the file cannot be opened or the statement fails. The caller asserts that
    // it is not empty, so two empty results cannot pass as equal.
    QList<QPair<QString, long long>> rows;
    const norvia::handles::GdalDataset dataset(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!dataset)
        return rows;
    // The result layer belongs to the dataset and must be released through it while the dataset is
    // still open. The dataset handle closes only when the function returns.
    if (OGRLayerH layer = GDALDatasetExecuteSQL(dataset.get(), sql, nullptr, "SQLite")) {
        OGR_L_ResetReading(layer);
        // The handle is declared in the condition, so each feature is destroyed at the end of its
        // turn and the null after the last one ends the loop.
        while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
            rows.append({QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0)),
                         OGR_F_GetFieldAsInteger64(feature.get(), 1)});
        GDALDatasetReleaseResultSet(dataset.get(), layer);
    }
    return rows;
}

// A point of the table's system in WGS 84 degrees, longitude first, as GDAL
// reads the system from the file.
QPointF gdalToDegrees(const QString &path, const QPointF &point)
{
    namespace handles = norvia::handles;
    // The spatial reference taken below is borrowed from the peer's layer, so the peer has to
    // outlive the cloning.
    norvia::testing::GdalPeer peer(path);
    OGRSpatialReferenceH layerSystem = peer.isOpen() ? OGR_L_GetSpatialRef(peer.layer()) : nullptr;
    // Not a number compares as false with everything, so the caller's EXPECT_NEAR fails on it
    // instead of accepting a made-up point.
    if (!layerSystem)
        return QPointF(qQNaN(), qQNaN());
    // A clone, because the axis order is changed below and the layer's own system should not
    // change with it. The handle also needs an object it owns.
    const handles::OgrSpatialReference source(OSRClone(layerSystem));
    const handles::OgrSpatialReference target(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(target.get(), 4326);
    // Without this, GDAL 3 and later give EPSG:4326 coordinates in the authority's order, latitude
    // first, and the result would be swapped against the x, y order used here.
    OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    const handles::OgrTransformation transform(OCTNewCoordinateTransformation(source.get(), target.get()));
    double x = point.x();
    double y = point.y();
    // OCTTransform works in place on x and y and returns zero on failure, in which case their
    // values are not used.
    if (!transform || !OCTTransform(transform.get(), 1, &x, &y, nullptr))
        return QPointF(qQNaN(), qQNaN());
    return QPointF(x, y);
}

// Runs the program on a display of its own with one script. A test writes the script, starts the
// program, waits for the JSON file the script renames into place, compares it with GDAL or the
// screen, and closes the program last.
class ScriptStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // A skip in the base set-up returns only from that function, so this one has to stop by
        // itself before it touches the display.
        if (IsSkipped())
            return;
        // GDAL opens no file before its drivers are registered, and the tests read the tables from
        // this process as well.
        norvia::testing::registerGdalDrivers();
        ASSERT_TRUE(m_x.isRunning()) << m_x.error().toStdString();
        // The settings file is written below the same XDG_CONFIG_HOME that the program receives,
        // so the program started later finds it.
        const QProcessEnvironment env = m_x.environment();
        QSettings settings(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        // The tests look for Russian window titles. The QSettings object writes the value to disk
        // at the latest when it is destroyed at the end of this function, before any test starts
        // the program.
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        m_log = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("stderr.txt"));
        m_program.setProcessEnvironment(env);
        // Standard error goes to a file rather than a pipe, so it can be read while the program is
        // still running and nobody has to drain it.
        m_program.setStandardErrorFile(m_log);
    }

    // Puts the script into a new scratch folder under a Cyrillic name, so the program is also
    // given a path that is not ASCII. The text is stored as UTF-8, which Python 3 assumes for
    // source files, and the file is closed when the function returns.
    QString writeScript(const QString &text) const
    {
        const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("скрипт.py"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return path;
    }

    // Starts the program with the script as its only argument and returns the id of the main
    // window, or 0 if it does not show within two minutes. A test that needs more arguments starts
    // m_program itself.
    unsigned long start(const QString &script)
    {
        m_program.start(QStringLiteral(NORVIA_PROGRAM), {script});
        return m_x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    }

    // Ends the program the way a user does, by asking its window to close. A fatal assertion in
    // here leaves only this helper and not the test, so the tests call it as their last step.
    void closeProgram(unsigned long window)
    {
        // The request is repeated because a single one may come while the program is not yet ready
        // to act on it. The loop gives up after 45 rounds of at most 2 seconds.
        for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program.waitForFinished(2000);
        }
        // Checked first, because the exit code is only valid for a process that has ended.
        ASSERT_EQ(m_program.state(), QProcess::NotRunning) << log();
        EXPECT_EQ(m_program.exitCode(), 0) << log();
    }

    // Reads the file anew on each call, so a failure message shows what the program has written up
    // to that moment.
    std::string log() const { return fileText(m_log).toStdString(); }

    // Members are destroyed in reverse order: the process, which QProcess kills if it is still
    // running, goes before the display it draws on.
    XvfbSession m_x;
    QProcess m_program;
    QString m_log;
};

} // namespace

// The script gathers its answers in one JSON object, and the test obtains the expected ones by
// reading the same table files through GDAL. Constants are compared only where GDAL has no
// counterpart, such as the provider, the error texts and the settings.
TEST_F(ScriptStart, AScriptReadsTablesAndRunsSqlAsGdalReadsThem)
{
    const QString polygons = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString first = norvia::testing::sampleTabCopy(QStringLiteral("first_table"));
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("результат.json"));
    // The arguments follow the script's markers: both tables, the query and the result file.
    // pythonText adds the quotes, which is why the markers stand bare in the script.
    const QString script = writeScript(QString::fromUtf8(Script).arg(
        pythonText(polygons), pythonText(first), pythonText(QString::fromUtf8(Query)), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    // The window can show before the script is done. The result gets its final name only when it
    // is complete, so waiting for the name is enough.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();

    EXPECT_EQ(result.value(QStringLiteral("provider")).toString(), QStringLiteral("TabDataProvider"));
    norvia::testing::GdalPeer peer(polygons);
    ASSERT_TRUE(peer.isOpen());
    const std::vector<norvia::testing::GdalRow> rows = peer.rows();
    EXPECT_EQ(result.value(QStringLiteral("count")).toInt(), int(rows.size()));
    const QJsonArray features = result.value(QStringLiteral("features")).toArray();
    // Fatal, because the loop below indexes GDAL's rows by the position of the program's features.
    ASSERT_EQ(features.size(), int(rows.size()));
    for (int i = 0; i < features.size(); ++i) {
        const QJsonObject feature = features[i].toObject();
        SCOPED_TRACE(i);
        // Looking a feature up by its own id must give exactly one feature, the same one, so the
        // array has a single name in it.
        EXPECT_EQ(feature.value(QStringLiteral("byId")).toArray(), QJsonArray{rows[i].fields.value("Nom_Commune")});
        EXPECT_EQ(feature.value(QStringLiteral("Nom_Commune")).toString(), rows[i].fields.value("Nom_Commune"));
        // The GDAL rows hold their values as text, so the number is turned into text for the
        // comparison.
        EXPECT_EQ(QString::number(feature.value(QStringLiteral("Population")).toInt()),
                  rows[i].fields.value("Population"));
        // Only asks that the feature has a geometry with a class name. The kind of geometry is not
        // compared.
        EXPECT_FALSE(feature.value(QStringLiteral("geometry")).toString().isEmpty());
    }
    // The features whose bounds meet the rectangle.
    int inWindow = 0;
    // The script's rectangle is x, y, width and height, so (800000, 6870000, 5000, 5000) reaches
    // to 805000 and 6875000. Bounds that merely touch its edge count as meeting it.
    for (const norvia::testing::GdalRow &row : rows)
        inWindow += row.envelope.MaxX >= 800000 && row.envelope.MinX <= 805000 && row.envelope.MaxY >= 6870000
                    && row.envelope.MinY <= 6875000;
    // Together with the next check this keeps the rectangle telling: a count that ignored it and
    // gave none or all of the rows could not pass.
    EXPECT_GT(inWindow, 0);
    EXPECT_LT(inWindow, int(rows.size()));
    EXPECT_EQ(result.value(QStringLiteral("inWindow")).toInt(), inWindow);
    // Arrays compare in order, so this also fixes that the fields come first and the geometry and
    // the style after them.
    EXPECT_EQ(result.value(QStringLiteral("firstKeys")).toArray(),
              (QJsonArray{QStringLiteral("joint_field"), QStringLiteral("foo"), QStringLiteral("+geometry"),
                          QStringLiteral("+style")}));

    const QList<QPair<QString, long long>> expected = gdalQuery(polygons, Query);
    ASSERT_FALSE(expected.isEmpty());
    const QJsonArray got = result.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].toArray().at(0).toString(), expected[i].first);
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2 to the power
        // of 53, far above any population.
        EXPECT_EQ((long long)got[i].toArray().at(1).toDouble(), expected[i].second);
    }
    // The script runs a query with an empty list of tables and keeps the text of the RuntimeError,
    // or "no error" if none was raised.
    EXPECT_EQ(result.value(QStringLiteral("emptyContext")).toString(), QStringLiteral("Query context is empty"));
    // read_contents is given only the path of the file and must name the one table in it.
    EXPECT_EQ(result.value(QStringLiteral("contents")).toArray(), QJsonArray{QStringLiteral("first_table")});
    // In order: the precision reads back as the 5 just set, the pen catalog has a value, and
    // setting its default is refused with this text.
    EXPECT_EQ(result.value(QStringLiteral("settings")).toArray(),
              (QJsonArray{5, true, QStringLiteral("Parameter is readonly")}));
    const QJsonArray degrees = result.value(QStringLiteral("degrees")).toArray();
    // The script transforms the corner of its rectangle from the table's system to EPSG:4326, and
    // GDAL does the same here from the system it reads in the file.
    const QPointF lambert = gdalToDegrees(polygons, QPointF(800000, 6870000));
    ASSERT_EQ(degrees.size(), 2);
    // Longitude comes first on both sides. A tolerance of 1e-9 degrees is about a tenth of a
    // millimetre on the ground.
    EXPECT_NEAR(degrees[0].toDouble(), lambert.x(), 1e-9);
    EXPECT_NEAR(degrees[1].toDouble(), lambert.y(), 1e-9);
    closeProgram(window);
}

// Whether a highlight pixel lies within a few pixels of the point.
bool highlightNear(const QImage &screen, const QJsonArray &point)
{
    // A square of 13 pixels with the point in its middle: for (100, 200) it covers 94 to 106
    // across and 194 to 206 down.
    const QRect around(point.at(0).toInt() - 6, point.at(1).toInt() - 6, 13, 13);
    return !norvia::testing::screen::highlightBounds(screen, around).isNull();
}

// The script reports what its objects say, and the test then checks the same state from outside:
// the highlight on a picture of the screen, the centre in the saved workspace, and the new row as
// GDAL reads it from the table.
TEST_F(ScriptStart, AScriptOpensAWorkspaceMovesItsMapSelectsAndSavesAsTheWindowShows)
{
    const QString geoms = norvia::testing::sampleTabCopy(QStringLiteral("all_geoms"));
    const QString first = norvia::testing::sampleTabCopy(QStringLiteral("first_table"));
    const QDir scratch(norvia::testing::newScratchDir());
    const QString workspace = scratch.filePath(QStringLiteral("рабочий.mws"));
    {
        QFile file(workspace);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These paths become XML attribute values and are inserted as they are. The paths given to
        // the script below need Python quotes instead.
        file.write(QString::fromUtf8(Workspace).arg(geoms, first).toUtf8());
    }
    const QString saved = scratch.filePath(QStringLiteral("сохранённый.mws"));
    const QString output = scratch.filePath(QStringLiteral("окно.json"));
    const QString script = writeScript(
        QString::fromUtf8(DrivingScript).arg(pythonText(workspace), pythonText(saved), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // Under this key the script stores the window's object name, not the text in its title bar.
    EXPECT_EQ(result.value(QStringLiteral("title")).toString(), QStringLiteral("NorviaMainWindow"));
    EXPECT_EQ(result.value(QStringLiteral("views")).toArray(),
              (QJsonArray{QStringLiteral("ShadowMapView"), QStringLiteral("ShadowTableView")}));
    const QJsonArray center = result.value(QStringLiteral("center")).toArray();
    ASSERT_EQ(center.size(), 2);
    EXPECT_NEAR(center[0].toDouble(), 3.0, 1e-9);
    EXPECT_NEAR(center[1].toDouble(), 4.0, 1e-9);
    EXPECT_NEAR(result.value(QStringLiteral("zoom")).toDouble(), 4.0, 1e-9);
    // The script selects [2, 1], and the ids are expected in ascending order rather than in the
    // order given.
    EXPECT_EQ(result.value(QStringLiteral("ids")).toArray(), (QJsonArray{1, 2}));

    // The selected points show in the highlight, the one left out does not.
    const QJsonArray selected = result.value(QStringLiteral("selected")).toArray();
    // Fatal, because the lambda below indexes both points.
    ASSERT_EQ(selected.size(), 2);
    // The screen may be painted after the script has written its file, so the check is repeated
    // for up to 20 seconds.
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            // One grab serves both points, so they have to be highlighted at the same moment.
            const QImage screen = m_x.grabScreen();
            return highlightNear(screen, selected[0].toArray()) && highlightNear(screen, selected[1].toArray());
        },
        20000));
    // Comes after the wait on purpose. The highlight is known to be drawn by now, so its absence
    // at (0, 1) does not merely mean that nothing has been painted yet.
    EXPECT_FALSE(highlightNear(m_x.grabScreen(), result.value(QStringLiteral("unselected")).toArray()));

    // The saved workspace is one the schema accepts, with the map where the script put it.
    QProcess lint;
    // xmllint exits with 0 only if the file is well formed and fits the schema. The --noout option
    // keeps it from printing the document.
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"), QStringLiteral(NORVIA_WORKSPACE_XSD), saved});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    const QString text = fileText(saved);
    // The workspace has a single map, so the first Viewport found is the one the script moved. The
    // captured texts are compared as numbers, which leaves the way they are written open.
    const QRegularExpressionMatch viewport =
        QRegularExpression(QStringLiteral("<Viewport centerX=\"([^\"]+)\" centerY=\"([^\"]+)\"")).match(text);
    ASSERT_TRUE(viewport.hasMatch()) << text.toStdString();
    EXPECT_NEAR(viewport.captured(1).toDouble(), 3.0, 1e-9);
    EXPECT_NEAR(viewport.captured(2).toDouble(), 4.0, 1e-9);
    // Inside an attribute, characters such as & are written as entities, so the path is escaped in
    // the same way before it is looked for.
    EXPECT_NE(text.indexOf(geoms.toHtmlEscaped()), -1);

    // The row the script inserted and saved is what GDAL reads.
    norvia::testing::GdalPeer peer(first);
    // The script saves the table before it writes its result file, so the file on disk already has
    // the new row here.
    ASSERT_TRUE(peer.isOpen());
    const std::vector<norvia::testing::GdalRow> rows = peer.rows();
    // The sample's own row and the inserted one, which comes last.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].fields.value("joint_field"), QStringLiteral("42"));
    EXPECT_EQ(rows[1].fields.value("foo"), QStringLiteral("from a script"));
    closeProgram(window);
}

// Works out from GDAL's reading of the table beforehand what the two statements and the new row
// should leave, then compares that with GDAL's reading after the program has saved.
TEST_F(ScriptStart, AScriptDeletesAndUpdatesByStatementsAndSavesWhatGdalReads)
{
    const QString path = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    std::vector<norvia::testing::GdalRow> before;
    {
        // The peer lives only in this block, so this process no longer has the table open when the
        // program edits and saves it.
        norvia::testing::GdalPeer peer(path);
        ASSERT_TRUE(peer.isOpen());
        before = peer.rows();
    }
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("правка.json"));
    const QString script = writeScript(QString::fromUtf8(EditingScript).arg(pythonText(path), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // Neither the update nor the delete returns rows. Both give None in Python, which JSON stores
    // as null.
    EXPECT_EQ(result.value(QStringLiteral("results")).toArray(), (QJsonArray{QJsonValue::Null, QJsonValue::Null}));
    // The script fetched the new feature before saving, so the id it reports is the temporary
    // negative one it also used for the update.
    EXPECT_LT(result.value(QStringLiteral("newId")).toInt(), 0);

    QStringList expected;
    for (const norvia::testing::GdalRow &row : before) {
        const long long population = row.fields.value("Population").toLongLong();
        // Follows the script's conditions, which leave exactly 1000 alone: 999 is deleted, 1000
        // stays as it is, and 1001 becomes 1002 with the status x. The update touches only rows
        // above 1000, so it cannot push a row into or out of the deletion.
        if (population < 1000)
            continue; // deleted
        const bool updated = population > 1000;
        expected.append(QStringLiteral("%1 %2 %3")
                            .arg(row.fields.value("Nom_Commune"))
                            .arg(updated ? population + 1 : population)
                            .arg(updated ? QStringLiteral("x") : row.fields.value("Statut")));
    }
    // Inserted with 7 and then set to 8 through its id. It has no status, hence the space at the
    // end.
    expected.append(QStringLiteral("NOUVELLE 8 "));
    // This and the next check make sure the sample exercises both cases: at least one old row
    // stays, and at least one is deleted.
    ASSERT_GT(expected.size(), 1);
    ASSERT_LT(expected.size(), int(before.size()) + 1);
    norvia::testing::GdalPeer peer(path);
    ASSERT_TRUE(peer.isOpen());
    QStringList got;
    // Uses the same pattern of name, population and status as the expected lines, so whole rows
    // can be compared as strings.
    for (const norvia::testing::GdalRow &row : peer.rows())
        got.append(QStringLiteral("%1 %2 %3").arg(row.fields.value("Nom_Commune"), row.fields.value("Population"),
                                                  row.fields.value("Statut")));
    // Compares the order as well, so the surviving rows must keep their places and the new one
    // must follow them.
    EXPECT_EQ(got, expected);
    closeProgram(window);
}

// The generator notes the length of the table every time it is asked for a record, which shows
// when the table pulls each one. The final comparison with GDAL then shows that the failed insert
// and the refused removal left nothing behind.
TEST_F(ScriptStart, AScriptInsertsTheRecordsOfAGeneratorAsTheTableTakesThemAndKeepsToWhatTheTableAllows)
{
    const QString path = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    QStringList expected;
    {
        // Read and closed before the program starts, so the list holds the rows as they were
        // before the script.
        norvia::testing::GdalPeer peer(path);
        ASSERT_TRUE(peer.isOpen());
        for (const norvia::testing::GdalRow &row : peer.rows())
            expected.append(
                QStringLiteral("%1 %2").arg(row.fields.value("Nom_Commune"), row.fields.value("Population")));
    }
    // Taken before the new rows are added to the list, as it is the length the generator should
    // see first.
    const int stored = expected.size();
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("вставка.json"));
    const QString script = writeScript(QString::fromUtf8(PullingScript).arg(pythonText(path), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // The operations as a number before the script narrows them, and below it the number after
    // only Read and Insert are left. 15 and 9 differ by 6, the part that was taken away.
    EXPECT_EQ(result.value(QStringLiteral("allowed")).toInt(), 15);
    EXPECT_EQ(result.value(QStringLiteral("after")).toInt(), 9);
    // Each record was read once the one before it was in the table.
    EXPECT_EQ(result.value(QStringLiteral("pulled")).toArray(), (QJsonArray{stored, stored + 1, stored + 2}));
    // The exception raised inside the generator must come out of insert as the same ValueError
    // with its text, not as an error of the table's own.
    EXPECT_EQ(result.value(QStringLiteral("failure")).toString(), QStringLiteral("the source ran dry"));
    // Only a part of the message is compared, and the whole of it is printed if that part is not
    // found.
    EXPECT_TRUE(result.value(QStringLiteral("refused")).toString().contains(QStringLiteral("deleting is not allowed")))
        << result.value(QStringLiteral("refused")).toString().toStdString();

    // Both markers take the same number, as the script uses n for the name and the population: the
    // last row reads "PULLED 2 2".
    for (int n = 0; n < 3; ++n)
        expected.append(QStringLiteral("PULLED %1 %1").arg(n));
    norvia::testing::GdalPeer peer(path);
    ASSERT_TRUE(peer.isOpen());
    QStringList got;
    for (const norvia::testing::GdalRow &row : peer.rows())
        got.append(QStringLiteral("%1 %2").arg(row.fields.value("Nom_Commune"), row.fields.value("Population")));
    // No row named NEVER may appear, although the failing generator did hand over that record
    // before it raised, and the feature whose removal was refused must still be there.
    EXPECT_EQ(got, expected);
    closeProgram(window);
}

// Takes x, y, width and height as the scripts write them. An entry that is not there reads as 0,
// so an empty array gives an empty rectangle.
QRect rectOf(const QJsonArray &parts)
{
    return QRect(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt());
}

// Pixels much darker than the window's light background: text, lines, symbols.
int darkPixels(const QImage &screen, const QRect &area)
{
    int dark = 0;
    // QImage has no pixels outside its own bounds, so the area is cut to the picture first. An
    // area that lies wholly outside leaves nothing to loop over and the count stays 0.
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 110;
    // Counts pixels whose weighted grey is below 110 of 255.
    return dark;
}

// The script reports the windows and the position of one point in screen coordinates, so the test
// can look at exactly those places in a picture of the display.
TEST_F(ScriptStart, AScriptMakesAMapWindowOfALayerAndItsLegendWindowAsTheScreenShows)
{
    const QString geoms = norvia::testing::sampleTabCopy(QStringLiteral("all_geoms"));
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("легенда.json"));
    const QString script =
        writeScript(QString::fromUtf8(MapAndLegendScript).arg(pythonText(geoms), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // The legend of the map's layers, then the one the script added.
    EXPECT_EQ(result.value(QStringLiteral("legends")).toArray(),
              (QJsonArray{QString(), QStringLiteral("Легенда all_geoms")}));
    // One list of rows for each legend. Both describe the same single layer, so both hold just its
    // name.
    EXPECT_EQ(result.value(QStringLiteral("rows")).toArray(),
              (QJsonArray{QJsonArray{QStringLiteral("all_geoms")}, QJsonArray{QStringLiteral("all_geoms")}}));

    const QRect map = rectOf(result.value(QStringLiteral("map")).toArray());
    const QRect legend = rectOf(result.value(QStringLiteral("legend")).toArray());
    // If the windows overlapped, dark pixels of one could be counted for the other and the check
    // below would prove nothing.
    ASSERT_FALSE(map.intersects(legend));
    const QJsonArray point = result.value(QStringLiteral("point")).toArray();
    // Seven pixels on a side with the point in the middle, three to either side of it.
    const QRect around(point.at(0).toInt() - 3, point.at(1).toInt() - 3, 7, 7);
    // The whole square has to lie in the map, or a dark pixel found there could belong to
    // something beside it.
    ASSERT_TRUE(map.contains(around));
    // The map draws the point's symbol; the legend window lists its three
    // lines of text (the layer's row, the caption and its row).
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            // Both counts are taken from one grab. The legend's area is drawn in by two pixels on
            // each side, so a frame along its border does not count as text.
            const QImage screen = m_x.grabScreen();
            return darkPixels(screen, around) > 0 && darkPixels(screen, legend.adjusted(2, 2, -2, -2)) > 30;
        },
        20000))
        << "map " << darkPixels(m_x.grabScreen(), around) << ", legend "
        << darkPixels(m_x.grabScreen(), legend.adjusted(2, 2, -2, -2));
    closeProgram(window);
}

// The script fails at its only line. The main window must still come up, the error must appear in
// a message and on standard error, and after that the program must still close with exit code 0.
TEST_F(ScriptStart, AFailingScriptIsReportedWithItsError)
{
    // The text of the error is Cyrillic, so the check on the log also shows that it gets from
    // Python to standard error in UTF-8.
    const QString script = writeScript(QStringLiteral("raise ValueError('нет такой таблицы')\n"));
    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    // The title marks the message window, whose id is also needed to send it a key.
    const unsigned long message = m_x.waitForWindow(QStringLiteral("^Скрипт Python$"), 60000);
    ASSERT_NE(message, 0u) << log();
    // Looked for only once the message is up.
    EXPECT_NE(fileText(m_log).indexOf(QStringLiteral("ValueError: нет такой таблицы")), -1) << log();
    // Return accepts the message. It is sent to that window by its id, so that the main window can
    // be closed afterwards.
    m_x.xdotool({QStringLiteral("key"), QStringLiteral("--window"), QString::number(message), QStringLiteral("Return")});
    closeProgram(window);
}

// Walks a table as a Python iterator of mappings into a file, and writes and
// reads back a decimal column of a new table.
const char *const IteratingScript = R"(
import decimal, json, os
import vantro
from vantro import qel_core_core, qel_core_dp, qel_gui

io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(qel_gui.ShadowGui().catalog())
table = io.openfile(%1)
rows = []
for feature in table.items():
    rows.append({feature.keys()[i]: feature[i] for i in range(len(feature)) if isinstance(feature[i], (int, str))})
errors = []
for step in (lambda: feature[-1], lambda: feature[1.5], lambda: feature.__delitem__("Population")):
    try:
        step()
    except Exception as e:
        errors.append("%s: %s" % (type(e).__name__, e))
amounts = io.create({"src": %2, "provider": "TabDataProvider",
                     "schema": {"properties": [["Amount", "QDecNumber:20.6"]]}})
amounts.insert([qel_core_dp.Feature({"Amount": decimal.Decimal("1234567890123.456789")})])
amounts.save()
result = {"count": len(table), "rows": rows, "errors": errors, "hasPopulation": "Population" in feature,
          "amounts": [str(f["Amount"]) for f in amounts.items()]}
with open(%3 + ".part", "w") as out:
    json.dump(result, out, ensure_ascii=False)
os.replace(%3 + ".part", %3)
)";

// Covers two things in one run: features behave like Python mappings with some operations refused,
// and a decimal goes through a new table without losing digits.
TEST_F(ScriptStart, AScriptIteratesATableAsMappingsAndKeepsDecimalsExact)
{
    const QString polygons = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    // Nothing exists at this path yet. The script creates the table there with a single decimal
    // column.
    const QString amounts = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("суммы.tab"));
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("строки.json"));
    const QString script = writeScript(
        QString::fromUtf8(IteratingScript).arg(pythonText(polygons), pythonText(amounts), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();

    norvia::testing::GdalPeer peer(polygons);
    ASSERT_TRUE(peer.isOpen());
    const std::vector<norvia::testing::GdalRow> rows = peer.rows();
    EXPECT_EQ(result.value(QStringLiteral("count")).toInt(), int(rows.size()));
    const QJsonArray got = result.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(got.size(), int(rows.size()));
    for (int i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject row = got[i].toObject();
        // The script copied only the values that are whole numbers or text, by key, so the
        // geometry and the style are not in these rows.
        EXPECT_EQ(row.value(QStringLiteral("Nom_Commune")).toString(), rows[i].fields.value("Nom_Commune"));
        EXPECT_EQ(QString::number(row.value(QStringLiteral("Population")).toInt()), rows[i].fields.value("Population"));
    }
    // One error for each of the script's three steps, in order: the index -1, which does not count
    // from the end as in a Python list, a key that is a float, and the deletion of an attribute.
    EXPECT_EQ(result.value(QStringLiteral("errors")).toArray(),
              (QJsonArray{QStringLiteral("IndexError: index out of bounds"),
                          QStringLiteral("TypeError: Key must be integers or strings, not float"),
                          QStringLiteral("TypeError: Attributes of a feature cannot be deleted")}));
    // Tests Python's "in" on the last feature of the loop, which looks among its keys.
    EXPECT_TRUE(result.value(QStringLiteral("hasPopulation")).toBool());
    // Compared as text because the value has 19 significant digits, more than a double can hold. A
    // detour through floating point would change the last of them.
    EXPECT_EQ(result.value(QStringLiteral("amounts")).toArray(), QJsonArray{QStringLiteral("1234567890123.456789")});
    norvia::testing::GdalPeer written(amounts);
    ASSERT_TRUE(written.isOpen());
    const std::vector<norvia::testing::GdalRow> saved = written.rows();
    ASSERT_EQ(saved.size(), 1u);
    // Here both sides are rounded to the nearest double, so this confirms the value in the file
    // only to that precision. The text above is the exact check.
    EXPECT_EQ(saved[0].fields.value("Amount").toDouble(), 1234567890123.456789);
    closeProgram(window);
}

// Prints a report of the map window's map, its legend and the table's rows to PDF.
const char *const ReportScript = R"(
import json, os
from PySide2.QtGui import QPageSize, QPainter
from PySide2.QtPrintSupport import QPrinter
import vantro
from vantro import qel_app, qel_core_core, qel_gui, qel_render

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
table = io.openfile(%1)
layer = qel_render.ShadowVectorLayer(table)
view = gui.createMapView(qel_render.ShadowMap([layer]))
window.add(view).setGeometry(0, 0, 480, 400)
printer = QPrinter(QPrinter.HighResolution)
printer.setOutputFormat(QPrinter.PdfFormat)
printer.setOutputFileName(%2)
printer.setPageSize(QPageSize(QPageSize.A4))
report = qel_render.ShadowReport(printer)
items = qel_render.ShadowReport.get_items(report)
frame = qel_render.ShadowMapReportItem((10, 10, 120, 100), view.map())
items.add(frame)
legend = qel_render.ShadowLegend(view.map().layers()[0])
items.add(qel_render.ShadowLegendReportItem((140, 10, 60, 40), legend))
rows = qel_render.ShadowTableReportItem((10, 120, 190, 60), table)
rows.set_selectedColumns(["Nom_Commune", "Population"])
items.add(rows)
report.set_vertical_pages(2)
printer.setFullPage(True)
painter = QPainter(printer)
report.draw(qel_render.ShadowContext(painter))
result = {"caption": legend.get_caption(), "count": items.count(), "mapValid": view.map().isValid()}
with open(%3 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out, ensure_ascii=False)
os.replace(%3 + ".part", %3)
)";

// Returns only what the tool prints on its standard output. A tool that cannot be started gives an
// empty string, so the callers' searches in the text fail.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(60000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The script puts a map, a legend and a table item on one report and prints it. The test reads the
// PDF with separate tools, so the page count, the page size and the text do not rest on the
// program's own word.
TEST_F(ScriptStart, AScriptPrintsAReportOfTheMapWindowToPdfAsPopplerReadsIt)
{
    const QString polygons = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString pdf = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("отчёт.pdf"));
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("отчёт.json"));
    const QString script = writeScript(
        QString::fromUtf8(ReportScript).arg(pythonText(polygons), pythonText(pdf), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // The script gives the legend no caption, so this is the default one made from the layer's
    // name.
    EXPECT_EQ(result.value(QStringLiteral("caption")).toString(), QStringLiteral("Легенда polygon_without_index"));
    // The map, the legend and the table item the script added.
    EXPECT_EQ(result.value(QStringLiteral("count")).toInt(), 3);
    // The window's map stays the window's.
    EXPECT_TRUE(result.value(QStringLiteral("mapValid")).toBool());

    // pdfinfo pads its columns with spaces, which the patterns allow for. The two pages come from
    // set_vertical_pages(2), although the items lie on the first one.
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // The size is in points: 210 mm / 25.4 * 72 is about 595.3, so the width may carry decimals.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842")))) << info.toStdString();
    const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Легенда polygon_without_index"))) << text.toStdString();
    norvia::testing::GdalPeer peer(polygons);
    ASSERT_TRUE(peer.isOpen());
    const std::vector<norvia::testing::GdalRow> rows = peer.rows();
    // Without this an empty reading would skip the loop and the table would pass unchecked.
    ASSERT_FALSE(rows.empty());
    // The script selected just these two columns for the table item, so both values of every row
    // have to be found in the text of the PDF.
    for (const norvia::testing::GdalRow &row : rows) {
        EXPECT_TRUE(text.contains(row.fields.value("Nom_Commune"))) << row.fields.value("Nom_Commune").toStdString();
        EXPECT_TRUE(text.contains(row.fields.value("Population"))) << row.fields.value("Population").toStdString();
    }
    closeProgram(window);
}

namespace {

// Ranges of Population on the window's layer of the table opened before
// the script, styled by hand, then where each of GDAL's interior points
// (given as [population, x, y]) lies on the screen.
const char *const RangesScript = R"py(
import json, os
from PySide2 import QtCore
from vantro import qel_core_geometry, qel_gui, qel_render

(view,) = qel_gui.ShadowWidgetManager(qel_gui.ShadowGui()).views()
layer = view.map().layers()[0]
ranges = qel_render.ShadowThematicRange("Population")
ranges.set_ranges(3)
for i, rgb in enumerate((0xFF0000, 0x00FF00, 0x0000FF)):
    ranges.set_style(i, qel_core_geometry.ShadowStyle.from_torvel("Pen (1,2,0) Brush (2,%d)" % rgb))
layer.get_thematics().add(ranges)
view.showAll()
view.waitForRender()
QtCore.QCoreApplication.processEvents()
points = []
for population, x, y in %1:
    at = view.widget().mapToGlobal(view.sceneToDeviceTransform().map(QtCore.QPointF(x, y)).toPoint())
    points.append([population, at.x(), at.y()])
result = {"bounds": [ranges.get_interval_values(i) for i in range(ranges.get_ranges())], "points": points}
with open(%2 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out)
os.replace(%2 + ".part", %2)
)py";

// [population, x, y] of each feature's interior point as GDAL's SQLite dialect gives them.
QJsonArray gdalInteriorPoints(const QString &path)
{
    // Stays empty if the file cannot be opened or GDAL cannot run the statement, which the test's
    // check on the number of points catches.
    QJsonArray points;
    const norvia::handles::GdalDataset dataset(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // A point on the surface lies inside its polygon, while a centroid can fall outside a bent one
    // or into a hole, where the map shows another colour.
    const char *sql = "SELECT Population, ST_X(ST_PointOnSurface(GEOMETRY)), ST_Y(ST_PointOnSurface(GEOMETRY)) "
                      "FROM polygon_without_index";
    // A dataset that did not open counts as no layer. Otherwise the layer is released below while
    // the dataset is still open.
    if (OGRLayerH layer = dataset ? GDALDatasetExecuteSQL(dataset.get(), sql, nullptr, "SQLite") : nullptr) {
        while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
            points.append(QJsonArray{OGR_F_GetFieldAsDouble(feature.get(), 0), OGR_F_GetFieldAsDouble(feature.get(), 1),
                                     OGR_F_GetFieldAsDouble(feature.get(), 2)});
        GDALDatasetReleaseResultSet(dataset.get(), layer);
    }
    return points;
}

// Allows a difference of up to 7 in each channel and ignores alpha: 200 against 207 is near, 200
// against 208 is not.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8;
}

} // namespace

// GDAL supplies a point inside each polygon, the script turns these into screen positions and
// reports the bounds of the ranges, and the test works out from the bounds which colour each
// position must show.
TEST_F(ScriptStart, AScriptAddsARangesThematicToAnOpenedTablesLayerAndTheMapShowsItsColours)
{
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QJsonArray interior = gdalInteriorPoints(table);
    // The sample has four polygons. Any other number means the statement did not run as intended.
    ASSERT_EQ(interior.size(), 4);
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("диапазоны.json"));
    // A JSON array of numbers is also a Python list, so it is pasted into the script's loop as
    // code, without the quotes pythonText would add.
    const QString points = QString::fromUtf8(QJsonDocument(interior).toJson(QJsonDocument::Compact));
    const QString script = writeScript(QString::fromUtf8(RangesScript).arg(points, pythonText(output)));

    // The table stands before the script, which unpacks exactly one view at its start and so needs
    // the table's map window to be open already.
    m_program.start(QStringLiteral(NORVIA_PROGRAM), {table, script});
    const unsigned long window = m_x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    const QJsonArray bounds = result.value(QStringLiteral("bounds")).toArray();
    ASSERT_EQ(bounds.size(), 3) << log();
    // Start values beyond any population, so the first point replaces both.
    double lowest = 1e300;
    double highest = -1e300;
    for (const QJsonValue &point : interior) {
        lowest = qMin(lowest, point.toArray().at(0).toDouble());
        highest = qMax(highest, point.toArray().at(0).toDouble());
    }
    // The ranges have to span the data exactly: the first begins at the smallest population and
    // the last ends at the largest.
    EXPECT_DOUBLE_EQ(bounds.first().toArray().at(0).toDouble(), lowest);
    EXPECT_DOUBLE_EQ(bounds.last().toArray().at(1).toDouble(), highest);

    // In the order in which the script gave its colours to the ranges, so the index of a range
    // picks its colour.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    // A range includes its lower bound and leaves out its upper one, except the last, which
    // includes both. With bounds 0 to 10, 10 to 20 and 20 to 30, the value 10 falls into range 1,
    // 30 into range 2, and 31 gives -1.
    const auto rangeOf = [&](double population) {
        for (int i = 0; i < bounds.size(); ++i) {
            const double high = bounds.at(i).toArray().at(1).toDouble();
            if (population < high || (i == bounds.size() - 1 && population <= high))
                return i;
        }
        return -1;
    };
    // Compares all the points against a single grab of the screen and is called again until the
    // map is painted or the time is up.
    const auto shown = [&] {
        const QImage screen = m_x.grabScreen();
        for (const QJsonValue &value : result.value(QStringLiteral("points")).toArray()) {
            const QJsonArray point = value.toArray();
            const int range = rangeOf(point.at(0).toDouble());
            // A population outside the ranges fails here before it could be used as an index into
            // the colours.
            if (range < 0 || !near(screen.pixelColor(point.at(1).toInt(), point.at(2).toInt()), colours[range]))
                return false;
        }
        return true;
    };
    // On failure the script's own output is printed, with the bounds and the screen positions
    // needed to see which point was off.
    EXPECT_TRUE(XvfbSession::waitUntil(shown, 20000)) << fileText(output).toStdString();
    closeProgram(window);
}

// Opens a table into a new map window, then labels the window's layer by
// its commune names in magenta through the layer's settings and writes
// where the map shows and what the window's layer reads back.
const char *const LayerLabelsScript = R"(
import json, os
from PySide2 import QtCore, QtGui
import vantro
from vantro import qel_app, qel_core_core, qel_gui, qel_render

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
view = window.addLayerNewMap(qel_render.ShadowVectorLayer(vantro.core(), io.openfile(%1)))
view.showAll()
view.waitForRender()
(layer,) = view.map().layers()
layer.set_label("Nom_Commune")
layer.set_label_color(QtGui.QColor(255, 0, 255))
font = layer.get_label_font()
font.setPointSize(14)
font.setBold(True)
layer.set_label_font(font)
layer.set_label_visible(True)
view.waitForRender()
QtCore.QCoreApplication.processEvents()
corner = view.widget().mapToGlobal(QtCore.QPoint(0, 0))
(again,) = view.map().layers()
result = {
    "map": [corner.x(), corner.y(), view.widget().width(), view.widget().height()],
    "layer": [type(again).__name__, again.get_label(), again.get_label_visible(), again.get_label_color().name()],
}
with open(%2 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out)
os.replace(%2 + ".part", %2)
)";

// Counts strong red and blue with little green. The limits leave room around (255, 0, 255),
// because the edges of letters are blended with what lies behind them.
int magentaPixels(const QImage &screen, const QRect &area)
{
    int found = 0;
    // Cut to the picture, so that a window reaching past the edge of the screen is counted only
    // where there are pixels.
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            found += qRed(pixel) > 200 && qBlue(pixel) > 200 && qGreen(pixel) < 80;
        }
    return found;
}

// The script changes the label settings through one layer object and reads them back through
// another that it fetches from the map again. The test then looks for the colour of the labels on
// the screen.
TEST_F(ScriptStart, AScriptLabelsTheLayerOfAMapWindowAsTheScreenShows)
{
    const QString polygons = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString output = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("подписи.json"));
    const QString script =
        writeScript(QString::fromUtf8(LayerLabelsScript).arg(pythonText(polygons), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    // Read from the newly fetched layer, so the settings must be held by the map's layer and not
    // just by the Python object they were set on.
    EXPECT_EQ(result.value(QStringLiteral("layer")).toArray(),
              (QJsonArray{QStringLiteral("ShadowVectorLayer"), QStringLiteral("Nom_Commune"), true,
                          QStringLiteral("#ff00ff")}));
    const QRect map = rectOf(result.value(QStringLiteral("map")).toArray());
    // An empty rectangle would leave no pixels to count, and the wait below would run out without
    // saying why.
    ASSERT_FALSE(map.isEmpty());
    // The names show in the window in the colour the script gave them.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return magentaPixels(m_x.grabScreen(), map) > 60; }, 20000))
        << "magenta pixels " << magentaPixels(m_x.grabScreen(), map);
    closeProgram(window);
}

namespace {

// Ranges of Population in three colours on a map window of the table, the
// thematic's legend drawn to a PNG, shown in a legend window of the map and
// printed in two columns to a PDF; writes the legend's rows and where the
// legend window lies on the screen.
const char *const ThematicLegendScript = R"py(
import json, os
from PySide2 import QtCore, QtGui
from PySide2.QtPrintSupport import QPrinter
import vantro
from vantro import qel_app, qel_core_core, qel_core_geometry, qel_gui, qel_render

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
layer = qel_render.ShadowVectorLayer(io.openfile(%1))
view = gui.createMapView(qel_render.ShadowMap([layer]))
window.add(view).setGeometry(0, 0, 420, 360)
shown = view.map().layers()[0]
ranges = qel_render.ShadowThematicRange("Population")
ranges.set_ranges(3)
for i, rgb in enumerate((0xFF0000, 0x00FF00, 0x0000FF)):
    ranges.set_style(i, qel_core_geometry.ShadowStyle.from_torvel("Pen (1,2,%d) Brush (2,%d)" % (rgb, rgb)))
shown.get_thematics().add(ranges)
legend = qel_render.ShadowLegend(ranges)
legend.set_position((10, 10))
image = QtGui.QImage(400, 300, QtGui.QImage.Format_RGB32)
image.fill(QtGui.QColor(255, 255, 255))
legend.draw(qel_render.ShadowContext(QtGui.QPainter(image)))
image.save(%2)
legends = gui.createLegendView(view)
window.add(legends).setGeometry(430, 0, 320, 300)
legends.append(qel_render.ShadowLegend(ranges))
legends.arrange()
printer = QPrinter(QPrinter.HighResolution)
printer.setOutputFormat(QPrinter.PdfFormat)
printer.setOutputFileName(%3)
printer.setPageSize(QtGui.QPageSize(QtGui.QPageSize.A5))
report = qel_render.ShadowReport(printer)
legend.setNumberColumns(2)
legend.set_caption("Population ranges")
qel_render.ShadowReport.get_items(report).add(qel_render.ShadowLegendReportItem((10, 10, 120, 50), legend))
report.draw(qel_render.ShadowContext(QtGui.QPainter(printer)))
QtCore.QCoreApplication.processEvents()
corner = legends.widget().mapToGlobal(QtCore.QPoint(0, 0))
result = {"rows": legend.rows(), "legend": [corner.x(), corner.y(), legends.widget().width(),
                                              legends.widget().height()]}
with open(%4 + ".part", "w", encoding="utf-8") as out:
    json.dump(result, out, ensure_ascii=False)
os.replace(%4 + ".part", %4)
)py";

// The top row of the first pixel of each colour in the area, -1 for a colour not there.
QList<int> colourTops(const QImage &image, const QList<QRgb> &colours, const QRect &area)
{
    // Gets one entry for each colour in the order given, so the result can be indexed like the
    // list of colours.
    QList<int> tops;
    for (const QRgb colour : colours) {
        // -1 stands for not found and also drives both loops, which stop as soon as a row has been
        // stored. The rows are searched from the top, so the first hit is the highest one.
        int top = -1;
        for (int y = area.top(); y <= area.bottom() && top < 0; ++y)
            for (int x = area.left(); x <= area.right() && top < 0; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    top = y;
        // The match is exact except for alpha, so the colour must appear unblended somewhere, as
        // it does within a filled sample.
        tops.append(top);
    }
    return tops;
}

// True if every colour was found and each starts on a lower row than the one before: 12, 30, 48
// passes, while 12, 12, 48 and anything with -1 do not.
bool goDown(const QList<int> &tops)
{
    for (int i = 0; i < tops.size(); ++i)
        if (tops[i] < 0 || (i > 0 && tops[i] <= tops[i - 1]))
            return false;
    return true;
}

} // namespace

// One thematic is drawn in three ways, and the test checks the order of its three samples in each:
// by the height of the colours in the picture and the window, and by the place of the texts in the
// PDF.
TEST_F(ScriptStart, AScriptDrawsAThematicLegendToAPictureAWindowAndAPdf)
{
    const QString polygons = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QDir scratch(norvia::testing::newScratchDir());
    const QString png = scratch.filePath(QStringLiteral("легенда.png"));
    const QString pdf = scratch.filePath(QStringLiteral("легенда.pdf"));
    const QString output = scratch.filePath(QStringLiteral("легенда.json"));
    const QString script = writeScript(QString::fromUtf8(ThematicLegendScript)
                                           .arg(pythonText(polygons), pythonText(png), pythonText(pdf),
                                                pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    const QJsonObject result = QJsonDocument::fromJson(fileText(output).toUtf8()).object();
    const QJsonArray rows = result.value(QStringLiteral("rows")).toArray();
    // One row for each of the three ranges. Fatal, because the rows are used by index further
    // down.
    ASSERT_EQ(rows.size(), 3) << log();

    // The picture: a sample of each range, one below the other, below the caption.
    const QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // The script drew the legend on a white image with its position set to (10, 10).
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    const QList<int> drawn = colourTops(picture, colours, picture.rect());
    // The message can read three entries in any case, since colourTops returns one per colour even
    // if it is not found.
    EXPECT_TRUE(goDown(drawn)) << drawn[0] << " " << drawn[1] << " " << drawn[2];
    // The legend starts at row 10, so rows 0 to 9 across the full width must hold none of the
    // colours.
    EXPECT_EQ(colourTops(picture, colours, QRect(0, 0, 400, 10)), (QList<int>{-1, -1, -1}));

    // The legend window draws the same samples in the same order.
    const QRect legend = rectOf(result.value(QStringLiteral("legend")).toArray());
    // Takes a new grab each time, as the legend window may be painted only after the script has
    // written its file.
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return goDown(colourTops(m_x.grabScreen(), colours, legend)); }, 20000))
        << "legend window at " << legend.x() << "," << legend.y();

    // The print: the caption, and the third range beside the first in two columns.
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Population ranges"))) << text.toStdString();
    // The texts of the ranges come from the legend's own rows, so the test does not have to know
    // how the bounds are written.
    const QString first = rows.at(0).toString();
    const QString third = rows.at(2).toString();
    // Two columns filled from the top put the first two ranges on the left and the third beside
    // the first. With -layout pdftotext keeps texts of the same height on one line.
    bool beside = false;
    // If the third text is not on the line its index is -1, which is never greater than the index
    // of the first, so that line does not count.
    for (const QString &line : text.split(QLatin1Char('\n')))
        beside = beside || (line.contains(first) && line.indexOf(third) > line.indexOf(first));
    EXPECT_TRUE(beside) << text.toStdString();
    // The second range may stand on any line. Here it only has to be printed.
    EXPECT_TRUE(text.contains(rows.at(1).toString())) << text.toStdString();
    closeProgram(window);
}

namespace {

// A report with one raster item of a GeoTIFF the test wrote, printed to PDF.
const char *const RasterReportScript = R"py(
import json, os
from PySide2.QtGui import QPageSize, QPainter
from PySide2.QtPrintSupport import QPrinter
import vantro
from vantro import qel_render

printer = QPrinter(QPrinter.HighResolution)
printer.setOutputFormat(QPrinter.PdfFormat)
printer.setOutputFileName(%2)
printer.setPageSize(QPageSize(QPageSize.A4))
printer.setFullPage(True)
report = qel_render.ShadowReport(printer)
items = qel_render.ShadowReport.get_items(report)
items.add(qel_render.ShadowRasterReportItem((50, 50, 60, 60), %1, vantro.core()))
painter = QPainter(printer)
report.draw(qel_render.ShadowContext(painter))
with open(%3 + ".part", "w", encoding="utf-8") as out:
    json.dump({"count": items.count()}, out)
os.replace(%3 + ".part", %3)
)py";

// An 8 × 8 GeoTIFF in EPSG:3857 of one colour, written by GDAL.
void writeGeoTiff(const QString &path, const QColor &colour)
{
    // Three bands of bytes for red, green and blue. The handle closes the dataset when the
    // function returns, which writes the file out before the script is started.
    const norvia::handles::GdalDataset dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 8,
                                                          8, 3, GDT_Byte, nullptr));
    ASSERT_TRUE(dataset);
    // The upper left corner, then steps of 10 units east and, with the minus sign, south. Eight
    // pixels cover 80 units, so the picture spans 3000000 to 3000080 and 7000000 to 7000080.
    double transform[6] = {3000000, 10, 0, 7000080, 0, -10};
    GDALSetGeoTransform(dataset.get(), transform);
    OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(system, 3857);
    // The dataset keeps a copy of the system, so the one made here is destroyed right after.
    GDALSetSpatialRef(dataset.get(), system);
    OSRDestroySpatialReference(system);
    const int values[3] = {colour.red(), colour.green(), colour.blue()};
    // GDAL counts bands from 1, hence the added 1.
    for (int band = 0; band < 3; ++band) {
        // The 64 bytes are the 8 by 8 pixels of one band, all with the same value.
        std::vector<unsigned char> pixels(64, static_cast<unsigned char>(values[band]));
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset.get(), band + 1), GF_Write, 0, 0, 8, 8, pixels.data(), 8, 8,
                               GDT_Byte, 0, 0),
                  CE_None);
    }
}

} // namespace

// Prints a raster of one known colour at a known place on the page, turns the page back into a
// picture and checks points inside and outside that place.
TEST_F(ScriptStart, AScriptPrintsAGeoTiffIntoAReportsRasterItemWherePdftoppmShowsItsPixels)
{
    const QDir scratch(norvia::testing::newScratchDir());
    const QString raster = scratch.filePath(QStringLiteral("снимок.tif"));
    // Must come before the start of the program, whose script opens the file by this path.
    writeGeoTiff(raster, QColor(0, 0, 200));
    const QString pdf = scratch.filePath(QStringLiteral("снимок.pdf"));
    const QString output = scratch.filePath(QStringLiteral("снимок.json"));
    const QString script = writeScript(
        QString::fromUtf8(RasterReportScript).arg(pythonText(raster), pythonText(pdf), pythonText(output)));

    const unsigned long window = start(script);
    ASSERT_NE(window, 0u) << log();
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(output); }, 60000)) << log();
    EXPECT_EQ(QJsonDocument::fromJson(fileText(output).toUtf8()).object().value(QStringLiteral("count")).toInt(), 1);

    // Without an extension, because pdftoppm adds .png itself, and with -singlefile it adds no
    // page number.
    const QString png = scratch.filePath(QStringLiteral("page"));
    // execute waits for the tool to finish, so the picture is complete when it is loaded. At 50
    // dots per inch an A4 page is about 413 pixels wide.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull()) << log();
    // An A4 page is 210 mm wide, so this comes to just under 2 pixels per millimetre. The points
    // below can then be given in millimetres from the upper left corner, which is the origin
    // because the script prints on the full page.
    const double perMm = page.width() / 210.0;
    const auto at = [&](double x, double y) { return page.pixelColor(int(x * perMm), int(y * perMm)); };
    // The item starts at (50, 50) and is 60 wide and high, so it reaches to 110 both ways. This is
    // its middle, and the next point lies 5 mm inside its lower left corner.
    EXPECT_TRUE(near(at(80, 80), QColor(0, 0, 200))) << at(80, 80).name().toStdString();
    EXPECT_TRUE(near(at(55, 105), QColor(0, 0, 200))) << at(55, 105).name().toStdString();
    // 10 mm to the left of the item, and the last point 10 mm below it. White at both shows that
    // the raster does not spill over its frame.
    EXPECT_TRUE(near(at(40, 80), Qt::white)) << at(40, 80).name().toStdString();
    EXPECT_TRUE(near(at(80, 120), Qt::white)) << at(80, 120).name().toStdString();
    closeProgram(window);
}
