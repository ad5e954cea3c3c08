// vantro.qel_app: the application object and its main window.

#include "GuiApi.h"

#include <norvia/python/gui/ShadowGuiObjects.h>

#include <QCoreApplication>
#include <QMainWindow>

using norvia::python::gui::ShadowMainWindow;

namespace vantro {

namespace {

PyTypeObject *mainWindowType = nullptr;
PyTypeObject *applicationType = nullptr;

// ShadowMainWindow(): the running program's window; ShadowMainWindow(window):
// that PySide2 QMainWindow, empty unless it is the application's.
PyObject *mainWindowNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *inner = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &inner))
            throw PythonError();
        if (!inner)
            return makeHolder(type, ShadowMainWindow::running());
        return makeHolder(type, ShadowMainWindow(static_cast<QMainWindow *>(toQtObject(inner))));
    });
}

PyObject *mainWindowCreate(PyObject *, PyObject *gui)
{
    return guarded([&] { return makeHolder(mainWindowType, ShadowMainWindow::create(guiApi().guiOf(gui))); });
}

PyObject *mainWindowQtObject(PyObject *self, PyObject *)
{
    return guarded(
        [&] { return fromQtObject(held<ShadowMainWindow>(self).qt_object(), "PySide2.QtWidgets", "QMainWindow"); });
}

template <void (ShadowMainWindow::*Operation)(const QString &)>
PyObject *mainWindowWithText(PyObject *self, PyObject *text)
{
    return guarded([&] {
        if (!PyUnicode_Check(text)) {
            PyErr_SetString(PyExc_TypeError, "Expected a file name");
            throw PythonError();
        }
        (held<ShadowMainWindow>(self).*Operation)(toQString(text));
        Py_RETURN_NONE;
    });
}

PyMethodDef mainWindowMethods[] = {
    {"create", mainWindowCreate, METH_O | METH_STATIC, "create(gui): a main window of this process's own, shown."},
    {"qt_object", mainWindowQtObject, METH_NOARGS, "The window (PySide2 QMainWindow); None once it is gone."},
    {"open_workspace", mainWindowWithText<&ShadowMainWindow::open_workspace>, METH_O, "Opens a workspace file."},
    {"save_workspace", mainWindowWithText<&ShadowMainWindow::save_workspace>, METH_O,
     "Writes the open windows and tables as a workspace file."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot mainWindowSlots[] = {{Py_tp_new, reinterpret_cast<void *>(mainWindowNew)},
                                 {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ShadowMainWindow>)},
                                 {Py_tp_methods, mainWindowMethods},
                                 {0, nullptr}};
PyType_Spec mainWindowSpec = {"vantro.qel_app.ShadowMainWindow", sizeof(Holder<ShadowMainWindow>), 0,
                              Py_TPFLAGS_DEFAULT, mainWindowSlots};

// The names, style, settings format and last-window rule of the program, set
// on the process's QApplication (the argument, which must be the instance).
PyObject *applicationInitialize(PyObject *, PyObject *app)
{
    return guarded([&] {
        if (toQtObject(app) != QCoreApplication::instance())
            throw std::runtime_error("Not the process's application object");
        norvia::python::gui::initializeApplication();
        Py_RETURN_NONE;
    });
}

PyMethodDef applicationMethods[] = {
    {"initialize", applicationInitialize, METH_O | METH_STATIC,
     "initialize(app): the program's names, style and settings on the QApplication."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot applicationSlots[] = {{Py_tp_methods, applicationMethods}, {0, nullptr}};
PyType_Spec applicationSpec = {"vantro.qel_app.ShadowApplication", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                               applicationSlots};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_app", "The application object and its main window.", -1,
                         nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_app()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        mainWindowType = makeType(mainWindowSpec);
        applicationType = makeType(applicationSpec);
        addType(module.get(), "ShadowMainWindow", mainWindowType);
        addType(module.get(), "ShadowApplication", applicationType);
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
