"""The widgets a script builds its dialogs from, in a process that builds
the application with its main window: the style button shows and edits
its style in the program's style dialog, the console pane runs what is
typed in a namespace of its own, and the framework's password fields,
notification dock, coordinate edit and rectangle fields answer as the
program's own do."""

import gc
import sys
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402,F401  (before Qt reads a home)

import shiboken2  # noqa: E402
from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402
from PySide2.QtCore import Qt  # noqa: E402
from PySide2.QtTest import QTest  # noqa: E402

app = QtWidgets.QApplication(["vantro-script-widgets-tests"])

from vantro import qel_app, qel_core_geometry as G, qel_gui  # noqa: E402


def settle():
    for _ in range(5):
        app.processEvents()
    QtCore.QCoreApplication.sendPostedEvents(None, QtCore.QEvent.DeferredDelete)
    gc.collect()


def same(a, b):
    return a is not None and b is not None and shiboken2.getCppPointer(a)[0] == shiboken2.getCppPointer(b)[0]


def pixels_of(pixmap, colour):
    """Opaque pixels close to the colour, antialiasing aside."""
    image = pixmap.toImage().convertToFormat(QtGui.QImage.Format_ARGB32)
    count = 0
    for y in range(image.height()):
        for x in range(image.width()):
            c = image.pixelColor(x, y)
            count += c.alpha() > 200 and all(
                abs(a - b) < 40 for a, b in zip((c.red(), c.green(), c.blue()),
                                                (colour.red(), colour.green(), colour.blue())))
    return count


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        settle()

    @classmethod
    def tearDownClass(cls):
        cls.window.qt_object().close()
        settle()
        del cls.window
        del cls.gui


def answer_modal(button_role, seen):
    """Answers the next modal dialog with its button of the role, noting its title and page."""
    def answer():
        dialog = QtWidgets.QApplication.activeModalWidget()
        if dialog is None:
            QtCore.QTimer.singleShot(10, answer)
            return
        seen.append(dialog.windowTitle())
        box = dialog.findChild(QtWidgets.QDialogButtonBox)
        box.button(button_role).click()
    QtCore.QTimer.singleShot(0, answer)


class StyleButton(Application):
    def test_the_button_shows_the_sample_of_the_style_it_holds_and_hands_out_new_wrappers(self):
        button = QtWidgets.QPushButton()
        red = G.ShadowLineStyle(2, Qt.red, 3)
        styled = qel_gui.ShadowStyleButton(button, red)
        self.assertGreater(pixels_of(styled.pixmap(), QtGui.QColor(Qt.red)), 10)
        self.assertGreater(pixels_of(button.icon().pixmap(button.iconSize()), QtGui.QColor(Qt.red)), 10)

        held = styled.get_style()
        self.assertIsNot(held, red)
        self.assertIsInstance(held, G.ShadowLineStyle)
        self.assertEqual(held.to_torvel(), red.to_torvel())
        self.assertIsNot(qel_gui.ShadowStyleButton.get_style(styled), held, "a new wrapper each time")

        # The button holds the script's style itself: a change in place shows once the sample is redrawn.
        red.set_color(Qt.blue)
        self.assertEqual(styled.get_style().get_color(), QtGui.QColor(Qt.blue))
        styled.reinitPixmap()
        self.assertEqual(pixels_of(styled.pixmap(), QtGui.QColor(Qt.red)), 0)
        self.assertGreater(pixels_of(styled.pixmap(), QtGui.QColor(Qt.blue)), 10)

        changes = []
        styled.styleChanged.connect(lambda: changes.append(1))
        area = G.ShadowPolygonStyle(2, Qt.green, 1)
        styled.set_style(area)
        self.assertEqual(changes, [1])
        after = qel_gui.ShadowStyleButton.get_style(styled)
        self.assertIsNot(after, area)
        self.assertEqual(after.to_torvel(), area.to_torvel())
        self.assertGreater(pixels_of(styled.pixmap(), QtGui.QColor(Qt.green)), 100)

    def test_a_click_opens_the_style_dialog_and_ok_puts_the_edited_copy_in_the_button(self):
        button = QtWidgets.QPushButton()
        pen = G.ShadowLineStyle(2, Qt.red, 3)
        styled = qel_gui.ShadowStyleButton(button, pen)
        changes = []
        styled.styleChanged.connect(lambda: changes.append(1))
        seen = []
        answer_modal(QtWidgets.QDialogButtonBox.Cancel, seen)
        button.click()
        self.assertEqual(len(seen), 1, "the dialog opened")
        self.assertEqual(changes, [])
        answer_modal(QtWidgets.QDialogButtonBox.Ok, seen)
        button.click()
        self.assertEqual(len(seen), 2)
        self.assertEqual(changes, [1])
        edited = styled.get_style()
        self.assertIsInstance(edited, G.ShadowLineStyle)
        self.assertEqual(edited.to_torvel(), pen.to_torvel())
        edited.set_color(Qt.blue)
        self.assertEqual(pen.get_color(), QtGui.QColor(Qt.red), "the dialog edited a copy")

    def test_without_a_style_nothing_is_shown_or_edited_and_a_button_is_required(self):
        button = QtWidgets.QToolButton()
        styled = qel_gui.ShadowStyleButton(button)
        self.assertIsNone(styled.get_style())
        seen = []
        button.click()
        settle()
        self.assertEqual(seen, [])
        self.assertEqual(pixels_of(styled.pixmap(), QtGui.QColor(Qt.black)), 0)
        with self.assertRaisesRegex(RuntimeError, "^Button is not set.$"):
            qel_gui.ShadowStyleButton(None)
        with self.assertRaises(TypeError):
            qel_gui.ShadowStyleButton(QtWidgets.QLabel())
        with self.assertRaises(TypeError):
            styled.set_style("Pen (1,2,0)")


class Console(Application):
    def setUp(self):
        self.console = qel_gui.ShadowPythonConsoleWidget(self.gui)
        self.pane = self.console.widget()
        self.input = self.pane.findChild(QtWidgets.QLineEdit, "consoleInput")
        self.output = self.pane.findChild(QtWidgets.QPlainTextEdit, "consoleOutput")

    def type(self, *lines):
        for line in lines:
            self.input.setText(line)
            QTest.keyClick(self.input, Qt.Key_Return)

    def test_typed_code_runs_and_its_output_and_errors_go_to_the_pane(self):
        stdout = sys.stdout
        self.type("x = 6 * 7", "print(x)", "x", "1 / 0")
        text = self.output.toPlainText()
        self.assertEqual(text.splitlines()[:5], [">>> x = 6 * 7", ">>> print(x)", "42", ">>> x", "42"])
        self.assertIn(">>> 1 / 0", text)
        self.assertIn("ZeroDivisionError: division by zero", text)
        self.assertIs(sys.stdout, stdout)
        self.assertNotIn("x", globals(), "the console has a namespace of its own")

    def test_a_block_runs_after_its_empty_line_and_history_comes_back_with_up(self):
        self.type("for i in range(3):", "    print(i * 10)")
        self.assertNotIn("20", self.output.toPlainText())
        self.type("")
        self.assertEqual(self.output.toPlainText().splitlines()[-3:], ["0", "10", "20"])
        QTest.keyClick(self.input, Qt.Key_Up)
        self.assertEqual(self.input.text(), "    print(i * 10)")

    def test_the_pane_survives_what_would_end_a_script(self):
        self.type("raise SystemExit(3)", "import vantro", "print(vantro.__name__)")
        text = self.output.toPlainText()
        self.assertIn("SystemExit: 3", text)
        self.assertEqual(text.splitlines()[-1], "vantro")

    def test_each_pane_is_made_for_the_gui_with_its_common_buttons_off(self):
        other = qel_gui.ShadowPythonConsoleWidget.create(self.gui)
        self.assertIsInstance(other, qel_gui.ShadowPythonConsoleWidget)
        self.pane.show()
        self.assertFalse(self.pane.findChild(QtWidgets.QPushButton, "consoleClear").isVisible())
        self.type("y = 1")
        pane = other.widget()
        pane.findChild(QtWidgets.QLineEdit, "consoleInput").setText("print(y)")
        QTest.keyClick(pane.findChild(QtWidgets.QLineEdit, "consoleInput"), Qt.Key_Return)
        self.assertIn("NameError", pane.findChild(QtWidgets.QPlainTextEdit, "consoleOutput").toPlainText())
        with self.assertRaises(TypeError):
            qel_gui.ShadowPythonConsoleWidget(None)


class FrameworkWidgets(unittest.TestCase):
    def test_the_password_fields_join_their_dialog_and_keep_the_password_masked(self):
        dialog = QtWidgets.QDialog()
        fields = qel_gui.PasswordWidget("gis", dialog)
        self.assertTrue(same(dialog.layout().itemAt(0).widget(), fields.widget()))
        self.assertEqual(fields.userName(), "gis")
        edit = dialog.findChild(QtWidgets.QLineEdit, "lePassword")
        QTest.keyClicks(edit, "s3cret")
        self.assertEqual(fields.password(), "s3cret")
        self.assertEqual(edit.echoMode(), QtWidgets.QLineEdit.Password)
        self.assertNotIn("s3cret", repr(fields) + edit.displayText())
        fields.setUserName("admin")
        fields.setPassword("other")
        self.assertEqual((fields.userName(), fields.password()), ("admin", "other"))
        other = QtWidgets.QDialog()
        alone = qel_gui.PasswordWidget(other)
        self.assertEqual(alone.userName(), "")
        del other
        settle()
        with self.assertRaisesRegex(RuntimeError, "^Internal object of type '.*PasswordWidget.*' does not exist$"):
            alone.password()
        with self.assertRaises(TypeError):
            qel_gui.PasswordWidget("gis", QtWidgets.QWidget())

    def test_the_notification_dock_logs_what_is_pushed_and_passes_events_on(self):
        dock = qel_gui.ShadowNotificationWidget()
        widget = dock.widget()
        self.assertIsInstance(widget, QtWidgets.QDockWidget)
        self.assertEqual(widget.objectName(), "notificationDock")
        qel_gui.ShadowNotifications.push("Сценарий", "Готово")
        settle()
        log = widget.findChild(QtWidgets.QListWidget)
        self.assertEqual(log.count(), 1)
        self.assertIn("Готово", log.item(0).text())
        key = QtGui.QKeyEvent(QtCore.QEvent.KeyPress, Qt.Key_A, Qt.NoModifier, "a")
        self.assertIsNone(dock.keyPressEvent(key))
        self.assertIsInstance(dock.event(QtCore.QEvent(QtCore.QEvent.StatusTip)), bool)
        menu = QtGui.QContextMenuEvent(QtGui.QContextMenuEvent.Mouse, QtCore.QPoint(1, 1))
        self.assertIsNone(dock.contextMenuEvent(menu))
        with self.assertRaises(TypeError):
            dock.keyPressEvent(menu)
        parent = QtWidgets.QMainWindow()
        child = qel_gui.ShadowNotificationWidget(parent)
        self.assertTrue(same(child.widget().parent(), parent))

    def test_the_coordinate_edit_keeps_to_its_range_and_writes_its_own_form(self):
        edit = qel_gui.CoordinateLineEdit()
        line = edit.widget()
        self.assertIsInstance(line, QtWidgets.QLineEdit)
        edit.setRange(90, -90)
        self.assertEqual((edit.minimum(), edit.maximum()), (-90, 90))
        edit.setValue(100)
        self.assertEqual(edit.value(), 90)
        edit.setMinimum(0)
        edit.setMaximum(60)
        self.assertEqual(edit.value(), 60)
        edit.setFloatPrecision(1)
        edit.setValue(37.5083333)
        self.assertFalse(edit.isDegreeMode())
        self.assertEqual(line.text(), QtCore.QLocale().toString(37.5, "f", 1))
        edit.setDegreeAsDDMMSS(True)
        self.assertTrue(edit.isDegreeMode())
        self.assertEqual(line.text(), qel_gui.ShadowCoordFormatter().double_to_rumb(37.5083333, 0))
        line.setText("12 30 00")
        self.assertAlmostEqual(edit.value(), 12.5)
        edit.updateText()
        self.assertEqual(line.text(), "12°30'00\"")
        line.setText("70")
        edit.focusOutEvent(QtGui.QFocusEvent(QtCore.QEvent.FocusOut))
        edit.focusInEvent(QtGui.QFocusEvent(QtCore.QEvent.FocusIn))
        self.assertEqual(edit.value(), 60)
        with self.assertRaises(TypeError):
            edit.focusInEvent(QtCore.QEvent(QtCore.QEvent.FocusIn))

    def test_the_rectangle_fields_give_the_entered_rectangle(self):
        fields = qel_gui.BoundingRectWidget()
        fields.setRect(QtCore.QRectF(0, 10, 100, 40))
        self.assertEqual(fields.resultRect(), QtCore.QRectF(0, 10, 100, 40))
        self.assertFalse(fields.resultIsValidSquared())
        fields.setIsSquare(True)
        self.assertTrue(fields.isSquare())
        self.assertTrue(fields.resultIsValidSquared())
        self.assertEqual(fields.resultRect(), QtCore.QRectF(0, 10, 100, 100))
        fields.setRect((1, 2, 3, 4))
        self.assertEqual(fields.resultRect(), QtCore.QRectF(1, 2, 3, 4))
        widget = fields.widget()  # the child's wrapper lives as long as this one
        widget.findChild(QtWidgets.QLineEdit, "xMax").setText("x")
        self.assertTrue(fields.resultRect().isNull())
        fields.setUnitName("км")
        self.assertEqual(fields.unitName(), "км")

    def test_a_widget_gone_with_its_parent_fails_with_the_inner_object_message(self):
        parent = QtWidgets.QWidget()
        edit = qel_gui.CoordinateLineEdit(parent)
        self.assertTrue(same(edit.widget().parent(), parent))
        del parent
        settle()
        self.assertIsNone(edit.widget())
        with self.assertRaisesRegex(RuntimeError, "^Internal object of type '.*CoordinateLineEdit.*' does not exist$"):
            edit.value()


class Container(unittest.TestCase):
    def test_the_framed_widget_stays_with_the_dialog_when_the_script_lets_go_of_it(self):
        dialog = QtWidgets.QDialog()
        inner = QtWidgets.QLabel("Точки")
        inner.setWindowTitle("Выбор точек")
        qel_gui.ShadowWidgetContainer(inner, dialog)
        del inner
        settle()
        framed = dialog.layout().itemAt(0).widget()
        self.assertIsInstance(framed, QtWidgets.QLabel)
        self.assertEqual(framed.text(), "Точки")
        self.assertEqual(dialog.windowTitle(), "Выбор точек")


class Names(unittest.TestCase):
    def test_the_classes_carry_their_members(self):
        members = {
            "CoordinateLineEdit": {"setRange", "setDegreeAsDDMMSS", "setFloatPrecision", "value", "setValue",
                                   "minimum", "setMinimum", "maximum", "setMaximum", "isDegreeMode", "updateText",
                                   "focusInEvent", "focusOutEvent"},
            "BoundingRectWidget": {"resultRect", "setRect", "isSquare", "setIsSquare", "resultIsValidSquared",
                                   "unitName", "setUnitName"},
            "PasswordWidget": {"userName", "setUserName", "password", "setPassword"},
            "ShadowNotificationWidget": {"event", "keyPressEvent", "contextMenuEvent"},
            "ShadowStyleButton": {"get_style", "set_style", "pixmap", "reinitPixmap", "styleChanged"},
            "ShadowPythonConsoleWidget": {"create", "widget"},
        }
        for name, expected in members.items():
            self.assertLessEqual(expected, set(dir(getattr(qel_gui, name))), name)


if __name__ == "__main__":
    unittest.main()
