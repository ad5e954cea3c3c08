// The built program started with a Python script on its command line, on a
// display of its own: the script shows a TAB table in a map window, sets the
// map's distance and area units and draws the whole map into a PNG, which
// is checked against gdal_rasterize of the same file at that extent. The
// user then opens the map's properties from the layer control: the dialog
// shows the script's units and, accepted, keeps them.

#include "ScriptProgramTest.h"

#include <norvia/handles/Handles.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <gdal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <algorithm>

#include <vector>

using norvia::testing::XvfbSession;

namespace {

using norvia::testing::script::pythonText;
// The script's image, gdal_rasterize's -ts and the comparison loops take the picture size from
// these two constants. The test compares the pictures pixel by pixel by index, so the sizes have
// to stay the same everywhere.
constexpr int Width = 640;
constexpr int Height = 480;

// %1 the table, %2 the picture, %3 what the script saw, %4 what the
// dialog showed, %5 the map's units once the dialog closed.
const char *const MapScript = R"py(
import json, os
from PySide2 import QtCore, QtGui, QtWidgets
import vantro
from vantro import qel_app, qel_core_core, qel_core_geometry, qel_cs, qel_gui, qel_render

def write(path, data):
    with open(path + ".part", "w", encoding="utf-8") as out:
        json.dump(data, out)
    os.replace(path + ".part", path)

gui = qel_gui.ShadowGui()
window = qel_app.ShadowMainWindow()
io = qel_core_core.ShadowIO(vantro.core())
io.setDefaultCatalog(gui.catalog())
table = io.openfile(%1)
view = gui.createMapView(qel_render.ShadowMap([qel_render.ShadowVectorLayer(table)]))
window.add(view).setGeometry(0, 0, 520, 420)
shown = view.map()
shown.set_distance_unit(qel_cs.ShadowLinearUnit.mile())
shown.set_area_unit(qel_cs.ShadowAreaUnit.acre())
shown.layers()[0].set_override_style(qel_core_geometry.ShadowStyle.from_torvel("Pen (1,2,0) Brush (2,0,0)"))
image = QtGui.QImage(%6, %7, QtGui.QImage.Format_RGB32)
image.fill(QtCore.Qt.white)
painter = QtGui.QPainter(image)
shown.draw(qel_render.ShadowContext(painter))
image.save(%2)
x, y, w, h = shown.bestRect(shown.bestCS())

def units():
    return [shown.get_distance_unit().unitCode(), shown.get_area_unit().unitCode()]

# Empty space of the layer control's tree, below its rows: its menu is the map's.
tree = None
for widget in QtWidgets.QApplication.allWidgets():
    if isinstance(widget, QtWidgets.QTreeWidget) and widget.isVisible():
        owner = widget.parentWidget()
        while owner and owner.metaObject().className() != "norvia::gui::LayerControlWidget":
            owner = owner.parentWidget()
        if owner:
            tree = widget
point = None
if tree:
    viewport = tree.viewport()
    at = viewport.mapToGlobal(QtCore.QPoint(viewport.width() // 2, viewport.height() - 8))
    point = [at.x(), at.y()]
write(%3, {"bounds": [x, y, w, h], "units": units(), "painterActive": painter.isActive(), "tree": point})

seen = {}
def watch():
    dialog = QtWidgets.QApplication.activeModalWidget()
    if dialog and dialog.windowTitle() == "Свойства карты" and "dialog" not in seen:
        seen["dialog"] = True
        write(%4, {"boxes": [box.currentData() for box in dialog.findChildren(QtWidgets.QComboBox)]})
    elif not dialog and "dialog" in seen:
        timer.stop()
        write(%5, {"units": units()})
timer = QtCore.QTimer()
timer.timeout.connect(watch)
timer.start(100)
)py";

// Whether each pixel is burnt, row by row: gdal_rasterize of the file over
// the bounds (x0, y0, x1, y1) into the picture's size.
std::vector<bool> gdalBurnt(const QString &table, const QDir &scratch, const double bounds[4])
{
    // The raster goes into the test's scratch folder, and an empty vector stands for failure at
    // any step below. The caller's size check tells that apart from a picture with nothing burnt.
    const QString out = scratch.filePath(QStringLiteral("burnt.tif"));
    QProcess rasterize;
    // The -te values go in as xmin, ymin, xmax, ymax, the order of the bounds array. Seventeen
    // significant digits carry a double through text unchanged, so GDAL works on exactly the
    // extent the test computed.
    rasterize.start(QStringLiteral("gdal_rasterize"),
                    {QStringLiteral("-q"), QStringLiteral("-burn"), QStringLiteral("255"), QStringLiteral("-ot"),
                     QStringLiteral("Byte"), QStringLiteral("-ts"), QString::number(Width), QString::number(Height),
                     QStringLiteral("-te"), QString::number(bounds[0], 'g', 17), QString::number(bounds[1], 'g', 17),
                     QString::number(bounds[2], 'g', 17), QString::number(bounds[3], 'g', 17), table, out});
    // waitForFinished also returns false when the tool could not be started, so an uninstalled
    // gdal_rasterize ends here as well as one that fails.
    if (!rasterize.waitForFinished(120000) || rasterize.exitCode() != 0)
        return {};
    const norvia::handles::GdalDataset dataset(GDALOpen(out.toUtf8().constData(), GA_ReadOnly));
    if (!dataset)
        return {};
    std::vector<unsigned char> bytes(size_t(Width) * Height);
    // The buffer has the size of the window read, so GDAL does not resample, and the zero spacings
    // mean tightly packed bytes. Row 0 is the top of the picture, as in QImage.
    if (GDALRasterIO(GDALGetRasterBand(dataset.get(), 1), GF_Read, 0, 0, Width, Height, bytes.data(), Width, Height,
                     GDT_Byte, 0, 0)
        != CE_None)
        return {};
    std::vector<bool> burnt(bytes.size());
    // Burnt pixels hold 255 and the rest 0, so any nonzero byte counts as covered.
    for (size_t i = 0; i < bytes.size(); ++i)
        burnt[i] = bytes[i] != 0;
    return burnt;
}

// Adds nothing to the fixture and only gives the test a suite name of its own. The display, the
// process and the scratch folder are inherited.
class ScriptMapStart : public norvia::testing::script::ScriptProgramTest
{
};

} // namespace

// The script finishes its drawing first but leaves a 100 ms timer running, which later reports on
// the dialog the test opens. The steps therefore follow the files the script writes: picture and
// bounds, then the dialog's boxes, then the units after closing.
TEST_F(ScriptMapStart, AScriptSetsTheMapsUnitsAndDrawsTheWholeMapAsGdalRasterizeBurnsIt)
{
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QString picture = m_scratch.filePath(QStringLiteral("карта.png"));
    const QString drawn = m_scratch.filePath(QStringLiteral("карта.json"));
    const QString dialog = m_scratch.filePath(QStringLiteral("диалог.json"));
    const QString after = m_scratch.filePath(QStringLiteral("после.json"));
    const QString script = m_scratch.filePath(QStringLiteral("карта.py"));
    {
        // The block destroys the QFile, and so flushes and closes the script, before the program
        // is started on it.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The seven texts are filled in by one call, which replaces the markers in a single pass,
        // so a path that itself holds a percent sign and a digit is left alone.
        file.write(QString::fromUtf8(MapScript)
                       .arg(pythonText(table), pythonText(picture), pythonText(drawn), pythonText(dialog),
                            pythonText(after), QString::number(Width), QString::number(Height))
                       .toUtf8());
    }
    m_program.start(QStringLiteral(NORVIA_PROGRAM), {script});
    const unsigned long window = m_x.waitForWindow(QStringLiteral("^ГИС Норвия$"), 120000);
    ASSERT_NE(window, 0u) << log();

    // The script writes to a .part file and renames it, so once this name exists its JSON is
    // complete.
    const QJsonObject result = waitForJson(drawn);
    ASSERT_FALSE(result.isEmpty()) << log();
    EXPECT_EQ(result.value(QStringLiteral("units")).toArray(), (QJsonArray{0, 28})) << "miles and acres";
    // The script never ends its painter itself, so the drawing through the context must have done
    // so by the time the result is written.
    EXPECT_FALSE(result.value(QStringLiteral("painterActive")).toBool());

    // The whole map fills the picture, centred: the device's extent around the map's.
    const QJsonArray rect = result.value(QStringLiteral("bounds")).toArray();
    ASSERT_EQ(rect.size(), 4);
    const double w = rect[2].toDouble();
    const double h = rect[3].toDouble();
    ASSERT_GT(w, 0.0);
    ASSERT_GT(h, 0.0);
    // Map units per pixel, the larger ratio so that both sides fit. A map 1280 wide and 480 high
    // gives max(2, 1) = 2, an extent of 1280 by 960, with 240 units left blank above and below the
    // map.
    const double scale = std::max(w / Width, h / Height);
    const double cx = rect[0].toDouble() + w / 2;
    const double cy = rect[1].toDouble() + h / 2;
    const double bounds[4] = {cx - Width * scale / 2, cy - Height * scale / 2, cx + Width * scale / 2,
                              cy + Height * scale / 2};
    const std::vector<bool> burnt = gdalBurnt(table, m_scratch, bounds);
    // A failure in gdalBurnt gives an empty vector and stops here, before the loops index it.
    ASSERT_EQ(burnt.size(), size_t(Width) * Height);
    const QImage image(picture);
    // A picture that could not be loaded has a size of 0 by 0 and stops here too.
    ASSERT_EQ(image.size(), QSize(Width, Height));
    long both = 0;
    long either = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // The mask drops the alpha byte. The script filled the image with white, so any other
            // colour means the map painted there.
            const bool painted = (image.pixel(x, y) & 0xffffff) != 0xffffff;
            const bool expected = burnt[size_t(y) * Width + x];
            // The two sums count the intersection and the union of the painted and the burnt
            // pixels.
            both += painted && expected;
            either += painted || expected;
        }
    // At least 30721 of the 307200 pixels must be covered, which also keeps the division below
    // from having a zero divisor.
    ASSERT_GT(either, Width * Height / 10) << "the map covers a good part of the picture";
    // Allows for pixels along the edges that the two rasterizers decide differently. With 100000
    // pixels in the union, at most 2999 may differ.
    EXPECT_GT(double(both) / double(either), 0.97);

    // The map's properties, from the layer control's menu, show the units and keep them.
    const QJsonArray tree = result.value(QStringLiteral("tree")).toArray();
    // The script writes null when it finds no visible tree of the layer control, and null reads
    // here as an empty array.
    ASSERT_EQ(tree.size(), 2) << "the layer control is shown";
    // A right click on the empty space below the rows, at the screen position the script reported.
    m_x.xdotool({QStringLiteral("mousemove"), QString::number(tree[0].toInt()), QString::number(tree[1].toInt()),
                 QStringLiteral("click"), QStringLiteral("3")});
    // Gives the menu time to open, since the keys below go to whatever has the keyboard at that
    // moment.
    QThread::msleep(500);
    m_x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
    const unsigned long properties = m_x.waitForWindow(QStringLiteral("^Свойства карты$"), 30000);
    ASSERT_NE(properties, 0u) << log();
    // Written by the script's timer when it finds the modal dialog, and holds the current data of
    // its combo boxes.
    const QJsonObject boxes = waitForJson(dialog, 20000);
    EXPECT_EQ(boxes.value(QStringLiteral("boxes")).toArray(), (QJsonArray{0, 28})) << log();
    // The Return below is sent without a window of its own, so the dialog must have the focus
    // first. With --sync xdotool waits until it has.
    m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(properties)});
    m_x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The timer writes this file only after it has seen the dialog and then found it gone, so the
    // units are those left by accepting it.
    const QJsonObject kept = waitForJson(after, 20000);
    EXPECT_EQ(kept.value(QStringLiteral("units")).toArray(), (QJsonArray{0, 28})) << log();

    // Repeats the close request until the process ends, 45 tries of up to 2 seconds each, about 90
    // seconds in all.
    for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
        m_x.requestClose(window);
        m_program.waitForFinished(2000);
    }
    // The exit code below means something only once the process has ended.
    ASSERT_EQ(m_program.state(), QProcess::NotRunning) << log();
    EXPECT_EQ(m_program.exitCode(), 0) << log();
}
