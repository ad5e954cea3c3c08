"""Map tools a script writes: a process that builds the application with its
main window and two map windows over a copy of all_geoms adds a tool button
whose factory makes the script's tools; PySide2's QTest drives the map
windows and the tools' handlers record what reached them, checked against
the dispatch of events by type and against GDAL's reading of the nodes."""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

import shiboken2  # noqa: E402
from osgeo import ogr  # noqa: E402
from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402
from PySide2.QtTest import QTest  # noqa: E402

app = QtWidgets.QApplication(["vantro-maptools-tests"])

from vantro import qel_app, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")
Qt = QtCore.Qt

WORKSPACE = """<?xml version="1.0"?>
<Workspace version="1">
  <Sources>
    <Source id="s1" kind="TabFile" name="all_geoms" provider="TabDataProvider" file="{geoms}"/>
  </Sources>
  <Maps>
    <Map id="m1" editableLayer="-1"><Viewport centerX="2.5" centerY="3" scale="0.05"/><Layer source="s1"/></Map>
    <Map id="m2" editableLayer="-1"><Viewport centerX="2.5" centerY="3" scale="0.05"/><Layer source="s1"/></Map>
  </Maps>
  <Windows>
    <Window id="w1" kind="Map" map="m1" active="true" x="0" y="0" width="500" height="400" state="0"/>
    <Window id="w2" kind="Map" map="m2" active="false" x="500" y="0" width="500" height="400" state="0"/>
  </Windows>
</Workspace>
"""

# Asked before any Gui exists: nothing to reset, nothing raised.
try:
    qel_gui.ShadowToolFactory.requestReset()
    RESET_BEFORE_GUI = None
except Exception as error:  # noqa: BLE001 - what went wrong is the finding
    RESET_BEFORE_GUI = error


def settle():
    for _ in range(3):
        app.processEvents()
    QtCore.QCoreApplication.sendPostedEvents(None, QtCore.QEvent.DeferredDelete)
    app.processEvents()


class Recorder(qel_gui.ShadowMapTool):
    """Records every handler call with what the event carried."""

    def __init__(self, log):
        super().__init__()
        self.log = log
        self.refuse = False
        self.paints = []

    def note(self, *entry):
        self.log.append(entry)
        return True

    def paintEvent(self, event, painter):
        self.paints.append((event, type(painter).__name__, painter.isActive()))

    def onActivate_impl(self):
        self.note("activate", self.shadow_view().widget())

    def deactivate_impl(self):
        self.note("deactivate")

    def canDeactivate_impl(self, kind):
        self.note("asked", kind)
        return not self.refuse

    def mousePressEvent_impl(self, e):
        return self.note("press", e.pos().x(), e.pos().y(), e.button(), self.isSnapped(), self.snapPoint())

    def mouseReleaseEvent_impl(self, e):
        return self.note("release", e.pos().x(), e.pos().y(), e.button())

    def mouseDoubleClickEvent_impl(self, e):
        return self.note("double", e.pos().x(), e.pos().y(), e.button())

    def mouseMoveEvent_impl(self, e):
        return self.note("move", e.pos().x(), e.pos().y())

    def keyPressEvent_impl(self, e):
        return self.note("key press", e.key())

    def keyReleaseEvent_impl(self, e):
        return self.note("key release", e.key())

    def wheelEvent_impl(self, e):
        return self.note("wheel", e.position().x(), e.position().y(), e.angleDelta().y())


class PressesOnly(qel_gui.ShadowMapTool):
    def __init__(self):
        super().__init__()
        self.presses = 0

    def mousePressEvent_impl(self, e):
        self.presses += 1
        return True


class Factory(qel_gui.ShadowToolFactory):
    def __init__(self, make):
        super().__init__()
        self.make = make
        self.tools = []

    def create(self):
        tool = self.make()
        self.tools.append(tool)
        return tool


class MapTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        cls.window.qt_object().resize(1200, 900)
        cls.window.qt_object().show()
        folder = tempfile.mkdtemp(dir=_sandbox.name)
        for file in os.listdir(TAB_DIR):
            if os.path.splitext(file)[0] == "all_geoms":
                shutil.copy(os.path.join(TAB_DIR, file), folder)
                os.chmod(os.path.join(folder, file), 0o644)
        cls.geoms = os.path.join(folder, "all_geoms.tab")
        workspace = os.path.join(folder, "two_maps.mws")
        with open(workspace, "w", encoding="utf-8") as out:
            out.write(WORKSPACE.format(geoms=cls.geoms))
        qel_gui.ShadowWorkspace(cls.gui).load_file(workspace)
        settle()
        cls.manager = qel_gui.ShadowWidgetManager(cls.gui)
        cls.maps = [v for v in cls.manager.views() if isinstance(v, qel_gui.ShadowMapView)]
        for view in cls.maps:
            view.setZoomAndCenter(10, (2.5, 3))
            view.waitForRender()

    @classmethod
    def tearDownClass(cls):
        cls.window.qt_object().close()
        settle()
        del cls.window
        del cls.gui

    def setUp(self):
        self.manager.activate(self.maps[0])
        settle()

    def button(self, make, name="scriptTool"):
        """A tool button of the factory; removed after the test."""
        action = QtWidgets.QAction("Script tool")
        action.setObjectName(name)
        factory = Factory(make)
        bar = qel_gui.ShadowMenuBar(self.gui)
        bar.add_button(action, factory, "", "", "", "", "")
        settle()

        def remove():
            if shiboken2.isValid(action):
                bar.remove(action)
            settle()

        self.addCleanup(remove)
        return action, factory, bar

    def device(self, view, x, y):
        return view.sceneToDeviceTransform().map(QtCore.QPointF(x, y)).toPoint()

    def test_a_reset_before_any_gui_does_nothing(self):
        self.assertIsNone(RESET_BEFORE_GUI)

    def test_checking_the_action_activates_a_tool_whose_handlers_get_the_events_by_type(self):
        log = []
        action, factory, _ = self.button(lambda: Recorder(log))
        self.assertTrue(action.isEnabled())
        action.trigger()
        settle()
        widget = self.maps[0].widget()
        self.assertEqual(log, [("activate", widget)])
        del log[:]
        at = QtCore.QPoint(120, 90)
        QtWidgets.QApplication.sendEvent(widget, QtGui.QMouseEvent(QtCore.QEvent.MouseMove, QtCore.QPointF(at),
                                                                   Qt.NoButton, Qt.NoButton, Qt.NoModifier))
        QTest.mousePress(widget, Qt.LeftButton, Qt.NoModifier, at)
        QTest.mouseRelease(widget, Qt.LeftButton, Qt.NoModifier, at)
        QTest.mouseDClick(widget, Qt.RightButton, Qt.NoModifier, QtCore.QPoint(40, 30))
        QTest.keyPress(widget, Qt.Key_A)
        QTest.keyRelease(widget, Qt.Key_A)
        wheel = QtGui.QWheelEvent(QtCore.QPointF(70, 60), QtCore.QPointF(widget.mapToGlobal(QtCore.QPoint(70, 60))),
                                  QtCore.QPoint(), QtCore.QPoint(0, 120), Qt.NoButton, Qt.NoModifier,
                                  Qt.NoScrollPhase, False)
        QtWidgets.QApplication.sendEvent(widget, wheel)
        names = [entry[0] for entry in log]
        self.assertEqual(names[0], "move")
        self.assertEqual(log[0][1:], (120, 90))
        self.assertEqual(log[1][:4], ("press", 120, 90, Qt.LeftButton))
        self.assertEqual(log[2], ("release", 120, 90, Qt.LeftButton))
        self.assertIn(("double", 40, 30, Qt.RightButton), log)
        self.assertEqual(log[-3:], [("key press", Qt.Key_A), ("key release", Qt.Key_A), ("wheel", 70.0, 60.0, 120)])
        # One tool, made once: the handlers answered for the same object.
        self.assertEqual(len(factory.tools), 1)
        # It draws over the map with the window's painter.
        widget.repaint()
        self.assertIn((None, "QPainter", True), factory.tools[0].paints)

        # Events of other kinds reach no handler; the base dispatch leaves them.
        tool = factory.tools[0]
        del log[:]
        for event in (QtGui.QPaintEvent(QtCore.QRect(0, 0, 10, 10)), QtCore.QEvent(QtCore.QEvent.Enter)):
            with self.subTest(event.type()):
                self.assertFalse(tool.handleEvent_impl(event))
        self.assertEqual(log, [])

    def test_an_event_a_tool_keeps_says_it_is_gone_once_qt_freed_it(self):
        class Keeping(qel_gui.ShadowMapTool):
            kept = []

            def mousePressEvent_impl(self, e):
                Keeping.kept.append((e, e.pos()))
                return True

        action, _, _ = self.button(Keeping)
        action.trigger()
        settle()
        widget = self.maps[0].widget()
        QTest.mousePress(widget, Qt.LeftButton, Qt.NoModifier, QtCore.QPoint(30, 20))
        QTest.mouseRelease(widget, Qt.LeftButton, Qt.NoModifier, QtCore.QPoint(30, 20))
        event, seen = Keeping.kept[-1]
        self.assertEqual(seen, QtCore.QPoint(30, 20))
        with self.assertRaises(RuntimeError):
            event.pos()
        # An event the script made stays the script's.
        own = QtGui.QMouseEvent(QtCore.QEvent.MouseButtonPress, QtCore.QPointF(7, 9), Qt.LeftButton,
                                Qt.LeftButton, Qt.NoModifier)
        QtWidgets.QApplication.sendEvent(widget, own)
        self.assertEqual(own.pos(), QtCore.QPoint(7, 9))

    def test_a_tool_that_handles_presses_only_declines_the_rest(self):
        tool = PressesOnly()
        at = QtCore.QPointF(5, 5)
        mouse = [QtGui.QMouseEvent(kind, at, Qt.LeftButton, Qt.LeftButton, Qt.NoModifier)
                 for kind in (QtCore.QEvent.MouseButtonPress, QtCore.QEvent.MouseButtonRelease,
                              QtCore.QEvent.MouseMove, QtCore.QEvent.MouseButtonDblClick)]
        keys = [QtGui.QKeyEvent(kind, Qt.Key_B, Qt.NoModifier) for kind in (QtCore.QEvent.KeyPress,
                                                                             QtCore.QEvent.KeyRelease)]
        wheel = QtGui.QWheelEvent(at, at, QtCore.QPoint(), QtCore.QPoint(0, 120), Qt.NoButton, Qt.NoModifier,
                                  Qt.NoScrollPhase, False)
        answers = [tool.handleEvent_impl(event) for event in mouse + keys + [wheel]]
        self.assertEqual(answers, [True, False, False, False, False, False, False])
        self.assertEqual(tool.presses, 1)
        # The public handlers call the overridable ones.
        self.assertTrue(tool.mousePressEvent(mouse[0]))
        self.assertFalse(tool.mouseReleaseEvent(mouse[1]))
        self.assertEqual(tool.presses, 2)
        self.assertTrue(tool.canDeactivate_impl(qel_gui.InteractionType.WindowClose))

    def test_a_handler_that_raises_is_printed_and_uses_nothing(self):
        class Raising(qel_gui.ShadowMapTool):
            def mousePressEvent_impl(self, e):
                raise ValueError("no such layer")

        press = QtGui.QMouseEvent(QtCore.QEvent.MouseButtonPress, QtCore.QPointF(5, 5), Qt.LeftButton,
                                  Qt.LeftButton, Qt.NoModifier)
        printed = io.StringIO()
        with contextlib.redirect_stderr(printed):
            self.assertFalse(Raising().handleEvent_impl(press))
        self.assertIn("ValueError: no such layer", printed.getvalue())

    def test_in_snap_mode_a_press_near_a_node_snaps_to_the_node_gdal_reads(self):
        source = ogr.Open(self.geoms)
        nodes = []
        for feature in source.GetLayer(0):
            geometry = feature.GetGeometryRef()
            if geometry.GetGeometryName() == "MULTILINESTRING":
                nodes.append(geometry.GetGeometryRef(1).GetPoint_2D(1))
        node = nodes[0]  # (5 6), alone on the map
        log = []
        action, _, _ = self.button(lambda: Recorder(log))
        action.trigger()
        view = self.maps[0]
        widget = view.widget()
        near = self.device(view, *node) + QtCore.QPoint(2, -1)
        far = self.device(view, *node) + QtCore.QPoint(60, 40)
        try:
            for snap, at, snapped in ((True, near, True), (True, far, False), (False, near, False)):
                with self.subTest(snap=snap, at=(at.x(), at.y())):
                    widget.setProperty("snapMode", snap)
                    del log[:]
                    QTest.mousePress(widget, Qt.LeftButton, Qt.NoModifier, at)
                    QTest.mouseRelease(widget, Qt.LeftButton, Qt.NoModifier, at)
                    (_, _, _, _, was_snapped, point) = log[0]
                    self.assertEqual(was_snapped, snapped)
                    if snapped:
                        self.assertAlmostEqual(point.x(), node[0], places=9)
                        self.assertAlmostEqual(point.y(), node[1], places=9)
                    else:
                        self.assertTrue(point.isNull())
        finally:
            widget.setProperty("snapMode", False)

    def test_each_map_window_gets_a_tool_of_its_own(self):
        log = []
        action, factory, _ = self.button(lambda: Recorder(log))
        action.trigger()
        self.manager.activate(self.maps[1])
        settle()
        widgets = [entry[1] for entry in log if entry[0] == "activate"]
        self.assertEqual(widgets, [self.maps[0].widget(), self.maps[1].widget()])
        self.assertEqual(len(factory.tools), 2)
        self.assertIsNot(factory.tools[0], factory.tools[1])
        # The first went with its window's turn; the second serves the second window.
        self.assertEqual(factory.tools[1].shadow_view().widget(), self.maps[1].widget())
        with self.assertRaises(RuntimeError) as gone:
            factory.tools[0].shadow_view()
        self.assertEqual(str(gone.exception),
                         "Internal object of type 'norvia::python::gui::ShadowMapTool' does not exist")

    def test_a_tool_that_refuses_stays_on_when_another_tool_is_clicked(self):
        log = []
        action, factory, _ = self.button(lambda: Recorder(log))
        pan = self.gui.find_action_by_id("Pan")
        self.assertIsNotNone(pan)
        action.trigger()
        tool = factory.tools[0]
        for refuse in (True, False):
            with self.subTest(refuse=refuse):
                tool.refuse = refuse
                del log[:]
                pan.trigger()
                settle()
                self.assertIn(("asked", qel_gui.InteractionType.ActionClick), log)
                self.assertEqual(action.isChecked(), refuse)
                self.assertEqual(pan.isChecked(), not refuse)
                self.assertEqual(("deactivate",) in log, not refuse)
        pan.setChecked(False)

    def test_a_removed_button_takes_its_action_and_live_tools_at_the_next_turn(self):
        log = []
        action, factory, bar = self.button(lambda: Recorder(log), name="removedTool")
        action.trigger()
        tool = factory.tools[0]
        bar.remove(action)
        self.assertTrue(shiboken2.isValid(action))
        settle()
        self.assertFalse(shiboken2.isValid(action))
        self.assertIsNone(self.gui.find_action_by_id("removedTool"))
        with self.assertRaises(RuntimeError):
            tool.isSnapped()
        # The window's events reach no script any more.
        del log[:]
        QTest.mousePress(self.maps[0].widget(), Qt.LeftButton, Qt.NoModifier, QtCore.QPoint(30, 30))
        self.assertEqual(log, [])

    def test_a_reset_makes_the_checked_tool_anew(self):
        log = []
        action, factory, _ = self.button(lambda: Recorder(log))
        action.trigger()
        qel_gui.ShadowToolFactory.requestReset()
        self.assertEqual(len(factory.tools), 1)
        settle()
        self.assertEqual(len(factory.tools), 2)
        self.assertEqual([entry[0] for entry in log], ["activate", "deactivate", "activate"])

    def test_a_factory_that_gives_no_new_tool_leaves_the_window_without_one(self):
        shared = PressesOnly()
        cases = [("none", lambda: None), ("not a tool", lambda: "tool"), ("the same tool twice", lambda: shared)]
        for name, make in cases:
            with self.subTest(name):
                action, factory, _ = self.button(make, name="noTool")
                if name == "the same tool twice":
                    action.trigger()  # the first window takes it
                    self.manager.activate(self.maps[1])
                    settle()
                else:
                    action.trigger()
                widget = self.manager.active().widget()
                QTest.mousePress(widget, Qt.LeftButton, Qt.NoModifier, QtCore.QPoint(30, 30))
                self.assertGreaterEqual(len(factory.tools), 1)
                self.assertEqual(shared.presses, 0)
                action.setChecked(False)
                self.doCleanups()
                self.manager.activate(self.maps[0])
                settle()


if __name__ == "__main__":
    unittest.main()
