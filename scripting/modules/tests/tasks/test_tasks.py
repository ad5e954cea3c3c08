"""Script tasks: run on the calling thread, on the task pool and on the GUI
thread from a worker, with their progress handler's notifications."""

import os
import threading
import unittest

import vantro_test_sandbox  # noqa: E402,F401  (before Qt reads a home)

from PySide2 import QtCore, QtGui  # noqa: E402
from PySide2.QtWidgets import QApplication  # noqa: E402

from vantro import qel_core_core, qel_gui  # noqa: E402

GUI = qel_gui.ShadowGui.create()
GUI.initialize()
Task = qel_core_core.ShadowTask
Manager = qel_core_core.ShadowTaskManager


class Recorder(QtCore.QObject):
    """The handler's notifications in order, and a loop that ends with the task."""

    def __init__(self, task):
        super().__init__()
        self.events = []
        self.wrapper = qel_core_core.ShadowProgressHandler()
        task.init_progress_handler(self.wrapper)
        self.handler = self.wrapper.shadow()
        self.loop = QtCore.QEventLoop()
        sender = self.handler.qobject()
        for name in ("started", "finished", "canceled"):
            QtCore.QObject.connect(sender, QtCore.SIGNAL(name + "()"), lambda n=name: self.note(n))

    def note(self, name):
        self.events.append(name)
        if name != "started":
            self.loop.quit()

    def wait(self, seconds=30):
        if not self.handler.is_finished() and not self.handler.is_canceled():
            QtCore.QTimer.singleShot(seconds * 1000, self.loop.quit)
            self.loop.exec_()


class Body(Task):
    def __init__(self, body=None):
        super().__init__()
        self.body = body
        self.thread = None
        self.cursor = None

    def run_internally(self):
        self.thread = QtCore.QThread.currentThread()
        override = QApplication.overrideCursor()
        self.cursor = override.shape() if override else None
        if self.body:
            self.body()


def fail():
    raise ValueError("the script's own error")


class Tasks(unittest.TestCase):
    def test_start_runs_on_this_thread_with_its_notifications(self):
        cases = [("plain task", Task(), ["started", "finished"]),
                 ("overridden body", Body(), ["started", "finished"]),
                 ("raising body", Body(fail), ["started", "canceled"])]
        for name, task, events in cases:
            with self.subTest(name):
                recorder = Recorder(task)
                task.start()
                self.assertEqual(recorder.events, events)
                self.assertEqual(recorder.handler.is_finished(), "finished" in events)
        self.assertEqual(cases[1][1].thread, QApplication.instance().thread())

    def test_a_pool_task_runs_on_a_pool_thread(self):
        task = Body()
        recorder = Recorder(task)
        Manager().start_task(task)
        recorder.wait()
        self.assertEqual(recorder.events, ["started", "finished"])
        self.assertIsNotNone(task.thread)
        self.assertNotEqual(task.thread, QApplication.instance().thread())
        with self.assertRaises(RuntimeError):
            Manager().start_task(task)

    def test_run_in_gui_from_a_worker_runs_on_the_gui_thread_under_the_arrow_cursor(self):
        QApplication.setOverrideCursor(QtGui.QCursor(QtCore.Qt.WaitCursor))
        try:
            for body in (None, fail):
                with self.subTest(raising=body is not None):
                    task = Body(body)
                    recorder = Recorder(task)
                    errors = []

                    def worker():
                        try:
                            Manager().run_in_gui(task)
                        except Exception as error:  # noqa: BLE001
                            errors.append(error)

                    thread = threading.Thread(target=worker)
                    thread.start()
                    # The GUI thread turns its loop while the worker waits.
                    loop = QtCore.QEventLoop()
                    while thread.is_alive():
                        loop.processEvents(QtCore.QEventLoop.AllEvents, 20)
                    thread.join()
                    self.assertEqual(errors, [])
                    self.assertEqual(task.thread, QApplication.instance().thread())
                    self.assertEqual(task.cursor, QtCore.Qt.ArrowCursor)
                    self.assertEqual(QApplication.overrideCursor().shape(), QtCore.Qt.WaitCursor)
                    self.assertEqual(recorder.events[-1], "canceled" if body else "finished")
        finally:
            QApplication.restoreOverrideCursor()

    def test_run_in_gui_on_the_gui_thread_returns_after_the_task(self):
        task = Body()
        recorder = Recorder(task)
        Manager().run_in_gui(task)
        self.assertEqual(recorder.events, ["started", "finished"])
        self.assertEqual(task.thread, QApplication.instance().thread())

    def test_handlers(self):
        task = Task()
        with self.assertRaises(RuntimeError) as raised:
            task.init_progress_handler(None)
        self.assertIn(str(raised.exception), ("Нулевой указатель. Ошибка инициализации задачи. ",
                                              "Null pointer. Task initialisation failed. "))
        first, second = qel_core_core.ShadowProgressHandler(), qel_core_core.ShadowProgressHandler()
        task.init_progress_handler(first)
        task.init_progress_handler(second)
        first.shadow().set_max_progress(250)
        self.assertEqual(second.shadow().max_progress(), 250)
        first.shadow().set_description("Чтение")
        self.assertEqual(second.shadow().description(), "Чтение")
        second.prepare_to_write_changes()
        first.shadow().cancel()
        self.assertFalse(first.shadow().is_canceled())


if __name__ == "__main__":
    unittest.main()
