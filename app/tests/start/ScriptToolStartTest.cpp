// The built program started with a Python script on its command line, on a
// display of its own: the script shows a TAB table in a map window and adds
// a map tool of its own behind an action with a key. The user presses the
// key and clicks on the map; the tool writes a point where the click fell
// into the table and saves it, which GDAL then reads.

#include "ScriptProgramTest.h"

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using norvia::testing::XvfbSession;

namespace {

using norvia::testing::script::pythonText;
// %1 the table, %2 what the script added, %3 where the tool wants the click,
// %4 what the click gave. The map point (3.5, 4.25) is the target.
const char *const ToolScript = R"py(
import json, os
from PySide2 import QtCore, QtGui, QtWidgets
import vantro
from vantro import qel_app, qel_core_core, qel_core_dp, qel_core_geometry, qel_gui, qel_render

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
view.setZoomAndCenter(12, (2.5, 3))
target = QtCore.QPointF(3.5, 4.25)

class ClickTool(qel_gui.ShadowMapTool):
    def onActivate_impl(self):
        shown = self.shadow_view()
        device = shown.sceneToDeviceTransform().map(target).toPoint()
        screen = shown.widget().mapToGlobal(device)
        write(%3, {"screen": [screen.x(), screen.y()], "pixel": shown.zoom() / shown.widget().width()})

    def mousePressEvent_impl(self, e):
        if e.button() != QtCore.Qt.LeftButton:
            return False
        p = self.shadow_view().deviceToSceneTransform().map(QtCore.QPointF(e.pos()))
        point = qel_core_geometry.ShadowGeometry.fromWkt("POINT (%r %r)" % (p.x(), p.y()), table.coordSystem())
        table.insert([qel_core_dp.Feature({"joint_field": 2, "foo": "from a tool", "+geometry": point})])
        table.save()
        write(%4, {"point": [p.x(), p.y()]})
        return True

class Factory(qel_gui.ShadowToolFactory):
    def create(self):
        return ClickTool()

action = QtWidgets.QAction("Точка по щелчку")
action.setObjectName("scriptClickTool")
action.setShortcut(QtGui.QKeySequence("Ctrl+Shift+Y"))
qel_gui.ShadowMenuBar(gui).add_button(action, Factory(), "", "", "", "", "")
write(%2, {"menus": [w.title() for w in action.associatedWidgets() if isinstance(w, QtWidgets.QMenu)],
           "enabled": action.isEnabled(), "checkable": action.isCheckable()})
)py";

class ScriptToolStart : public norvia::testing::script::ScriptProgramTest
{
};

} // namespace

TEST_F(ScriptToolStart, TheUserSwitchesOnAScriptsMapToolAndItsClickWritesAPointGdalReads)
{
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("first_table"));
    const QString added = m_scratch.filePath(QStringLiteral("кнопка.json"));
    const QString active = m_scratch.filePath(QStringLiteral("инструмент.json"));
    const QString clicked = m_scratch.filePath(QStringLiteral("щелчок.json"));
    const QString script = m_scratch.filePath(QStringLiteral("инструмент.py"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(ToolScript)
                       .arg(pythonText(table), pythonText(added), pythonText(active), pythonText(clicked))
                       .toUtf8());
    }
    m_program.start(QStringLiteral(NORVIA_PROGRAM), {script});
    const unsigned long window = m_x.waitForWindow(QStringLiteral("^ГИС Норвия$"), 120000);
    ASSERT_NE(window, 0u) << log();

    // The tool's action sits in the classic interface's "Сервис" menu, ready on the active map window.
    const QJsonObject button = waitForJson(added);
    ASSERT_FALSE(button.isEmpty()) << log();
    EXPECT_EQ(button.value(QStringLiteral("menus")).toArray(), QJsonArray{QStringLiteral("Сервис")});
    EXPECT_TRUE(button.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(button.value(QStringLiteral("checkable")).toBool());

    // A key pressed while the window was still taking the focus is lost: once more then.
    for (int attempt = 0; attempt < 2 && !QFileInfo::exists(active); ++attempt) {
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
        m_x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+y")});
        XvfbSession::waitUntil([&] { return QFileInfo::exists(active); }, 20000);
    }
    const QJsonObject tool = waitForJson(active);
    ASSERT_FALSE(tool.isEmpty()) << "the key switches the tool on\n" << log();
    const QJsonArray screen = tool.value(QStringLiteral("screen")).toArray();
    const double pixel = tool.value(QStringLiteral("pixel")).toDouble();
    ASSERT_GT(pixel, 0.0);
    m_x.xdotool({QStringLiteral("mousemove"), QString::number(screen.at(0).toInt()),
                 QString::number(screen.at(1).toInt()), QStringLiteral("click"), QStringLiteral("1")});
    const QJsonArray point = waitForJson(clicked).value(QStringLiteral("point")).toArray();
    ASSERT_EQ(point.size(), 2) << "the click reaches the tool\n" << log();
    // Where the user clicked: the target, to a pixel.
    EXPECT_NEAR(point.at(0).toDouble(), 3.5, 1.5 * pixel);
    EXPECT_NEAR(point.at(1).toDouble(), 4.25, 1.5 * pixel);

    // GDAL reads the saved table: the sample's point and the tool's, on the
    // grid of the file's bounds.
    norvia::testing::GdalPeer peer(table);
    ASSERT_TRUE(peer.isOpen());
    const std::vector<norvia::testing::GdalRow> rows = peer.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].fields.value("foo"), QStringLiteral("from a tool"));
    EXPECT_EQ(rows[1].fields.value("joint_field"), QStringLiteral("2"));
    EXPECT_NEAR(rows[1].envelope.MinX, point.at(0).toDouble(), 0.02);
    EXPECT_NEAR(rows[1].envelope.MinY, point.at(1).toDouble(), 0.02);

    for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
        m_x.requestClose(window);
        m_program.waitForFinished(2000);
    }
    ASSERT_EQ(m_program.state(), QProcess::NotRunning) << log();
    EXPECT_EQ(m_program.exitCode(), 0) << log();
}
