"""A script's own buttons and the ready-made widgets, in a process that
builds the application with its main window: buttons join the application
and go again, follow a named state value, and outlive the script's Python
objects; the widget container, the window list, the data catalog's list and
a task's progress dialog behave as the user sees them."""

import gc
import os
import shutil
import tempfile
import unittest

from vantro_test_sandbox import sandbox as _sandbox  # noqa: E402  (before Qt reads a home)

import shiboken2  # noqa: E402
from PySide2 import QtCore, QtWidgets  # noqa: E402
from PySide2.QtTest import QTest  # noqa: E402

app = QtWidgets.QApplication(["vantro-widgets-tests"])

import vantro  # noqa: E402
from vantro import qel_app, qel_core_core, qel_gui  # noqa: E402

TAB_DIR = os.path.join(os.environ["NORVIA_TESTDATA_DIR"], "tab")


def copy_table(name, target):
    for file in os.listdir(TAB_DIR):
        if os.path.splitext(file)[0] == name:
            shutil.copy(os.path.join(TAB_DIR, file), target)
            os.chmod(os.path.join(target, file), 0o644)
    return os.path.join(target, name + ".tab")


def settle():
    for _ in range(5):
        app.processEvents()
    QtCore.QCoreApplication.sendPostedEvents(None, QtCore.QEvent.DeferredDelete)
    # Wrappers of deleted objects go too: a new object at the same address would find them.
    gc.collect()


def same(a, b):
    return a is not None and b is not None and shiboken2.getCppPointer(a)[0] == shiboken2.getCppPointer(b)[0]


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        qel_app.ShadowApplication.initialize(app)
        cls.gui = qel_gui.ShadowGui.create()
        cls.gui.initialize()
        cls.window = qel_app.ShadowMainWindow.create(cls.gui)
        cls.folder = tempfile.mkdtemp(dir=_sandbox.name)
        io = qel_core_core.ShadowIO(vantro.core())
        io.setDefaultCatalog(cls.gui.catalog())
        cls.tables = [io.openfile(copy_table(name, cls.folder)) for name in ("all_geoms", "first_table")]
        settle()

    @classmethod
    def tearDownClass(cls):
        cls.window.qt_object().close()
        settle()
        del cls.window
        del cls.gui

    def action(self, name):
        action = QtWidgets.QAction("Скрипт " + name)
        action.setObjectName(name)
        return action


class Buttons(Application):
    def test_a_button_joins_the_menus_and_goes_at_the_next_turn_after_remove(self):
        bar = qel_gui.ShadowMenuBar(self.gui)
        clicks = []
        action = self.action("scriptHello")
        action.triggered.connect(lambda: clicks.append(1))
        bar.add_button(action, None, "", "", "", "", "")
        found = self.gui.find_action_by_id("scriptHello")
        self.assertTrue(same(found, action))
        self.assertTrue(any(isinstance(w, QtWidgets.QMenu) for w in action.associatedWidgets()),
                        "reachable in a menu of the classic interface")
        found.trigger()
        self.assertEqual(clicks, [1])
        bar.remove(action)
        self.assertTrue(shiboken2.isValid(action), "deleted later, not in the call")
        settle()
        self.assertFalse(shiboken2.isValid(action))
        self.assertIsNone(self.gui.find_action_by_id("scriptHello"))

    def test_the_program_keeps_a_button_whose_python_object_is_gone(self):
        bar = qel_gui.ShadowMenuBar(self.gui)
        bar.add_button(self.action("scriptKept"), None, "", "", "", "", "")
        gc.collect()
        settle()
        kept = self.gui.find_action_by_id("scriptKept")
        self.assertIsNotNone(kept)
        self.assertEqual(kept.text(), "Скрипт scriptKept")
        del bar
        gc.collect()
        self.assertIsNotNone(self.gui.find_action_by_id("scriptKept"), "buttons outlive their menu bar")
        qel_gui.ShadowMenuBar(self.gui).remove(kept)
        settle()
        self.assertIsNone(self.gui.find_action_by_id("scriptKept"))

    def test_a_state_value_enables_and_disables_the_button(self):
        state = qel_core_core.StateObserver()
        ready = state.create("scriptReady", False)
        bar = qel_gui.ShadowMenuBar(self.gui)
        gated = self.action("scriptGated")
        free = self.action("scriptFree")
        bar.add_button(gated, None, "", "", "", "", "scriptReady")
        bar.add_button(free, None, "", "", "", "", "noSuchState")
        seen = []
        for value in (True, False, 1, ""):
            ready.setValue(value)
            seen.append(gated.isEnabled())
        self.assertEqual(seen, [True, False, True, False])
        self.assertTrue(free.isEnabled())
        bar.remove(gated)
        bar.remove(free)
        state.remove("scriptReady")
        settle()

    def test_refusals(self):
        bar = qel_gui.ShadowMenuBar(self.gui)
        with self.assertRaisesRegex(RuntimeError, "^Action is not defined for button$"):
            bar.add_button(None, None, "Scripts", "", "Tools", "", "")
        with self.assertRaises(TypeError):
            bar.add_button(self.action("scriptTool"), object(), "", "", "", "", "")

    def test_the_ribbon_s_tabs_and_groups_by_id(self):
        tabs = qel_gui.ShadowMenuBar.tabs()
        groups = qel_gui.ShadowMenuBar.groups()
        self.assertLessEqual({"Main", "Map", "Table", "Report", "Legend"}, set(tabs))
        self.assertLessEqual({"File", "Maptool", "Element"}, set(groups))
        self.assertTrue(all(isinstance(name, str) and name for name in list(tabs.values()) + list(groups.values())))


class StateValues(Application):
    def test_values_by_name_with_their_changes(self):
        state = qel_core_core.StateObserver(vantro.core())
        value = state.create("scriptCount", 1)
        self.assertEqual((value(), value.value()), (1, 1))
        self.assertIs(state.create("scriptCount", 5)(), 1)
        self.assertIsNone(state.find("scriptMissing"))
        self.assertIsNone(state.get("scriptMade")())
        self.assertLessEqual({"scriptCount", "scriptMade"}, set(state.keys()))
        heard = []
        QtCore.QObject.connect(value.qobject(), QtCore.SIGNAL("changed(QVariant)"), heard.append)
        for number in (2, 2, 3):
            value.setValue(number)
        self.assertEqual(heard, [2, 3])
        self.assertTrue(state.remove("scriptCount"))
        self.assertFalse(state.remove("scriptCount"))
        settle()
        with self.assertRaisesRegex(RuntimeError, "does not exist"):
            value()
        state.remove("scriptMade")


class Widgets(Application):
    def test_the_container_frames_the_widget_with_ok_and_cancel(self):
        for button, result in ((QtWidgets.QDialogButtonBox.Ok, QtWidgets.QDialog.Accepted),
                               (QtWidgets.QDialogButtonBox.Cancel, QtWidgets.QDialog.Rejected)):
            dialog = QtWidgets.QDialog()
            dialog.setWindowTitle("Своё")
            inner = QtWidgets.QLabel("Точки")
            inner.setWindowTitle("Выбор точек")
            qel_gui.ShadowWidgetContainer(inner, dialog)
            self.assertEqual(dialog.windowTitle(), "Выбор точек")
            layout = dialog.layout()
            self.assertTrue(same(layout.itemAt(0).widget(), inner))
            box = layout.itemAt(1).widget()
            self.assertIsInstance(box, QtWidgets.QDialogButtonBox)
            self.assertEqual(int(box.standardButtons()), 0x400400)
            dialog.show()
            QTest.mouseClick(box.button(button), QtCore.Qt.LeftButton)
            self.assertEqual(dialog.result(), result)
        with self.assertRaisesRegex(RuntimeError, "^Parent dialog is not set.$"):
            qel_gui.ShadowWidgetContainer(QtWidgets.QLabel(), None)

    def test_the_window_list_follows_the_windows_and_names_the_chosen_one(self):
        manager = qel_gui.ShadowWidgetManager(self.gui)
        opened = [self.window.add(self.gui.createTableView(t)) for t in self.tables]
        settle()
        windows = qel_gui.ShadowListWindowWidget(self.gui)
        view = windows.widget()
        self.assertIn(view.windowTitle(), ("Окна", "Windows"))

        def rows():
            model = view.model()
            return [model.data(model.index(i, 0)) for i in range(model.rowCount())]

        titles = [v.widget().windowTitle() for v in manager.views()]
        self.assertEqual(rows(), titles)
        model = view.model()
        self.assertFalse(model.data(model.index(0, 0), QtCore.Qt.DecorationRole).isNull())
        chosen = []
        windows.selectionChanged.connect(chosen.append)
        manager.close(manager.views()[0])
        settle()
        titles = [v.widget().windowTitle() for v in manager.views()]
        self.assertEqual(rows(), titles, "the list follows a closed window")
        view.selectionModel().select(model.index(len(titles) - 1, 0), QtCore.QItemSelectionModel.ClearAndSelect)
        self.assertEqual(len(chosen), 1)
        self.assertEqual(chosen[0].windowTitle(), titles[-1])
        self.assertTrue(same(chosen[0], manager.views()[-1].widget()))
        for v in manager.views():
            manager.close(v)
        settle()
        self.assertEqual(rows(), [])
        del opened

    def test_the_coordinate_system_chooser_answers_the_chosen_system_until_its_dialog_goes(self):
        factory = vantro.orvex_factory()
        wgs = factory.fromEpsg(4326)
        dialog = QtWidgets.QDialog()
        chooser = qel_gui.ShadowChooseCoordSystemWidget(wgs, dialog)
        self.assertTrue(same(dialog.layout().itemAt(0).widget(), chooser.widget()))
        self.assertEqual(factory.toEpsg(chooser.chosenCoordSystem()), 4326)
        widget = chooser.widget()
        tree = widget.findChild(QtWidgets.QTreeWidget, "coordSystemTree")
        current = tree.currentItem()
        self.assertIsNotNone(current, "opens on the given system's entry")
        category = current.parent()
        sibling = category.child(0 if category.indexOfChild(current) else 1)
        tree.setCurrentItem(sibling)
        chosen = chooser.chosenCoordSystem()
        self.assertEqual(chosen.description(), sibling.text(0))
        self.assertFalse(chosen.isEqual(wgs))
        del tree, widget, current, category, sibling
        dialog.deleteLater()
        settle()
        self.assertIsNone(chooser.chosenCoordSystem())
        self.assertIsNone(chooser.widget())
        with self.assertRaisesRegex(RuntimeError, "^Parent dialog is not set.$"):
            qel_gui.ShadowChooseCoordSystemWidget(wgs, None)

    def test_the_layer_control_shows_the_current_map_s_layers(self):
        control = qel_gui.ShadowLayerControlWidget.create(self.gui)
        activated = []
        control.mapViewActivated.connect(activated.append)
        from vantro import qel_render
        view = self.gui.createMapView(qel_render.ShadowMap([qel_render.ShadowVectorLayer(self.tables[0])]))
        self.window.add(view)
        qel_gui.ShadowWidgetManager(self.gui).activate(view)
        settle()
        widget = control.widget()
        tree = widget.findChild(QtWidgets.QTreeWidget)
        self.assertEqual([tree.topLevelItem(i).text(0) for i in range(tree.topLevelItemCount())], ["all_geoms"])
        self.assertTrue(activated and same(activated[-1].widget(), view.widget()))
        qel_gui.ShadowWidgetManager(self.gui).close(view)
        settle()

    def test_the_catalog_widget_lists_the_catalog_and_reports_the_chosen_objects(self):
        widget = qel_gui.ShadowDataCatalogWidget.create(self.gui)
        listed = widget.listWidget()
        names = [t.name() for t in self.gui.catalog().dataObjects()]
        self.assertEqual([listed.model().data(listed.model().index(i, 0)) for i in range(listed.model().rowCount())],
                         names)
        self.assertEqual(widget.dataObjectsSelected(), [])
        changes = []
        widget.selectionChanged.connect(lambda: changes.append(1))
        row = names.index("first_table")
        listed.selectionModel().select(listed.model().index(row, 0), QtCore.QItemSelectionModel.ClearAndSelect)
        self.assertGreaterEqual(len(changes), 1)
        self.assertEqual([o.name() for o in widget.dataObjectsSelected()], ["first_table"])
        listed.clearSelection()
        self.assertEqual(widget.dataObjectsSelected(), [])


class Work(qel_core_core.ShadowTask):
    def run_internally(self):
        pass


class ProgressDialogs(Application):
    def dialog(self, flags, task=None):
        spec = qel_gui.ShadowProgressSpec()
        spec.description = "Считаю точки"
        spec.window_title = "Скрипт"
        spec.flags = flags
        task = task or Work()
        return qel_gui.ShadowProgressElementFactory().make_dialog_for_task(task, spec), task

    def test_the_dialog_shows_the_task_and_its_cancel_cancels_it(self):
        dialog, task = self.dialog(0)
        wrapper = qel_core_core.ShadowProgressHandler()
        task.init_progress_handler(wrapper)
        handler = wrapper.shadow()
        handler.set_max_progress(40)
        handler.set_progress(10)
        self.assertEqual(dialog.windowTitle(), "Скрипт")
        labels = [w.text() for w in dialog.findChildren(QtWidgets.QLabel)]
        self.assertIn("Считаю точки", labels)
        bar = dialog.findChild(QtWidgets.QProgressBar)
        self.assertEqual((bar.maximum(), bar.value()), (40, 10))
        buttons = dialog.findChildren(QtWidgets.QPushButton)
        self.assertEqual(len(buttons), 1)
        QTest.mouseClick(buttons[0], QtCore.Qt.LeftButton)
        self.assertTrue(handler.is_canceled())

    def test_bit_one_of_the_flags_takes_cancel_away(self):
        for flags, cancel in ((6, False), (2, False), (1, True), (0, True)):
            dialog, _ = self.dialog(flags)
            self.assertEqual(len(dialog.findChildren(QtWidgets.QPushButton)), 1 if cancel else 0, flags)
            dialog.deleteLater()
        settle()


class ToolPanels(Application):
    def dock_shows(self, widget):
        # Asked of the window itself: wrappers of Qt objects the program made and deleted may be stale.
        main = self.window.qt_object()
        return main.isAncestorOf(widget) and widget.isVisibleTo(main)

    def test_the_mediator_makes_both_kinds_and_the_enumeration_numbers_them(self):
        self.assertEqual([(m.name, int(m)) for m in qel_gui.ToolPanelHandlerType],
                         [("Custom", 0), ("WithAcceptButtonBox", 1)])
        mediator = qel_gui.ShadowActiveToolPanelMediator(self.gui)
        kinds = {t: mediator.make_handler(t) for t in qel_gui.ToolPanelHandlerType}
        self.assertIsInstance(kinds[qel_gui.ToolPanelHandlerType.Custom], qel_gui.CustomToolPanelHandler)
        self.assertIsInstance(kinds[qel_gui.ToolPanelHandlerType.WithAcceptButtonBox],
                              qel_gui.AcceptableToolPanelHandler)
        for kind, handler in kinds.items():
            self.assertIsInstance(handler, qel_gui.ActiveToolPanelHandlerBase)
            self.assertIs(handler.flags(), kind)
        with self.assertRaises(ValueError):
            mediator.make_handler(7)

    def test_a_script_s_panel_shows_in_the_active_tool_dock_and_tells_ok(self):
        handler = qel_gui.ShadowActiveToolPanelMediator(self.gui).make_handler(
            qel_gui.ToolPanelHandlerType.WithAcceptButtonBox)
        widget = QtWidgets.QLabel("Радиус")
        handler.setWidget(widget)
        handler.setPanelTitle("Буфер")
        self.assertEqual(handler.title(), "Буфер")
        self.assertTrue(same(handler.widget(), widget))
        accepted = []
        QtCore.QObject.connect(handler.qobject(), QtCore.SIGNAL("accepted()"), lambda: accepted.append(1))
        settle()
        handler.beginBeActive()
        settle()
        self.assertTrue(self.dock_shows(widget))
        # Held: PySide2 lets go of a child's wrapper with its parent's.
        frame = widget.parentWidget()
        box = frame.findChild(QtWidgets.QDialogButtonBox)
        handler.disable()
        self.assertFalse(box.button(QtWidgets.QDialogButtonBox.Ok).isEnabled())
        handler.enable()
        QTest.mouseClick(box.button(QtWidgets.QDialogButtonBox.Ok), QtCore.Qt.LeftButton)
        self.assertEqual(accepted, [1])
        handler.endBeActive()
        settle()
        self.assertFalse(self.dock_shows(widget))

    def test_a_state_value_enables_the_panel(self):
        ready = qel_core_core.StateObserver().create("scriptPanelReady", False)
        handler = qel_gui.ShadowActiveToolPanelMediator(self.gui).make_handler(qel_gui.ToolPanelHandlerType.Custom)
        widget = QtWidgets.QLabel("Точки")
        handler.setWidget(widget)
        handler.setObserver("scriptPanelReady")
        self.assertEqual(handler.observer()(), False)
        self.assertFalse(widget.isEnabled())
        ready.setValue(True)
        self.assertTrue(widget.isEnabled())
        qel_core_core.StateObserver().remove("scriptPanelReady")


class Names(unittest.TestCase):
    def test_the_classes_carry_their_members(self):
        members = {
            "ShadowMenuBar": {"add_button", "remove", "removeSystem", "tabs", "groups"},
            "ShadowActiveToolPanelMediator": {"make_handler"},
            "ActiveToolPanelHandlerBase": {"setObserver", "observer", "setFlags", "flags", "setWidget", "widget",
                                           "activate", "deactivate", "beginBeActive", "endBeActive", "reset",
                                           "setPanelTitle", "title"},
            "AcceptableToolPanelHandler": {"enable", "disable"},
            "ShadowCoordFormatter": {"as_string", "as_string_with_delimeter", "double_to_rumb", "rumb_to_double",
                                     "split_degree", "as_float"},
            "ShadowDataCatalogWidget": {"create", "widget", "listWidget", "dataObjectsSelected"},
            "ShadowLayerControlWidget": {"create", "widget"},
            "ShadowChooseCoordSystemWidget": {"chosenCoordSystem"},
            "ShadowProgressElementFactory": {"make_dialog_for_task"},
            "ShadowProgressSpec": {"description", "window_title", "flags"},
        }
        for name, expected in members.items():
            self.assertLessEqual(expected, set(dir(getattr(qel_gui, name))), name)
        self.assertTrue(issubclass(qel_gui.CustomToolPanelHandler, qel_gui.ActiveToolPanelHandlerBase))
        self.assertLessEqual({"create", "find", "get", "keys", "remove"}, set(dir(qel_core_core.StateObserver)))
        self.assertLessEqual({"__call__", "setValue", "value"}, set(dir(qel_core_core.ValueObserver)))


class CoordFormatter(unittest.TestCase):
    def test_texts_and_parts_of_coordinates(self):
        f = qel_gui.ShadowCoordFormatter()
        self.assertEqual(f.as_string(55.125), "55.125000")
        self.assertEqual(f.as_string(55.125, 2, True), "55.13")
        self.assertEqual(f.double_to_rumb(-37.5083333333, 1), "-37°30'30.0\"")
        self.assertEqual(f.as_string_with_delimeter(0.99999999, ":", 0), "1:00:00")
        self.assertEqual(f.rumb_to_double("37 30 30 W"), (-37.50833333333333, True))
        self.assertEqual(f.rumb_to_double("север", False), (0.0, False))
        self.assertEqual(f.split_degree(-0.5), ((0, -30), 0.0))
        self.assertEqual(f.as_float(" 3,25"), (3.25, True))
        self.assertEqual(f.as_float("x"), (0.0, False))


if __name__ == "__main__":
    unittest.main()
