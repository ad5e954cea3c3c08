// The built program under the ribbon interface, started with a table and a
// Python script on its command line: the script puts a button of its own on
// a new ribbon tab. The user opens the tab and clicks the button, which
// shows a dialog of the program's window list framed with Ok and Cancel and
// writes what the list and the data catalog hold.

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

// Writes where the tab shows; once the tab is open, where the button
// shows; on a click, the dialog and what it lists. Everything sits in a
// function: the program clears a script's module names once it has run, and
// the button's handlers outlive the script.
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

    def center(widget, rect=None):
        point = widget.mapToGlobal((rect or widget.rect()).center())
        return [point.x(), point.y()]

    shown = []
    def show_windows():
        dialog = QtWidgets.QDialog(window)
        windows = qel_gui.ShadowListWindowWidget(gui)
        qel_gui.ShadowWidgetContainer(windows.widget(), dialog)
        dialog.show()
        shown.append((dialog, windows))
        model = windows.widget().model()
        write("clicked.json", {"windows": [model.data(model.index(i, 0)) for i in range(model.rowCount())],
                               "tables": [t.name() for t in gui.catalog().dataObjects()],
                               "title": dialog.windowTitle()})

    action = QtWidgets.QAction("Список окон")
    action.setObjectName("scriptWindowList")
    action.triggered.connect(show_windows)
    qel_gui.ShadowMenuBar(gui).add_button(action, None, "Scripts", "Скрипты", "Tools", "Инструменты", "")

    tabs = window.menuWidget().findChild(QtWidgets.QTabBar)
    index = next(i for i in range(tabs.count()) if tabs.tabText(i) == "Скрипты")
    def on_tab(current):
        if current == index:
            button = next(w for w in action.associatedWidgets() if isinstance(w, QtWidgets.QToolButton))
            QtCore.QTimer.singleShot(300, lambda: write("button.json", center(button)))
    tabs.currentChanged.connect(on_tab)
    write("tab.json", center(tabs, tabs.tabRect(index)))

main(%1)
)";

QPoint pointIn(const QString &path)
{
    const QJsonArray point = readJson(path).array();
    return QPoint(point.at(0).toInt(), point.at(1).toInt());
}

TEST(ScriptButtonStart, TheUserClicksAScriptsRibbonButtonAndItsDialogShows)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString();
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("all_geoms"));
    const QDir out(norvia::testing::newScratchDir());
    const QString scriptPath = out.filePath(QStringLiteral("кнопка.py"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(Script).arg(pythonText(out.absolutePath())).toUtf8());
    }
    Program started({table, scriptPath}, {}, [](const QString &config) {
        QSettings settings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
        settings.setValue(QStringLiteral("UsingTypeInterface"), QStringLiteral("Titan"));
    });
    XvfbSession &x = started.x();
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    const unsigned long window = x.waitForWindow(QStringLiteral("^ГИС Норвия$"), 120000);
    ASSERT_NE(window, 0u);
    const auto exists = [&out](const char *name) { return QFileInfo::exists(out.filePath(QLatin1String(name))); };
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return exists("tab.json"); }, 90000)) << "the script did not run";
    started.settled();

    started.click(pointIn(out.filePath(QStringLiteral("tab.json"))));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return exists("button.json"); }, 30000)) << "the tab did not open";
    started.settled();
    started.click(pointIn(out.filePath(QStringLiteral("button.json"))));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return exists("clicked.json"); }, 30000)) << "the button did nothing";

    const QJsonObject clicked = readJson(out.filePath(QStringLiteral("clicked.json"))).object();
    EXPECT_EQ(clicked.value(QStringLiteral("title")).toString(), QStringLiteral("Окна"));
    EXPECT_EQ(clicked.value(QStringLiteral("tables")).toArray(), QJsonArray{QStringLiteral("all_geoms")});
    const QJsonArray windows = clicked.value(QStringLiteral("windows")).toArray();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.at(0).toString().contains(QStringLiteral("all_geoms"))) << windows.at(0).toString().toStdString();
    EXPECT_NE(x.waitForWindow(QStringLiteral("^Окна$"), 20000), 0u) << "the dialog is not on the screen";
    EXPECT_EQ(started.closeAndWait(window), 0);
}

} // namespace
