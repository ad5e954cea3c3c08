// vantro.qel_app: the application object and its main window.

#include "GuiApi.h"
#include "RenderApi.h"

#include <norvia/python/gui/ShadowGuiObjects.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>

using norvia::python::gui::ShadowMainWindow;

namespace vantro {

namespace {

// Gives scripts control of the program's main window, and prepares the process's QApplication
// through a second type. A call enters through a method table, unpacks its Python arguments inside
// guarded, reaches ShadowMainWindow through the held object or a static function, and has any Qt
// object or view wrapped again for Python. Failures already set in the interpreter travel as
// PythonError. The module init fills the two type pointers below before a script can call
// anything, and mainWindowCreate depends on the first of them.
PyTypeObject *mainWindowType = nullptr;
PyTypeObject *applicationType = nullptr;

// ShadowMainWindow(): the running program's window; ShadowMainWindow(window):
// that PySide2 QMainWindow, empty unless it is the application's.
PyObject *mainWindowNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *inner = nullptr;
        // The argument is optional, so inner stays null when it is missing and the running window
        // is held. An explicit None is an object, not null, and takes the second path. A failed
        // parse has already set the Python exception, so PythonError only carries that failure out
        // of the lambda.
        if (!PyArg_ParseTuple(args, "|O", &inner))
            throw PythonError();
        if (!inner)
            return makeHolder(type, ShadowMainWindow::running());
        return makeHolder(type, ShadowMainWindow(static_cast<QMainWindow *>(toQtObject(inner))));
    });
}

// Static in the method table, so Python passes neither a type nor a self; the new holder gets its
// type from mainWindowType instead.
PyObject *mainWindowCreate(PyObject *, PyObject *gui)
{
    return guarded([&] { return makeHolder(mainWindowType, ShadowMainWindow::create(guiApi().guiOf(gui))); });
}

PyObject *mainWindowQtObject(PyObject *self, PyObject *)
{
    return guarded(
        [&] { return fromQtObject(held<ShadowMainWindow>(self).qt_object(), "PySide2.QtWidgets", "QMainWindow"); });
}

// One body for the methods that take a text and return nothing; the table picks the member
// function through the template argument. An argument that is not a str, such as 5, raises
// TypeError before the window is touched.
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

PyObject *mainWindowAdd(PyObject *self, PyObject *view)
{
    return guarded([&] {
        return fromQtObject(held<ShadowMainWindow>(self).add(guiApi().viewOf(view)), "PySide2.QtWidgets",
                            "QMdiSubWindow");
    });
}

PyObject *mainWindowAddDockWidget(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *dock = nullptr;
        PyObject *area = nullptr;
        PyObject *icon = Py_None;
        if (!PyArg_ParseTuple(args, "OO|O", &dock, &area, &icon))
            throw PythonError();
        // PySide2 passes the area as an enum object, so it goes through int() first:
        // Qt.LeftDockWidgetArea becomes 1, then Qt::DockWidgetArea(1).
        Ref number(checked(PyNumber_Long(area)));
        const long value = PyLong_AsLong(number.get());
        // The icon defaults to None, not to a null pointer, so toQtObject is handed a real object
        // in either case. When it answers null, the dock gets an empty QIcon.
        const auto *qicon = static_cast<const QIcon *>(toQtObject(icon));
        return PyBool_FromLong(held<ShadowMainWindow>(self).addDockWidget(
            static_cast<QDockWidget *>(toQtObject(dock)), Qt::DockWidgetArea(value), qicon ? *qicon : QIcon()));
    });
}

PyObject *mainWindowRemoveDockWidget(PyObject *self, PyObject *dock)
{
    return guarded([&] {
        held<ShadowMainWindow>(self).removeDockWidget(static_cast<QDockWidget *>(toQtObject(dock)));
        Py_RETURN_NONE;
    });
}

// One body for the three ways to add a layer, which differ only in the member function. The
// resulting unique_ptr goes straight into wrapView, so nothing here keeps the view.
template <std::unique_ptr<norvia::python::gui::ShadowMapView> (ShadowMainWindow::*Add)(norvia::python::render::ShadowLayer &)>
PyObject *mainWindowAddLayer(PyObject *self, PyObject *layer)
{
    return guarded([&] { return guiApi().wrapView((held<ShadowMainWindow>(self).*Add)(renderApi().layerOf(layer))); });
}

// The URL as text, or what answers toString() as PySide2's QUrl does.
QUrl urlOf(PyObject *url)
{
    // Text is parsed as a URL and not as a file path: "/docs/a.html" gives a URL without a scheme,
    // so a local page needs its file: prefix.
    if (PyUnicode_Check(url))
        return QUrl(toQString(url));
    Ref text(checked(PyObject_CallMethod(url, "toString", nullptr)));
    // Any object may have a toString() method, and it may return anything, so the result is
    // checked as well before it is converted.
    if (!PyUnicode_Check(text.get())) {
        PyErr_SetString(PyExc_TypeError, "Expected a URL or a QUrl");
        throw PythonError();
    }
    return QUrl(toQString(text.get()));
}

PyObject *mainWindowShowHtmlUrl(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *caption = nullptr;
        PyObject *url = nullptr;
        // U demands a str for the caption and raises TypeError otherwise; the URL is taken as any
        // object, since urlOf does its own check.
        if (!PyArg_ParseTuple(args, "UO", &caption, &url))
            throw PythonError();
        return fromQtObject(ShadowMainWindow::showHtmlUrl(toQString(caption), urlOf(url)), "PySide2.QtWidgets",
                            "QTextBrowser");
    });
}

PyMethodDef mainWindowMethods[] = {
    {"showHtmlUrl", mainWindowShowHtmlUrl, METH_VARARGS,
     "showHtmlUrl(caption, url): the page in a window of its own (QTextBrowser), titled with the program's name "
     "when the caption is empty."},
    {"add", mainWindowAdd, METH_O, "Shows a view in a window of its own; that window (QMdiSubWindow)."},
    {"addLayerInteractive", mainWindowAddLayer<&ShadowMainWindow::addLayerInteractive>, METH_O,
     "The layer in the map window the user chooses; its view, None when cancelled."},
    {"addLayerCurrentMap", mainWindowAddLayer<&ShadowMainWindow::addLayerCurrentMap>, METH_O,
     "The layer in the current map window; its view, None when nothing took it."},
    {"addLayerNewMap", mainWindowAddLayer<&ShadowMainWindow::addLayerNewMap>, METH_O,
     "The layer in a new map window; its view."},
    {"addDockWidget", mainWindowAddDockWidget, METH_VARARGS,
     "addDockWidget(dock, area, icon=None): docks it with an entry in the panels menu; False when it is docked already."},
    {"removeDockWidget", mainWindowRemoveDockWidget, METH_O, "Takes the dock and its panels menu entry out."},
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
// The size must be that of the holder for the same class that deallocHolder and held are
// instantiated with, or they would work on the wrong layout.
PyType_Spec mainWindowSpec = {"vantro.qel_app.ShadowMainWindow", sizeof(Holder<ShadowMainWindow>), 0,
                              Py_TPFLAGS_DEFAULT, mainWindowSlots};

// The names, style, settings format and last-window rule of the program, set
// on the process's QApplication (the argument, which must be the instance).
PyObject *applicationInitialize(PyObject *, PyObject *app)
{
    return guarded([&] {
        // Compares the C++ objects, not the Python wrappers, so what counts is which application
        // stands behind the argument.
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

// The size of -1 says that the module keeps its state in globals, here the type pointers, and
// cannot be set up separately for each sub-interpreter.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_app", "The application object and its main window.", -1,
                         nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_app()
{
    using namespace vantro;
    // Ref owns the module until release() hands it to the interpreter, so the early returns below
    // drop a half-filled module.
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
