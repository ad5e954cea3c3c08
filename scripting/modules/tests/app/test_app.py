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

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

from osgeo import ogr  # noqa: E402
from PySide2 import QtCore, QtGui, QtWidgets  # noqa: E402

app = QtWidgets.QApplication(["vantro-app-tests"])

import vantro  # noqa: E402
from PySide2.QtPrintSupport import QPrinter  # noqa: E402
from vantro import qel_app, qel_core_dp, qel_core_geometry, qel_cs, qel_gui, qel_render  # noqa: E402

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

    def test_points_snap_onto_the_node_gdal_reads_only_in_snap_mode(self):
        view = self.map_view()
        view.showAll()
        view.waitForRender()
        widget = view.widget()
        device = view.sceneToDeviceTransform().map(QtCore.QPointF(4, 5))  # POINT (4 5), feature 3
        near = view.deviceToSceneTransform().map(device + QtCore.QPointF(2, 1))
        table = next(v for v in self.views() if isinstance(v, qel_gui.ShadowTableView))
        try:
            for snap, expected in ((True, QtCore.QPointF(4, 5)), (False, near)):
                with self.subTest(snap=snap):
                    widget.setProperty("snapMode", snap)
                    moved = qel_gui.ShadowViewPointsHelper(view).normalize(near, QtGui.QPolygonF())
                    self.assertAlmostEqual(moved.x(), expected.x())
                    self.assertAlmostEqual(moved.y(), expected.y())
            widget.setProperty("snapMode", True)
            for other in (table, None):
                with self.subTest(view=other):
                    self.assertEqual(qel_gui.ShadowViewPointsHelper(other).normalize(near), near)
        finally:
            widget.setProperty("snapMode", False)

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

    # ---- maps, layers, legends and reports a script makes

    def geoms_map_view(self):
        layer = qel_render.ShadowVectorLayer(self.table("all_geoms"))
        view = self.gui.createMapView(qel_render.ShadowMap([layer]))
        self.window.add(view)
        self.addCleanup(lambda: qel_gui.ShadowWidgetManager(self.gui).close(view))
        view.showAll()
        view.waitForRender()
        return view

    def test_a_script_s_map_shows_in_windows_over_copies_of_its_own(self):
        layer = qel_render.ShadowVectorLayer(self.table("all_geoms"))
        dataset = ogr.Open(self.geoms)
        min_x, max_x, min_y, max_y = dataset.GetLayer(0).GetExtent()
        self.assertEqual(layer.bounds(), (min_x, min_y, max_x - min_x, max_y - min_y))
        self.assertEqual((layer.get_name(), layer.data_object().name()), ("all_geoms", "all_geoms"))
        script_map = qel_render.ShadowMap([layer])
        script_map.set_distance_unit(qel_cs.ShadowLinearUnit.mile())
        qel_render.ShadowMap.custom_labels(script_map).setParams(script_map.layers()[0], 1, {"expression": "X"})
        views = [self.gui.createMapView(script_map) for _ in range(2)]
        for view in views:
            self.window.add(view)
        settle()
        views[0].setSceneRect((0, 0, 2, 2))
        views[1].setSceneRect((-1, -1, 20, 20))
        self.assertNotEqual(views[0].sceneRect(), views[1].sceneRect())
        # Each window shows a copy: renaming a window's layer leaves the script's map and the other window alone.
        shown = qel_gui.ShadowMapView.map(views[0])
        # The copies measure in the map's units and keep its custom labels.
        self.assertEqual(shown.get_distance_unit().unitCode(), qel_cs.ShadowLinearUnit.mile().unitCode())
        label = qel_render.ShadowMap.custom_labels(shown).getParams(shown.layers()[0], 1)
        self.assertEqual(label.get("expression"), "X")
        shown.layers()[0].set_name("renamed")
        self.assertEqual([l.get_name() for l in script_map.layers()], ["all_geoms"])
        self.assertEqual([l.get_name() for l in views[1].map().layers()], ["all_geoms"])
        self.assertIsNone(views[0].editableLayer())
        shown.set_editableLayer(shown.layers()[0])
        gone_layer = shown.layers()[0]
        self.assertEqual(views[0].editableLayer().get_name(), "renamed")
        manager = qel_gui.ShadowWidgetManager(self.gui)
        for view in views:
            manager.close(view)
        settle()
        # The window's map went with it, and its layers: such a layer adds nothing.
        self.assertFalse(shown.isValid())
        before = len(manager.views())
        self.assertIsNone(self.window.addLayerNewMap(gone_layer))
        self.assertEqual(len(manager.views()), before)
        with self.assertRaises(RuntimeError) as gone:
            self.gui.createMapView(shown)
        self.assertEqual(str(gone.exception), "Internal object of type 'N6norvia6render3MapE' does not exist")
        self.assertTrue(script_map.isValid())

    def test_layers_go_into_a_new_or_the_current_map_window(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        before = len(manager.views())
        layer = qel_render.ShadowVectorLayer(self.table("first_table"))
        new = self.window.addLayerNewMap(layer)
        self.addCleanup(lambda: manager.close(new))
        settle()
        self.assertEqual(len(manager.views()), before + 1)
        self.assertEqual([l.get_name() for l in new.map().layers()], ["first_table"])
        manager.activate(new)
        settle()
        current = self.window.addLayerCurrentMap(qel_render.ShadowVectorLayer(self.table("all_geoms")))
        self.assertEqual(current.widget(), new.widget())
        self.assertEqual(sorted(l.get_name() for l in new.map().layers()), ["all_geoms", "first_table"])
        manager.close(new)
        settle()
        self.assertEqual(len(manager.views()), before)

    def test_legends_of_a_legend_window_are_listed_added_replaced_and_removed(self):
        view = self.geoms_map_view()
        legends = self.gui.createLegendView(view)
        self.window.add(legends)
        self.addCleanup(lambda: qel_gui.ShadowWidgetManager(self.gui).close(legends))
        # The window starts with the legend of the map's visible layers.
        self.assertEqual(legends.count(), 1)
        self.assertEqual(qel_gui.ShadowLegendView.at(legends, 0).rows(), ["all_geoms"])
        layer = view.map().layers()[0]
        appended = qel_render.ShadowLegend(layer)
        self.assertEqual(appended.get_caption(), "Legend all_geoms")
        legends.append(appended)
        del appended
        # The window owns what it took.
        self.assertEqual(legends.count(), 2)
        self.assertEqual(legends.at(1).get_caption(), "Legend all_geoms")
        substitute = qel_render.ShadowLegend(layer)
        substitute.set_caption("Roads")
        legends.replace(0, substitute)
        self.assertEqual([legends.at(i).get_caption() for i in range(2)], ["Roads", "Legend all_geoms"])
        # What replaced stays the script's: it goes with its wrapper.
        del substitute
        self.assertEqual(legends.count(), 1)
        legends.remove(0)
        self.assertEqual(legends.count(), 0)
        for call in (lambda: legends.at(0), lambda: legends.remove(-1),
                     lambda: legends.replace(3, qel_render.ShadowLegend(layer))):
            with self.assertRaises(IndexError):
                call()

    def test_a_report_window_s_scale_printer_borders_and_rulers(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        report = qel_render.ShadowReport()
        report.set_name("Sheet")
        view = self.gui.createReportView(report)
        self.window.add(view)
        self.addCleanup(lambda: manager.close(view))
        settle()
        self.assertEqual(qel_gui.ShadowReportView.report(view).get_name(), "Sheet")
        self.assertAlmostEqual(view.viewScale(), 100)
        width = view.widget().minimumWidth()
        view.setViewScale(50)
        self.assertAlmostEqual(view.viewScale(), 50)
        self.assertLess(view.widget().minimumWidth(), width * 0.6)
        with self.assertRaises(RuntimeError):
            view.setViewScale(0)
        printer = view.get_printer()
        self.assertIsInstance(printer, QPrinter)
        page = printer.pageLayout().fullRect(QtGui.QPageLayout.Millimeter)
        self.assertEqual((round(page.width()), round(page.height())), (210, 297))
        landscape = QPrinter()
        landscape.setPageSize(QtGui.QPageSize(QtGui.QPageSize.A4))
        landscape.setPageOrientation(QtGui.QPageLayout.Landscape)
        landscape.setCopyCount(3)
        view.set_printer(landscape)
        own = view.get_printer()
        self.assertEqual((own.pageLayout().orientation(), own.copyCount()), (QtGui.QPageLayout.Landscape, 3))
        settle()
        # The report takes the printer's page: the sheet lies wide.
        self.assertGreater(view.widget().minimumWidth(), view.widget().minimumHeight())

        def corner():
            settle()
            return view.widget().grab().toImage().pixelColor(4, 4)
        ruled = corner()
        for get, set_ in (("showLayoutRuler", "setShowLayoutRuler"), ("showLayoutBorders", "setShowLayoutBorders")):
            with self.subTest(get):
                self.assertTrue(getattr(view, get)())
                getattr(view, set_)(False)
                self.assertFalse(getattr(view, get)())
        # Without rulers the corner shows the window's own colour.
        self.assertNotEqual(corner(), ruled)
        view.setShowLayoutRuler(True)
        self.assertEqual(corner(), ruled)
        manager.close(view)
        settle()
        self.assertFalse(report.isValid())

    def test_a_text_s_screen_rectangle_and_point_size_follow_its_style_and_the_zoom(self):
        view = self.geoms_map_view()
        features = {f.id(): f for f in self.table("all_geoms").items()}
        # Feature 13 of GDAL (ours count from 0) is the text "text" in a 12 point font.
        text = features[12]
        self.assertEqual(text["+geometry"].class_id(), "Text")
        style = text["+style"]
        archive = style.text()

        def variant(font, size):
            changed = archive.replace('font : "bla,12,-1,5,75,0,0,0,0,0"', 'font : "%s"' % font)
            return qel_core_geometry.ShadowStyle.fromText("OverrideTorvelTextStyle",
                                                          changed.replace("fontSize : 16", "fontSize : %d" % size))

        to_device = view.sceneToDeviceTransform()
        x, y, width, height = view.getTextRect((1, 1), "text", style)
        corner = to_device.map(QtCore.QPointF(x, y + height))
        self.assertAlmostEqual(corner.x(), to_device.map(QtCore.QPointF(1, 1)).x())
        self.assertAlmostEqual(corner.y(), to_device.map(QtCore.QPointF(1, 1)).y())
        pixel_points = 16 * 72 / app.primaryScreen().logicalDotsPerInch()
        # A font sized in pixels takes its Font clause's size, and its pixels when the clause says 0.
        for name, font, size, points in [("points", "bla,12,-1,5,75,0,0,0,0,0", 16, 12),
                                         ("the Font clause", "bla,-1,16,5,75,0,0,0,0,0", 20, 20),
                                         ("pixels", "bla,-1,16,5,75,0,0,0,0,0", 0, pixel_points)]:
            with self.subTest(name):
                rect = view.getTextRect((1, 1), "text", variant(font, size))
                self.assertAlmostEqual(rect[2] / width, points / 12)
                self.assertAlmostEqual(rect[3] / height, points / 12)
        near = view.textPoints(text["+geometry"], style)
        self.assertGreater(near, 0)
        view.setZoom(view.zoom() / 2)
        # Twice as near: the same text on the screen needs twice the points, in half the map rectangle.
        self.assertAlmostEqual(view.textPoints(text["+geometry"], style), 2 * near, delta=0.1)
        self.assertAlmostEqual(view.getTextRect((1, 1), "text", style)[2], width / 2)
        other = features[0]["+style"]
        self.assertEqual(view.getTextRect((1, 1), "text", other), (0.0, 0.0, 0.0, 0.0))
        self.assertEqual(view.textPoints(text["+geometry"], other), -1.0)

    def test_selection_edits_announce_the_selection_s_table(self):
        selection = qel_gui.ShadowSelectionManager(self.gui)
        geoms, first = self.table("all_geoms"), self.table("first_table")
        selection.clear()
        heard = []
        selection.tableAdded.connect(lambda table: heard.append(("added", table.name())))
        selection.tableRemoved.connect(lambda table: heard.append(("removed", table.name())))
        selection.selectionChanged.connect(lambda: heard.append("changed"))
        cases = [
            ("a first table", lambda: selection.set(geoms, [3, -2]), [("added", "all_geoms"), "changed"]),
            ("fewer of its ids", lambda: selection.set(geoms, [3]), ["changed"]),
            ("ids already selected", lambda: selection.add(geoms, [3]), ["changed"]),
            ("ids not selected", lambda: selection.remove(geoms, [7]), ["changed"]),
            ("another table's ids", lambda: selection.remove(first, [3]), []),
            ("the last id", lambda: selection.remove(geoms, [3]), ["changed", ("removed", "all_geoms")]),
            ("another table", lambda: selection.set(first, [0]), [("added", "first_table"), "changed"]),
            # One change, though two tables' selections changed.
            ("back to the first table", lambda: selection.set(geoms, [1]), [("added", "all_geoms"), "changed"]),
            ("a click's way: the table's list", lambda: qel_gui.ShadowGuiUtils.selectByRect(
                self.geoms_map_view(), (-10, -10, 100, 100)), ["changed"]),
        ]
        for name, edit, expected in cases:
            with self.subTest(name):
                del heard[:]
                edit()
                settle()
                self.assertEqual(heard, expected)
        selection.set(geoms, [3, -2])
        # The transient id comes back as given, in the table's order.
        self.assertEqual(sorted(selection.ids()), [-2, 3])
        selection.clear()


if __name__ == "__main__":
    unittest.main()
