// vantro.qel_gui: the running application's GUI object.

#include "DpApi.h"

#include <norvia/Gui.h>
#include <norvia/python/gui/ShadowGui.h>

using norvia::python::gui::ShadowGui;

namespace vantro {

namespace {

struct GuiObject
{
    PyObject_HEAD
    ShadowGui *gui;
};

// In the running program the handle is on the program's own Gui.
PyObject *guiNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] {
        ShadowGui running = ShadowGui::running();
        if (!running.instance())
            throw std::runtime_error("No running application: ShadowGui.create() makes one");
        auto *object = reinterpret_cast<GuiObject *>(checked(type->tp_alloc(type, 0)));
        object->gui = new ShadowGui(running);
        return reinterpret_cast<PyObject *>(object);
    });
}

PyTypeObject *guiType = nullptr;

// A Gui of this Python process's own.
PyObject *guiCreate(PyObject *, PyObject *)
{
    return guarded([&] {
        ShadowGui created = ShadowGui::create();
        auto *object = reinterpret_cast<GuiObject *>(checked(guiType->tp_alloc(guiType, 0)));
        object->gui = new ShadowGui(created);
        return reinterpret_cast<PyObject *>(object);
    });
}

PyObject *guiInitialize(PyObject *self, PyObject *)
{
    return guarded([&] {
        reinterpret_cast<GuiObject *>(self)->gui->initialize();
        Py_RETURN_NONE;
    });
}

void guiDealloc(PyObject *self)
{
    delete reinterpret_cast<GuiObject *>(self)->gui;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *guiCatalog(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapCatalog(reinterpret_cast<GuiObject *>(self)->gui->catalog()); });
}

PyMethodDef guiMethods[] = {
    {"create", guiCreate, METH_NOARGS | METH_STATIC, "A Gui of this process's own (then initialize())."},
    {"initialize", guiInitialize, METH_NOARGS, "Loads the plug-ins and their extensions."},
    {"catalog", guiCatalog, METH_NOARGS, "The application's data catalog."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot guiSlots[] = {{Py_tp_new, reinterpret_cast<void *>(guiNew)},
                          {Py_tp_dealloc, reinterpret_cast<void *>(guiDealloc)},
                          {Py_tp_methods, guiMethods},
                          {0, nullptr}};
PyType_Spec guiSpec = {"vantro.qel_gui.ShadowGui", sizeof(GuiObject), 0, Py_TPFLAGS_DEFAULT, guiSlots};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_gui", "The application's GUI object.", -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_gui()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    PyObject *type = PyType_FromSpec(&guiSpec);
    guiType = reinterpret_cast<PyTypeObject *>(type);
    Py_XINCREF(type);
    if (!type || PyModule_AddObject(module.get(), "ShadowGui", type) < 0)
        return nullptr;
    return module.release();
}
