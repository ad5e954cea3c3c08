// The built program started with a table and a Python script on its
// command line: the script builds a dialog of the program's widgets (a
// style button, the console pane, password fields, a coordinate edit and
// rectangle fields). The user types a line into the console, edits the
// style through the button's style dialog, types a password and presses Ok;
// the script writes what each step gave.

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

// Everything sits in a function: the program clears a script's module
// names once it has run, and the dialog's handlers outlive the script
// (they hold the wrappers they use).
const char *const Script = R"(
def main(out_folder):
    import json, os
    from PySide2 import QtCore, QtWidgets
    from PySide2.QtCore import Qt
    from vantro import qel_app, qel_core_geometry as G, qel_gui

    gui = qel_gui.ShadowGui()
    window = qel_app.ShadowMainWindow().qt_object()

    def write(name, data):
        path = os.path.join(out_folder, name)
        with open(path + ".part", "w", encoding="utf-8") as out:
            json.dump(data, out, ensure_ascii=False)
        os.replace(path + ".part", path)

    def center(widget):
        point = widget.mapToGlobal(widget.rect().center())
        return [point.x(), point.y()]

    dialog = QtWidgets.QDialog(window)
    inner = QtWidgets.QWidget()
    inner.setWindowTitle("Параметры сценария")
    layout = QtWidgets.QFormLayout(inner)
    pen_button = QtWidgets.QPushButton("Линия")
    styled = qel_gui.ShadowStyleButton(pen_button, G.ShadowLineStyle(2, Qt.red, 3))
    layout.addRow("Стиль", pen_button)
    edit = qel_gui.CoordinateLineEdit()
    edit.setRange(-180, 180)
    edit.setValue(37.5)
    layout.addRow("Долгота", edit.widget())
    rect = qel_gui.BoundingRectWidget()
    rect.setRect((0, 0, 10, 10))
    layout.addRow("Охват", rect.widget())
    console = qel_gui.ShadowPythonConsoleWidget(gui)
    layout.addRow(console.widget())
    qel_gui.ShadowWidgetContainer(inner, dialog)
    # The fields join the dialog's layout, below its buttons.
    password = qel_gui.PasswordWidget("gis", dialog)

    # PySide2 drops the wrappers of children with their parents' wrappers:
    # the handler holds the chain from the main window down.
    pane = console.widget()
    output = pane.findChild(QtWidgets.QPlainTextEdit, "consoleOutput")
    held = (window, dialog, inner, layout, pane, output)
    def console_output():
        write("console.json", {"text": held[-1].toPlainText()})
    output.textChanged.connect(console_output)

    def style_changed():
        style = styled.get_style()
        write("style.json", {"torvel": style.to_torvel(), "kind": type(style).__name__,
                             "sample": not styled.pixmap().isNull()})
    styled.styleChanged.connect(style_changed)

    # The style dialog is modal over ours: its Ok is where the user clicks.
    def watch_for_style_dialog():
        shown = QtWidgets.QApplication.activeModalWidget()
        if shown is not None and shown is not dialog:
            box = shown.findChild(QtWidgets.QDialogButtonBox)
            if box is not None:
                write("styledialog.json", {"title": shown.windowTitle(),
                                           "ok": center(box.button(QtWidgets.QDialogButtonBox.Ok))})
                return
        QtCore.QTimer.singleShot(200, watch_for_style_dialog)

    def accepted():
        write("accepted.json", {"password_length": len(password.password()), "user": password.userName(),
                                "longitude": edit.value(), "rect": [rect.resultRect().width(),
                                                                   rect.resultRect().height()]})
    dialog.accepted.connect(accepted)
    dialog.show()

    def placed():
        box = dialog.findChild(QtWidgets.QDialogButtonBox)
        pane, fields = console.widget(), password.widget()
        write("dialog.json", {
            "style": center(pen_button),
            "console": center(pane.findChild(QtWidgets.QLineEdit, "consoleInput")),
            "password": center(fields.findChild(QtWidgets.QLineEdit, "lePassword")),
            "ok": center(box.button(QtWidgets.QDialogButtonBox.Ok))})
        watch_for_style_dialog()
    QtCore.QTimer.singleShot(500, placed)

main(%1)
)";

// Takes the [x, y] pairs that the script's center() writes, which are already in screen
// coordinates, so [412, 300] becomes QPoint(412, 300) and can be clicked as it is. A missing key
// fails nothing here: QJsonArray::at() past the end gives an undefined value, toInt() makes that
// 0, and the click would land in the screen's corner.
QPoint pointOf(const QJsonValue &value)
{
    const QJsonArray point = value.toArray();
    return QPoint(point.at(0).toInt(), point.at(1).toInt());
}

TEST(ScriptWidgetsStart, TheUserWorksAScriptsDialogOfTheProgramsWidgets)
{
    // Checked before anything is written or started, so a machine without the display tools
    // reports a skip and not a failure.
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString();
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("all_geoms"));
    const QDir out(norvia::testing::newScratchDir());
    const QString scriptPath = out.filePath(QStringLiteral("диалог.py"));
    {
        // The block ends the file's life before the program starts: the destructor flushes and
        // closes it, so the interpreter reads a whole script.
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script's last line is main(%1) with no quotes around the marker, so pythonText has
        // to deliver a complete Python literal. The text goes through QString as UTF-8 both ways
        // because the script holds Cyrillic labels.
        file.write(QString::fromUtf8(Script).arg(pythonText(out.absolutePath())).toUtf8());
    }
    Program started({table, scriptPath}, {}, [](const QString &config) {
        // The settings object is local to the callback, so its destructor writes the file out on
        // return. The main window is awaited below by its Russian title, which is why the language
        // is fixed here.
        QSettings settings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    });
    XvfbSession &x = started.x();
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // The pattern is anchored at both ends, so a window that merely contains these words does not
    // match. The id is kept to the end, where the same window is closed.
    const unsigned long window = x.waitForWindow(QStringLiteral("^ГИС Норвия$"), 120000);
    ASSERT_NE(window, 0u);
    const QString dialogFile = out.filePath(QStringLiteral("dialog.json"));
    // placed() writes this file half a second after the dialog is shown. The script fills a .part
    // file and then renames it, so once the name exists the JSON is complete; the later waits on
    // existence rest on the same rule.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(dialogFile); }, 90000))
        << "the script did not run";
    ASSERT_NE(x.waitForWindow(QStringLiteral("^Параметры сценария$"), 20000), 0u) << "the dialog is not on the screen";
    started.settled();
    // Read once and used for each click in the script's dialog, down to its Ok: the dialog must
    // stay where it was when placed() measured it.
    const QJsonObject places = readJson(dialogFile).object();
    // Opens the file anew at each call, which the polling below needs, since the script replaces
    // console.json as the console's text grows.
    const auto json = [&out](const char *name) { return readJson(out.filePath(QLatin1String(name))); };

    // The console runs the typed line in the program's interpreter.
    started.click(pointOf(places.value(QStringLiteral("console"))));
    started.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                 QStringLiteral("print(6 * 7)")});
    started.run({QStringLiteral("key"), QStringLiteral("Return")});
    const auto consoleText = [&] { return json("console.json").object().value(QStringLiteral("text")).toString(); };
    // The script writes console.json at each change of the output, so the file may first hold only
    // the echoed line. The wait is therefore for the answer at the end of the text, not for the
    // file.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return consoleText().endsWith(QStringLiteral("\n42")); }, 30000))
        << "the console did not answer: " << consoleText().toStdString();
    EXPECT_EQ(consoleText(), QStringLiteral(">>> print(6 * 7)\n42"));

    // The style button opens the style dialog; its Ok gives the button the edited style.
    started.click(pointOf(places.value(QStringLiteral("style"))));
    const QString styleDialog = out.filePath(QStringLiteral("styledialog.json"));
    // The script looks every 200 ms for an active modal widget other than its own dialog, and
    // writes the centre of that widget's Ok button when it finds one.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(styleDialog); }, 30000))
        << "the style dialog did not open";
    started.settled();
    started.click(pointOf(readJson(styleDialog).object().value(QStringLiteral("ok"))));
    // No field of the style dialog is touched, so Ok alone has to raise styleChanged, whose
    // handler writes this file.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(out.filePath(QStringLiteral("style.json"))); },
                                       30000))
        << "Ok gave the button nothing";
    const QJsonObject style = json("style.json").object();
    EXPECT_EQ(style.value(QStringLiteral("kind")).toString(), QStringLiteral("ShadowLineStyle"));
    // The button was built with ShadowLineStyle(2, Qt.red, 3). The text puts the 3 first, then the
    // 2, then the colour as one number: red is 255 * 65536 = 16711680.
    EXPECT_EQ(style.value(QStringLiteral("torvel")).toString(), QStringLiteral("Pen (3, 2, 16711680)"));
    EXPECT_TRUE(style.value(QStringLiteral("sample")).toBool());

    // The password typed reaches the script; Ok of the script's dialog accepts it.
    started.settled();
    // Input reaches the script's dialog again only after the modal style dialog has closed, hence
    // the pause before this click.
    started.click(pointOf(places.value(QStringLiteral("password"))));
    started.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("s3cret")});
    started.click(pointOf(places.value(QStringLiteral("ok"))));
    const QString accepted = out.filePath(QStringLiteral("accepted.json"));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo::exists(accepted); }, 30000)) << "Ok did not accept";
    const QJsonObject values = readJson(accepted).object();
    // The script passes on only the length: "s3cret" has 6 characters, so a lost or doubled key
    // shows up here.
    EXPECT_EQ(values.value(QStringLiteral("password_length")).toInt(), 6);
    EXPECT_EQ(values.value(QStringLiteral("user")).toString(), QStringLiteral("gis"));
    // Set by the script within its range of -180 to 180 and never touched by the user, so it must
    // come back unchanged.
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("longitude")).toDouble(), 37.5);
    // The rectangle (0, 0, 10, 10) is 10 wide and 10 high. The outer parentheses are needed
    // because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(values.value(QStringLiteral("rect")).toArray(), (QJsonArray{10.0, 10.0}));
    EXPECT_EQ(started.closeAndWait(window), 0);
}

} // namespace
