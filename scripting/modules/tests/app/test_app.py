"""A Python process that builds the application as the program does (its
QApplication, the program's settings on it, the Gui with the build's
plug-ins, the main window), opens a workspace written here and drives its
windows, the selection and workspaces, checked against GDAL."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

_sandbox = tempfile.TemporaryDirectory(prefix="vantro-app-")
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
    os.environ[name] = os.path.join(_sandbox.name, name.lower())
    os.makedirs(os.environ[name], mode=0o700)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from osgeo import ogr  # noqa: E402
from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402

app = QtWidgets.QApplication(["vantro-app-tests"])

import vantro  # noqa: E402
from vantro import qel_app, qel_core_dp, qel_cs, qel_gui  # noqa: E402

ogr.UseExceptions()
TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")

# Two tables of the shared samples: a map window over all_geoms, a table
# window over first_table.
WORKSPACE = """<?xml version="1.0"?>
<Workspace version="1">
  <Sources>
    <Source id="s1" kind="TabFile" name="all_geoms" provider="TabDataProvider" file="{geoms}"/>
    <Source id="s2" kind="TabFile" name="first_table" provider="TabDataProvider" file="{first}"/>
  </Sources>
  <Maps>
    <Map id="m1" editableLayer="-1"><Viewport centerX="2" centerY="2.5" scale="0.05"/><Layer source="s1"/></Map>
  </Maps>
  <Windows>
    <Window id="w1" kind="Map" map="m1" active="true" x="0" y="0" width="500" height="400" state="0"/>
    <Window id="w2" kind="Table" source="s2" active="false" x="500" y="0" width="300" height="300" state="0"/>
  </Windows>
</Workspace>
"""


def copy_table(name, target):
    for file in os.listdir(TAB_DIR):
        if os.path.splitext(file)[0] == name:
            shutil.copy(os.path.join(TAB_DIR, file), target)
            os.chmod(os.path.join(target, file), 0o644)
    return os.path.join(target, name + ".tab")


def settle():
    for _ in range(5):
        app.processEvents()


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        cls.folder = tempfile.mkdtemp(dir=_sandbox.name)
        cls.geoms = copy_table("all_geoms", cls.folder)
        cls.first = copy_table("first_table", cls.folder)
        cls.workspace = os.path.join(cls.folder, "fixture.mws")
        with open(cls.workspace, "w", encoding="utf-8") as out:
            out.write(WORKSPACE.format(geoms=cls.geoms, first=cls.first))
        qel_gui.ShadowWorkspace(cls.gui).load_file(cls.workspace)
        settle()

    @classmethod
    def tearDownClass(cls):
        # The window, then the Gui; the QApplication goes with the process.
        cls.window.qt_object().close()
        settle()
        del cls.window
        del cls.gui

    def views(self):
        return qel_gui.ShadowWidgetManager(self.gui).views()

    def map_view(self):
        return next(v for v in self.views() if isinstance(v, qel_gui.ShadowMapView))

    def table(self, name):
        return next(t for t in self.gui.catalog().dataObjects() if t.name() == name)

    def test_the_application_carries_the_program_settings(self):
        self.assertEqual(app.applicationName(), "Norvia.GIS")
        self.assertEqual(app.organizationName(), "KOLVAT")
        self.assertEqual(app.style().objectName().lower(), "fusion")
        self.assertEqual(QtCore.QSettings.defaultFormat(), QtCore.QSettings.IniFormat)
        self.assertFalse(app.quitOnLastWindowClosed())

    def test_the_main_window_is_the_application_window(self):
        window = self.window.qt_object()
        self.assertIsInstance(window, QtWidgets.QMainWindow)
        self.assertEqual(window.objectName(), "NorviaMainWindow")
        self.assertIsNotNone(window.findChild(QtWidgets.QMdiArea))
        plain = qel_app.ShadowMainWindow(QtWidgets.QMainWindow())
        self.assertIsNone(plain.qt_object())
        with self.assertRaises(RuntimeError) as gone:
            plain.open_workspace(self.workspace)
        self.assertEqual(str(gone.exception), "Internal object of type '10MainWindow' does not exist")

    def test_the_gui_object_finds_the_window_actions_and_resources(self):
        action = self.gui.find_action_by_id("SelectAll")
        self.assertIsInstance(action, QtWidgets.QAction)
        self.assertIn(action, self.gui.all_actions())
        self.assertIsNone(self.gui.find_action_by_id("NoSuchAction"))
        names = self.gui.all_icon_names()
        self.assertIn("select_all", names)
        self.assertEqual(len(names), len(set(names)))
        for folder in (self.gui.system_resource_catalog(), self.gui.user_resource_catalog()):
            self.assertTrue(os.path.isabs(folder), folder)

    def test_views_the_gui_makes_show_in_windows_the_main_window_adds(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        before = len(manager.views())
        table_view = self.gui.createTableView(self.table("first_table"))
        legend_view = self.gui.createLegendView(self.map_view())
        for view in (table_view, legend_view):
            with self.subTest(type(view).__name__):
                window = self.window.add(view)
                self.assertIsInstance(window, QtWidgets.QMdiSubWindow)
                self.assertTrue(window.isAncestorOf(view.widget()))
        self.assertEqual(len(manager.views()), before + 2)
        self.assertEqual(table_view.dataobject().name(), "first_table")
        self.assertEqual(legend_view.mapview().widget(), self.map_view().widget())
        with self.assertRaises(RuntimeError) as refused:
            self.gui.createTableView(None)
        self.assertEqual(str(refused.exception), "Not a table")
        for view in (table_view, legend_view):
            manager.close(view)
        settle()
        self.assertEqual(len(manager.views()), before)

    def test_a_page_shows_in_a_window_of_its_own_titled_by_its_caption(self):
        page = os.path.join(self.folder, "note.html")
        with open(page, "w", encoding="utf-8") as out:
            out.write("<html><body><h1>Survey notes</h1><p>Sheet 12</p></body></html>")
        cases = [("Notes", page, "Notes"), ("", QtCore.QUrl.fromLocalFile(page), "Norvia.GIS")]
        for caption, url, title in cases:
            with self.subTest(title):
                browser = self.window.showHtmlUrl(caption, url)
                self.addCleanup(browser.close)
                settle()
                self.assertTrue(browser.isWindow() and browser.isVisible())
                self.assertEqual(browser.windowTitle(), title)
                self.assertIn("Survey notes", browser.toPlainText())

    def test_a_report_window_s_grid_and_guidelines_follow_the_script(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        self.gui.find_action_by_id("NewReport").trigger()
        settle()
        report = manager.views()[-1]
        self.assertIsInstance(report, qel_gui.ShadowReportView)
        for get, set_ in (("showMesh", "setShowMesh"), ("snapToMesh", "setSnapToMesh"),
                          ("snapToGuidelines", "setSnapToGuidelines"), ("showElementsSize", "setShowElementsSize")):
            with self.subTest(get):
                was = getattr(report, get)()
                getattr(report, set_)(not was)
                self.assertEqual(getattr(report, get)(), not was)
        report.setMeshSize(7.5)
        self.assertEqual(report.meshSize(), 7.5)
        with self.assertRaises(ValueError):
            report.setMeshSize(0)
        report.addXGuideline(20)
        report.addXGuideline(40)
        report.addYGuideline(15)
        report.setXGuideline(1, 45)
        self.assertEqual((report.xGuidelines(), report.yGuidelines()), ([20.0, 45.0], [15.0]))
        with self.assertRaises(IndexError):
            report.setYGuideline(3, 1)
        # The guideline added last is the chosen one; once it is gone none is.
        self.assertTrue(report.removeSelectedGuideline())
        self.assertEqual(report.yGuidelines(), [])
        self.assertFalse(report.removeSelectedGuideline())
        report.clearGuidelines()
        self.assertEqual((report.xGuidelines(), report.yGuidelines()), ([], []))
        manager.close(report)
        settle()
        with self.assertRaises(RuntimeError) as gone:
            report.meshSize()
        self.assertIn("ReportViewE' does not exist", str(gone.exception))

    def test_a_dock_joins_once_with_its_panels_menu_entry(self):
        dock = QtWidgets.QDockWidget("Script panel")

        def menus():
            return [w for w in dock.toggleViewAction().associatedWidgets() if isinstance(w, QtWidgets.QMenu)]

        self.assertTrue(self.window.addDockWidget(dock, QtCore.Qt.LeftDockWidgetArea, None))
        self.assertEqual(len(menus()), 1)
        self.assertFalse(self.window.addDockWidget(dock, QtCore.Qt.RightDockWidgetArea, None))
        self.assertEqual(len(menus()), 1)
        self.assertEqual(self.window.qt_object().dockWidgetArea(dock), QtCore.Qt.LeftDockWidgetArea)
        self.window.removeDockWidget(dock)
        self.assertEqual(menus(), [])

    def test_the_engine_s_connection_counts_an_open_table_as_gdal_does(self):
        from PySide2 import QtSql
        query = QtSql.QSqlQuery(self.gui.database())
        self.assertTrue(query.exec_("SELECT count(*) FROM all_geoms"), query.lastError().text())
        self.assertTrue(query.next())
        dataset = ogr.Open(self.geoms)
        self.assertEqual(query.value(0), len(list(dataset.GetLayer(0))))

    def test_the_workspace_opens_its_windows_in_order(self):
        views = self.views()
        self.assertEqual([type(v) for v in views], [qel_gui.ShadowMapView, qel_gui.ShadowTableView])
        self.assertEqual(views[1].dataobject().name(), "first_table")
        self.assertEqual(sorted(t.name() for t in self.gui.catalog().dataObjects()), ["all_geoms", "first_table"])

    def test_activating_a_window_makes_it_the_active_one(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        for view in manager.views():
            with self.subTest(type(view).__name__):
                manager.activate(view)
                settle()
                self.assertIsInstance(manager.active(), type(view))
                self.assertEqual(manager.active().widget(), view.widget())

    def test_the_map_view_places_its_scene(self):
        view = self.map_view()
        view.setSceneRect((10, 20, 100, 50))
        self.assertEqual(view.center(), (60.0, 45.0))
        x, y, width, height = view.sceneRect()
        self.assertTrue(x <= 10 and y <= 20 and x + width >= 110 and y + height >= 70)
        view.setZoomAndCenter(40, (5, 5))
        self.assertEqual(view.center(), (5.0, 5.0))
        self.assertAlmostEqual(view.zoom(), 40)
        # The sample's system counts in metres.
        self.assertAlmostEqual(view.zoom(qel_cs.ShadowLinearUnit.kilometer()), 0.04)
        view.setZoom(2, qel_cs.ShadowLinearUnit.centimeter())
        self.assertAlmostEqual(view.zoom(), 0.02)
        with self.assertRaises(RuntimeError):
            view.zoom(qel_cs.ShadowLinearUnit.degree())
        view.setZoom(40)
        # A pan across (5, -5) of the map shows what lay (5, -5) before the centre.
        view.offset(5, -5)
        self.assertEqual(view.center(), (0.0, 10.0))
        scale = view.scale()
        self.assertGreater(scale, 0)
        self.assertEqual(float("%.3g" % scale), scale)

    def test_show_all_shows_gdal_extent_and_a_vertex_is_drawn_where_the_transform_puts_it(self):
        view = self.map_view()
        view.showAll()
        view.waitForRender()
        dataset = ogr.Open(self.geoms)
        min_x, max_x, min_y, max_y = dataset.GetLayer(0).GetExtent()
        x, y, width, height = view.sceneRect()
        self.assertTrue(x <= min_x and y <= min_y and x + width >= max_x and y + height >= max_y)
        picture = view.widget().grab().toImage()
        white = picture.pixelColor(1, 1)
        device = view.sceneToDeviceTransform().map(QtCore.QPointF(4, 5))  # POINT (4 5), feature 3
        near = [picture.pixelColor(int(device.x()) + dx, int(device.y()) + dy)
                for dx in range(-2, 3) for dy in range(-2, 3)]
        self.assertTrue(any(c != white for c in near))
        back = view.deviceToSceneTransform().map(device)
        self.assertAlmostEqual(back.x(), 4)
        self.assertAlmostEqual(back.y(), 5)

    def test_the_selection_is_replaced_extended_and_shrunk(self):
        selection = qel_gui.ShadowSelectionManager(self.gui)
        geoms, first = self.table("all_geoms"), self.table("first_table")
        selection.set(geoms, [3, 1, 3])
        self.assertEqual(selection.ids(), [1, 3])
        self.assertEqual(selection.table().name(), "all_geoms")
        selection.add(geoms, [2])
        self.assertEqual(selection.ids(), [1, 2, 3])
        with self.assertRaises(RuntimeError) as other:
            selection.add(first, [0])
        # The interface speaks English here.
        self.assertEqual(str(other.exception), "An attempt to add records of another table to the selection")
        # Another table's ids are no business of this selection.
        selection.remove(first, [3])
        self.assertEqual(selection.ids(), [1, 2, 3])
        selection.remove(geoms, [1, 3])
        self.assertEqual(selection.count(), 1)
        for edit in (selection.set, selection.add, selection.remove):
            with self.subTest(edit.__name__), self.assertRaises(RuntimeError) as refused:
                edit(None, [1])
            self.assertEqual(str(refused.exception), "Not a table")
        selection.remove(geoms, [2])
        self.assertIsNone(selection.table())
        with self.assertRaises(RuntimeError):
            selection.add(geoms, [1])
        selection.set(geoms, [4])
        selection.set(geoms, [])
        self.assertEqual(selection.count(), 0)

    def test_signals_come_once_per_change(self):
        view = self.map_view()
        self.addCleanup(view.setCoordSystem, view.coordsystem())
        selection = qel_gui.ShadowSelectionManager(self.gui)
        manager = qel_gui.ShadowWidgetManager(self.gui)
        heard = []
        view.sceneChanged.connect(lambda: heard.append("scene"))
        view.coordSystemChanged.connect(lambda: heard.append("system"))
        selection.selectionChanged.connect(lambda: heard.append("selection"))
        manager.activeWidgetChanged.connect(lambda active: heard.append(type(active).__name__))
        manager.countChanged.connect(lambda: heard.append("count"))
        cases = [
            ("a zoom about a new centre", lambda: view.setZoomAndCenter(30, (1, 2)), ["scene"]),
            ("another system", lambda: view.setCoordSystem(vantro.orvex_factory().fromEpsg(3857)), ["system"]),
            ("a selection", lambda: selection.set(self.table("all_geoms"), [1]), ["selection"]),
            ("a new table window", lambda: self.window.add(self.gui.createTableView(self.table("first_table"))),
             ["count"]),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                del heard[:]
                change()
                settle()
                for kind in expected:
                    self.assertEqual(heard.count(kind), 1, heard)
        del heard[:]
        manager.activate(view)
        settle()
        self.assertIn("ShadowMapView", heard)
        selection.clear()
        newest = manager.views()[-1]
        del heard[:]
        manager.close(newest)
        settle()
        self.assertEqual(heard.count("count"), 1, heard)

    def test_the_mouse_selects_what_lies_under_it_as_gdal_has_it(self):
        view = self.map_view()
        view.showAll()
        view.waitForRender()
        selection = qel_gui.ShadowSelectionManager(self.gui)
        self.addCleanup(selection.clear)
        dataset = ogr.Open(self.geoms)
        layer = dataset.GetLayer(0)
        box = (3.9, 4.9, 0.2, 0.2)
        ring = ogr.CreateGeometryFromWkt("POLYGON ((3.9 4.9,4.1 4.9,4.1 5.1,3.9 5.1,3.9 4.9))")
        meeting = [f.GetFID() - 1 for f in layer if f.GetGeometryRef().Intersects(ring)]
        self.assertGreaterEqual(len(meeting), 2)
        qel_gui.ShadowGuiUtils.selectByRect(view, box)
        self.assertEqual(selection.ids(), meeting)
        # A click at POINT (0 1) selects one feature GDAL has there.
        point = view.sceneToDeviceTransform().map(QtCore.QPointF(0, 1))
        click = QtGui.QMouseEvent(QtCore.QEvent.MouseButtonRelease, point, QtCore.Qt.LeftButton, QtCore.Qt.LeftButton,
                                  QtCore.Qt.NoModifier)
        qel_gui.ShadowGuiUtils.selectByMouseClick(view, click)
        (picked,) = selection.ids()
        feature = layer.GetFeature(picked + 1)
        self.assertLess(feature.GetGeometryRef().Distance(ogr.CreateGeometryFromWkt("POINT (0 1)")), 0.05)
        # A table window selects nothing.
        table_view = next(v for v in self.views() if isinstance(v, qel_gui.ShadowTableView))
        qel_gui.ShadowGuiUtils.selectByRect(table_view, (-10, -10, 20, 20))
        self.assertEqual(selection.ids(), [picked])

    def test_the_pointer_over_the_map_is_reported_in_map_coordinates(self):
        view = self.map_view()
        view.setZoomAndCenter(40, (5, 5))
        heard = []
        view.mouseMoved.connect(lambda x, y: heard.append((x, y)))
        for target in ((5, 5), (-3, 12.5)):
            with self.subTest(target):
                del heard[:]
                point = view.sceneToDeviceTransform().map(QtCore.QPointF(*target))
                move = QtGui.QMouseEvent(QtCore.QEvent.MouseMove, point, QtCore.Qt.NoButton, QtCore.Qt.NoButton,
                                         QtCore.Qt.NoModifier)
                QtWidgets.QApplication.sendEvent(view.widget(), move)
                (got,) = heard
                for value, expected in zip(got, target):
                    self.assertAlmostEqual(value, expected, places=6)

    def test_the_selected_features_are_those_gdal_gives_for_their_ids(self):
        selection = qel_gui.ShadowSelectionManager(self.gui)
        geoms = self.table("all_geoms")
        selection.set(geoms, [0, 2])
        # The table's ids count from 0, GDAL's from 1.
        dataset = ogr.Open(self.geoms)
        layer = dataset.GetLayer(0)
        features = [layer.GetFeature(i + 1) for i in selection.ids()]
        expected = [feature.GetGeometryRef().ExportToWkt() for feature in features]
        self.assertEqual(expected, ["POINT (0 1)", "POINT (4 5)"])
        self.assertTrue(self.map_view().showSelection())
        x, y, width, height = self.map_view().sceneRect()
        self.assertTrue(x <= 0 and x + width >= 4 and y <= 1 and y + height >= 5)
        selection.clear()

    def test_the_workspace_saves_as_the_schema_wants_and_names_the_tables(self):
        text = qel_gui.ShadowWorkspace(self.gui).save_string()
        self.assertIn(self.geoms, text)
        self.assertIn(self.first, text)
        saved = os.path.join(self.folder, "saved.mws")
        qel_gui.ShadowWorkspace(self.gui).save_file(saved)
        check = subprocess.run(["xmllint", "--noout", "--schema", os.environ["NORVIA_WORKSPACE_XSD"], saved],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)

    def test_a_process_without_a_main_window_opens_the_saved_workspace_s_tables(self):
        text = qel_gui.ShadowWorkspace(self.gui).save_string()
        script = (
            "import json, sys\n"
            "from vantro import qel_gui\n"
            "gui = qel_gui.ShadowGui.create()\n"
            "gui.initialize()\n"
            "qel_gui.ShadowWorkspace(gui).load_string(sys.stdin.read())\n"
            "print(json.dumps(sorted([t.name(), len(t), t.provider()] for t in gui.catalog().dataObjects())))\n")
        run = subprocess.run([sys.executable, "-c", script], input=text, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        here = sorted([t.name(), len(t), t.provider()] for t in self.gui.catalog().dataObjects())
        self.assertEqual(json.loads(run.stdout.strip().splitlines()[-1]), here)

    def test_a_closed_window_leaves_a_view_that_answers_empty(self):
        qel_gui.ShadowWorkspace(self.gui).load_string(WORKSPACE.format(geoms=self.geoms, first=self.first))
        settle()
        manager = qel_gui.ShadowWidgetManager(self.gui)
        views = manager.views()
        self.assertGreaterEqual(len(views), 3)
        last = views[-1]
        manager.close(last)
        settle()
        self.assertEqual(len(manager.views()), len(views) - 1)
        self.assertIsNone(last.widget())
        if isinstance(last, qel_gui.ShadowMapView):
            self.assertEqual((last.zoom(), last.center(), last.sceneRect()), (0.0, (0.0, 0.0), (0.0, 0.0, 0.0, 0.0)))
            last.setZoom(10)
        else:
            self.assertIsNone(last.dataobject())
        for extra in manager.views()[2:]:
            manager.close(extra)
        settle()


if __name__ == "__main__":
    unittest.main()
