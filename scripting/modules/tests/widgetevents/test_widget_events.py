"""Python subclasses of the widget classes of vantro.qel_gui override the
widgets' event handlers: events sent with PySide2 reach the override with
PySide2's event object, super() reaches the C++ handler, the C++ handler
runs where a class overrides nothing or its override raises, and the widget
and its Python object let go of each other safely."""

import contextlib
import gc
import io
import os
import shutil
import tempfile
import unittest
import weakref

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402
from PySide2.QtCore import QEvent, QPoint, QPointF, Qt  # noqa: E402
from PySide2.QtTest import QTest  # noqa: E402

app = QtWidgets.QApplication(["vantro-widget-events-tests"])

import vantro  # noqa: E402
from vantro import qel_app, qel_core_core, qel_gui  # noqa: E402

TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


def settle():
    for _ in range(3):
        app.processEvents()
        QtCore.QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
        gc.collect()


def mouse(kind, x, y):
    # A move without a button held reaches only widgets that track the mouse.
    button = Qt.NoButton if kind == QEvent.MouseMove else Qt.LeftButton
    return QtGui.QMouseEvent(kind, QPointF(x, y), button, Qt.LeftButton, Qt.NoModifier)


# Each handler, an event that reaches it, and PySide2's class of the event.
# Clicks fall below a dock's title bar, which takes them itself.
HANDLERS = [
    ("mousePressEvent", lambda: mouse(QEvent.MouseButtonPress, 12, 40), "QMouseEvent"),
    ("mouseReleaseEvent", lambda: mouse(QEvent.MouseButtonRelease, 12, 40), "QMouseEvent"),
    ("mouseMoveEvent", lambda: mouse(QEvent.MouseMove, 14, 42), "QMouseEvent"),
    ("mouseDoubleClickEvent", lambda: mouse(QEvent.MouseButtonDblClick, 12, 40), "QMouseEvent"),
    ("wheelEvent", lambda: QtGui.QWheelEvent(QPointF(4, 4), QPointF(4, 4), QPoint(0, 0), QPoint(0, 120),
                                             Qt.NoButton, Qt.NoModifier, Qt.NoScrollPhase, False), "QWheelEvent"),
    ("keyPressEvent", lambda: QtGui.QKeyEvent(QEvent.KeyPress, Qt.Key_A, Qt.NoModifier), "QKeyEvent"),
    ("keyReleaseEvent", lambda: QtGui.QKeyEvent(QEvent.KeyRelease, Qt.Key_A, Qt.NoModifier), "QKeyEvent"),
    ("paintEvent", lambda: QtGui.QPaintEvent(QtCore.QRect(0, 0, 5, 5)), "QPaintEvent"),
    ("resizeEvent", lambda: QtGui.QResizeEvent(QtCore.QSize(60, 40), QtCore.QSize(50, 30)), "QResizeEvent"),
    ("showEvent", QtGui.QShowEvent, "QShowEvent"),
    ("hideEvent", QtGui.QHideEvent, "QHideEvent"),
    ("closeEvent", QtGui.QCloseEvent, "QCloseEvent"),
    ("focusInEvent", lambda: QtGui.QFocusEvent(QEvent.FocusIn), "QFocusEvent"),
    ("focusOutEvent", lambda: QtGui.QFocusEvent(QEvent.FocusOut), "QFocusEvent"),
    ("enterEvent", lambda: QEvent(QEvent.Enter), "QEvent"),
    ("leaveEvent", lambda: QEvent(QEvent.Leave), "QEvent"),
    ("contextMenuEvent", lambda: QtGui.QContextMenuEvent(QtGui.QContextMenuEvent.Mouse, QPoint(3, 4)),
     "QContextMenuEvent"),
]

# A scroll area takes these on its viewport.
ON_VIEWPORT = {"mousePressEvent", "mouseReleaseEvent", "mouseMoveEvent", "mouseDoubleClickEvent", "wheelEvent",
               "paintEvent", "resizeEvent", "contextMenuEvent"}


def target(widget, handler):
    if isinstance(widget, QtWidgets.QAbstractScrollArea) and handler in ON_VIEWPORT:
        return widget.viewport()
    return widget


def recording(base):
    """A subclass of `base` whose every handler notes its name and its event's class."""
    def noting(name):
        def handler(self, event):
            self.heard.append((name, type(event).__name__))
        return handler
    return type("Recording" + base.__name__, (base,), {name: noting(name) for name, _, _ in HANDLERS})


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        cls.folder = tempfile.mkdtemp(dir=_sandbox.name)
        for file in os.listdir(TAB_DIR):
            if os.path.splitext(file)[0] == "first_table":
                shutil.copy(os.path.join(TAB_DIR, file), cls.folder)
                os.chmod(os.path.join(cls.folder, file), 0o644)
        scripts = qel_core_core.ShadowIO(vantro.core())
        scripts.setDefaultCatalog(cls.gui.catalog())
        cls.table = scripts.openfile(os.path.join(cls.folder, "first_table.tab"))
        cls.wgs = vantro.orvex_factory().fromEpsg(4326)
        settle()

    @classmethod
    def tearDownClass(cls):
        cls.window.qt_object().close()
        settle()
        del cls.window
        del cls.gui

    def setUp(self):
        self.dialogs = []

    def tearDown(self):
        for dialog in self.dialogs:
            dialog.deleteLater()
        self.dialogs = []
        settle()

    def dialog(self):
        dialog = QtWidgets.QDialog()
        self.dialogs.append(dialog)
        return dialog

    # Each widget class with how a script makes one.
    def kinds(self):
        return [
            (qel_gui.ShadowListWindowWidget, lambda cls: cls(self.gui)),
            (qel_gui.ShadowLayerControlWidget, lambda cls: cls(self.gui)),
            (qel_gui.ShadowDataCatalogWidget, lambda cls: cls(self.gui)),
            (qel_gui.ShadowChooseCoordSystemWidget, lambda cls: cls(self.wgs, self.dialog())),
            (qel_gui.ShadowPythonConsoleWidget, lambda cls: cls(self.gui)),
            (qel_gui.CoordinateLineEdit, lambda cls: cls()),
            (qel_gui.BoundingRectWidget, lambda cls: cls()),
            (qel_gui.PasswordWidget, lambda cls: cls("gis", self.dialog())),
            (qel_gui.ShadowNotificationWidget, lambda cls: cls()),
        ]

    def shown(self, wrapper):
        widget = wrapper.widget()
        widget.window().show()
        return widget


class Overrides(Application):
    def test_every_handler_reaches_the_override_with_its_event_s_class(self):
        for base, make in self.kinds():
            with self.subTest(base.__name__):
                wrapper = make(recording(base))
                wrapper.heard = []
                widget = self.shown(wrapper)
                wrapper.heard.clear()  # what showing it sent
                for name, event, _ in HANDLERS:
                    QtWidgets.QApplication.sendEvent(target(widget, name), event())
                self.assertEqual(wrapper.heard, [(name, kind) for name, _, kind in HANDLERS])
                del widget, wrapper

    def test_an_event_the_script_made_and_sent_stays_the_script_s(self):
        for base, make in self.kinds():
            with self.subTest(base.__name__):
                wrapper = make(recording(base))
                wrapper.heard = []
                widget = self.shown(wrapper)
                event = mouse(QEvent.MouseButtonPress, 12, 40)
                QtWidgets.QApplication.sendEvent(target(widget, "mousePressEvent"), event)
                self.assertIn(("mousePressEvent", "QMouseEvent"), wrapper.heard)
                self.assertEqual(event.pos(), QPoint(12, 40))
                del widget, wrapper

    def test_the_override_reads_the_click_s_position_and_the_key_qtest_sends(self):
        class Noting:
            def mousePressEvent(self, e):
                self.pressed = (e.pos(), e.button())

            def keyPressEvent(self, e):
                self.keys.append((e.key(), e.text()))

        for base, make in self.kinds():
            with self.subTest(base.__name__):
                wrapper = make(type("Noting" + base.__name__, (Noting, base), {}))
                wrapper.keys = []
                widget = self.shown(wrapper)
                QTest.mouseClick(target(widget, "mousePressEvent"), Qt.LeftButton, Qt.NoModifier, QPoint(11, 36))
                QTest.keyClicks(widget, "qz")
                self.assertEqual(wrapper.pressed, (QPoint(11, 36), Qt.LeftButton))
                self.assertEqual(wrapper.keys, [(Qt.Key_Q, "q"), (Qt.Key_Z, "z")])
                del widget, wrapper

    def test_the_c_handler_runs_without_an_override_through_super_and_after_a_raise(self):
        class Refusing:
            def closeEvent(self, e):
                e.ignore()

        class Passing:
            def closeEvent(self, e):
                e.ignore()
                super().closeEvent(e)

        class Raising:
            def closeEvent(self, e):
                e.ignore()
                raise ValueError("closing refused by a script")

        class Exiting:
            def closeEvent(self, e):
                e.ignore()
                raise SystemExit(3)

        # Qt's closeEvent accepts the close: the widget goes; the refusing override keeps it.
        cases = [(None, True, ""), (Refusing, False, ""), (Passing, True, ""),
                 (Raising, True, "ValueError: closing refused by a script"), (Exiting, True, "SystemExit: 3")]
        for base, make in self.kinds():
            for mixin, closes, printed in cases:
                with self.subTest(base.__name__, override=mixin and mixin.__name__):
                    cls = type(mixin.__name__ + base.__name__, (mixin, base), {}) if mixin else base
                    wrapper = make(cls)
                    widget = self.shown(wrapper)
                    errors = io.StringIO()
                    with contextlib.redirect_stderr(errors):
                        self.assertEqual(widget.close(), closes)
                    self.assertEqual(widget.isVisible(), not closes)
                    self.assertIn(printed, errors.getvalue())
                    self.assertEqual(bool(printed), "Traceback" in errors.getvalue())
                    del widget, wrapper

    def test_a_paint_override_draws_the_widget(self):
        class Red(qel_gui.ShadowListWindowWidget):
            def paintEvent(self, e):
                painter = QtGui.QPainter(self.widget().viewport())
                painter.fillRect(e.rect(), Qt.red)
                painter.end()

        for cls, colour in ((Red, QtGui.QColor(Qt.red)), (qel_gui.ShadowListWindowWidget, None)):
            with self.subTest(cls.__name__):
                windows = cls(self.gui)
                widget = self.shown(windows)
                widget.resize(120, 80)
                viewport = widget.viewport()
                seen = viewport.grab().toImage().pixelColor(viewport.rect().center())
                if colour:
                    self.assertEqual(seen, colour)
                else:
                    self.assertNotEqual(seen, QtGui.QColor(Qt.red))
                del viewport, widget, windows

    def test_a_click_on_a_window_s_row_reaches_the_override_and_then_selects_it(self):
        view = self.gui.createTableView(self.table)
        self.window.add(view)
        settle()

        class Choosing(qel_gui.ShadowListWindowWidget):
            def __init__(self, gui, keep):
                super().__init__(gui)
                self.keep = keep
                self.rows = []

            def mousePressEvent(self, e):
                self.rows.append(self.widget().indexAt(e.pos()).row())
                if self.keep:
                    super().mousePressEvent(e)

        # (the list, the rows its override saw, whether the list chose the window)
        cases = [(lambda: qel_gui.ShadowListWindowWidget(self.gui), None, True),
                 (lambda: Choosing(self.gui, True), [0], True),
                 (lambda: Choosing(self.gui, False), [0], False)]
        for make, rows, chooses in cases:
            with self.subTest(rows=rows, chooses=chooses):
                windows = make()
                chosen = []
                windows.selectionChanged.connect(chosen.append)
                widget = self.shown(windows)
                widget.resize(200, 120)
                settle()
                row = widget.visualRect(widget.model().index(0, 0))
                QTest.mouseClick(widget.viewport(), Qt.LeftButton, Qt.NoModifier, row.center())
                self.assertEqual(getattr(windows, "rows", None), rows)
                self.assertEqual([w.windowTitle() for w in chosen], [view.widget().windowTitle()] if chooses else [])
                del widget, windows
        qel_gui.ShadowWidgetManager(self.gui).close(view)
        settle()


class Lifetimes(Application):
    def test_a_widget_in_a_window_keeps_its_python_object_until_qt_deletes_it(self):
        heard = []

        class Closing(qel_gui.ShadowListWindowWidget):
            def closeEvent(self, e):
                heard.append(type(self).__name__)

        dialog = QtWidgets.QDialog()
        windows = Closing(self.gui)
        QtWidgets.QVBoxLayout(dialog).addWidget(windows.widget())
        gone = weakref.ref(windows)
        del windows
        settle()
        self.assertIsNotNone(gone(), "the dialog's widget keeps the object")
        widget = gone().widget()
        widget.close()
        self.assertEqual(heard, ["Closing"])
        del widget
        dialog.deleteLater()
        del dialog
        settle()
        self.assertIsNone(gone(), "let go once Qt deleted the widget")

    def test_a_widget_qt_deleted_leaves_a_python_object_that_says_so(self):
        class Closing(qel_gui.ShadowListWindowWidget):
            def closeEvent(self, e):
                super().closeEvent(e)

        for keep_parent in (False, True):
            with self.subTest(keep_parent=keep_parent):
                windows = Closing(self.gui)
                if keep_parent:
                    QtWidgets.QVBoxLayout(self.dialog()).addWidget(windows.widget())
                windows.widget().deleteLater()
                settle()
                with self.assertRaisesRegex(RuntimeError, "does not exist"):
                    windows.widget()
                with self.assertRaisesRegex(RuntimeError, "does not exist"):
                    windows.closeEvent(QtGui.QCloseEvent())
                del windows
                settle()


class Classes(Application):
    def test_a_subclass_s_own_init_and_the_class_s_handlers(self):
        class Titled(qel_gui.ShadowDataCatalogWidget):
            def __init__(self, gui, title):
                super().__init__(gui)
                self.widget().setWindowTitle(title)

        titled = Titled(self.gui, "Каталог")
        self.assertEqual(titled.widget().windowTitle(), "Каталог")
        self.assertIsInstance(qel_gui.ShadowDataCatalogWidget.create(self.gui), qel_gui.ShadowDataCatalogWidget)

        class Forgetful(qel_gui.ShadowLayerControlWidget):
            def __init__(self):
                pass

        with self.assertRaisesRegex(RuntimeError, "__init__ of the widget class was not called"):
            Forgetful().widget()
        for base, _ in self.kinds():
            self.assertLessEqual({name for name, _, _ in HANDLERS}, set(dir(base)), base.__name__)
        with self.assertRaisesRegex(TypeError, "expects a QMouseEvent"):
            qel_gui.ShadowListWindowWidget(self.gui).mousePressEvent(QtGui.QCloseEvent())


if __name__ == "__main__":
    unittest.main()
