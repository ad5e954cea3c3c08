// The built program started with a table and a Python script on its command
// line, on a display of its own: the script shows the window list as a
// subclass of its own, whose mousePressEvent notes the row under the click
// and then hands the click on to the list. The user clicks the table's row:
// the override writes what it saw, and the list, reached through super(),
// chooses that window.

#include "ScriptFiles.h"
#include "StartScreen.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

using norvia::testing::script::pythonText;
using norvia::testing::script::readJson;
using norvia::testing::XvfbSession;
using norvia::testing::screen::Program;

// Everything in a function: the list keeps the script's object after the
// script has run, as its dialog holds the list.
const char *const Script = R"(
def main(out_folder):
    import json, os
    from PySide2 import QtCore, QtWidgets
    from vantro import qel_app, qel_gui

    gui = qel_gui.ShadowGui()
    window = qel_app.ShadowMainWindow().qt_object()

    def write(name, data):
        path = os.path.join(out_folder, name)
        with open(path + ".part", "w", encoding="utf-8") as out:
            json.dump(data, out, ensure_ascii=False)
        os.replace(path + ".part", path)

    class Windows(qel_gui.ShadowListWindowWidget):
        def mousePressEvent(self, e):
            listed = self.widget()
            row = listed.indexAt(e.pos())
            write("pressed.json", {"row": row.row(), "title": row.data(), "button": int(e.button()),
                                   "inside": listed.visualRect(row).contains(e.pos())})
            super().mousePressEvent(e)

    dialog = QtWidgets.QDialog(window)
    windows = Windows(gui)
    windows.selectionChanged.connect(lambda chosen: write("chosen.json", {"title": chosen.windowTitle()}))
    qel_gui.ShadowWidgetContainer(windows.widget(), dialog)
    dialog.resize(360, 220)
    dialog.show()

    def ready():
        listed = windows.widget()
        first = listed.model().index(0, 0)
        point = listed.viewport().mapToGlobal(listed.visualRect(first).center())
        write("row.json", {"point": [point.x(), point.y()], "title": first.data()})
    QtCore.QTimer.singleShot(500, ready)

main(%1)
)";

TEST(ScriptSubclassStart, TheUsersClickReachesAScriptsOverrideAndThenTheList)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString();
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("all_geoms"));
    const QDir out(norvia::testing::newScratchDir());
    const QString scriptPath = out.filePath(QStringLiteral("окна.py"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(Script).arg(pythonText(out.absolutePath())).toUtf8());
    }
    Program started({table, scriptPath}, {}, [](const QString &config) {
        QSettings settings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    });
    XvfbSession &x = started.x();
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    const unsigned long window = x.waitForWindow(QStringLiteral("^ГИС Норвия$"), 120000);
    ASSERT_NE(window, 0u);
    const auto path = [&out](const char *name) { return out.filePath(QLatin1String(name)); };
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(path("row.json")); }, 90000))
        << "the script did not run";
    ASSERT_NE(x.waitForWindow(QStringLiteral("^Окна$"), 20000), 0u) << "the list's dialog is not on the screen";
    started.settled();

    const QJsonObject row = readJson(path("row.json")).object();
    const QString title = row.value(QStringLiteral("title")).toString();
    ASSERT_TRUE(title.contains(QStringLiteral("all_geoms"))) << title.toStdString();
    const QJsonArray point = row.value(QStringLiteral("point")).toArray();
    started.click(QPoint(point.at(0).toInt(), point.at(1).toInt()));

    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(path("pressed.json")); }, 30000))
        << "the click did not reach the override";
    const QJsonObject pressed = readJson(path("pressed.json")).object();
    EXPECT_EQ(pressed.value(QStringLiteral("row")).toInt(-1), 0);
    EXPECT_TRUE(pressed.value(QStringLiteral("inside")).toBool());
    EXPECT_EQ(pressed.value(QStringLiteral("title")).toString(), title);
    EXPECT_EQ(pressed.value(QStringLiteral("button")).toInt(), int(Qt::LeftButton));

    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(path("chosen.json")); }, 30000))
        << "the list did not take the click after the override";
    EXPECT_EQ(readJson(path("chosen.json")).object().value(QStringLiteral("title")).toString(), title);
    EXPECT_EQ(started.closeAndWait(window), 0);
}

} // namespace
