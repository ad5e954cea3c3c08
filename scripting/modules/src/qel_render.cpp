// vantro.qel_render: maps, their layers, reports and legend items, as the
// windows show them or as a script makes them for a window.

#include "CsApi.h"
#include "DpApi.h"
#include "RenderApi.h"
#include "RenderThematics.h"

#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>

namespace pyrender = norvia::python::render;

namespace vantro {

namespace {

PyTypeObject *layerType = nullptr;
PyTypeObject *vectorLayerType = nullptr;
PyTypeObject *mapType = nullptr;
PyTypeObject *reportType = nullptr;
PyTypeObject *legendType = nullptr;

template <class T>
using Owned = std::unique_ptr<T>;

template <class T>
T &wrapped(PyObject *object, PyTypeObject *type, const char *name)
{
    if (!PyObject_TypeCheck(object, type)) {
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", name, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *held<Owned<T>>(object);
}

template <class T>
PyObject *wrap(PyTypeObject *type, Owned<T> value)
{
    if (!value)
        Py_RETURN_NONE;
    return makeHolder(type, std::move(value));
}

bool truth(PyObject *value)
{
    const int on = PyObject_IsTrue(value);
    if (on < 0)
        throw PythonError();
    return on != 0;
}

QString textOf(PyObject *value)
{
    if (!PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        throw PythonError();
    }
    return toQString(value);
}

// ---- layers

pyrender::ShadowLayer &layerOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLayer>(object, layerType, "ShadowLayer");
}

PyObject *wrapLayer(Owned<pyrender::ShadowLayer> layer)
{
    PyTypeObject *type = dynamic_cast<pyrender::ShadowVectorLayer *>(layer.get()) ? vectorLayerType : layerType;
    return wrap(type, std::move(layer));
}

PyObject *layerGetName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(layerOf(self).name()); });
}

PyObject *layerSetName(PyObject *self, PyObject *name)
{
    return guarded([&] {
        layerOf(self).setName(textOf(name));
        Py_RETURN_NONE;
    });
}

PyObject *layerIsVisible(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(layerOf(self).isVisible()); });
}

PyObject *layerSetVisible(PyObject *self, PyObject *visible)
{
    return guarded([&] {
        layerOf(self).setVisible(truth(visible));
        Py_RETURN_NONE;
    });
}

PyObject *layerBounds(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(layerOf(self).bounds()); });
}

PyObject *layerCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(layerOf(self).coordSystem()); });
}

PyObject *layerDataObject(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapDataObject(layerOf(self).dataObject()); });
}

PyObject *layerIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(layerOf(self).isValid()); });
}

PyMethodDef layerMethods[] = {
    {"get_name", layerGetName, METH_NOARGS, "The layer's name."},
    {"set_name", layerSetName, METH_O, "Renames the layer."},
    {"is_visible", layerIsVisible, METH_NOARGS, "Whether the layer is drawn."},
    {"set_visible", layerSetVisible, METH_O, "Shows or hides the layer."},
    {"bounds", layerBounds, METH_NOARGS, "The extent of the layer's data (x, y, width, height) in its system."},
    {"cs", layerCs, METH_NOARGS, "The layer's coordinate system."},
    {"data_object", layerDataObject, METH_NOARGS, "The table the layer shows; None for none."},
    {"isValid", layerIsValid, METH_NOARGS, "Whether the layer still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot layerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLayer>>)},
                            {Py_tp_methods, layerMethods},
                            {0, nullptr}};
PyType_Spec layerSpec = {"vantro.qel_render.ShadowLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, layerSlots};

// ShadowVectorLayer(table): a new layer of a table of the catalog.
PyObject *vectorLayerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *table = nullptr;
        if (!PyArg_ParseTuple(args, "O", &table))
            throw PythonError();
        const auto object = table == Py_None ? nullptr : dpApi().dataObjectOf(table);
        return makeHolder(type, Owned<pyrender::ShadowLayer>(new pyrender::ShadowVectorLayer(object)));
    });
}

PyType_Slot vectorLayerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(vectorLayerNew)}, {0, nullptr}};
PyType_Spec vectorLayerSpec = {"vantro.qel_render.ShadowVectorLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                               Py_TPFLAGS_DEFAULT, vectorLayerSlots};

// ---- maps

pyrender::ShadowMap &mapOf(PyObject *object)
{
    return wrapped<pyrender::ShadowMap>(object, mapType, "ShadowMap");
}

PyObject *wrapMap(Owned<pyrender::ShadowMap> map)
{
    return wrap(mapType, std::move(map));
}

// ShadowMap(layers=[]): a new map of copies of the layers, the first on top.
PyObject *mapNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layers = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &layers))
            throw PythonError();
        std::vector<const pyrender::ShadowLayer *> given;
        if (layers) {
            Ref sequence(checked(PySequence_Fast(layers, "Expected a list of layers")));
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
                given.push_back(&layerOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
        }
        return makeHolder(type, std::make_unique<pyrender::ShadowMap>(given));
    });
}

PyObject *mapLayers(PyObject *self, PyObject *)
{
    return guarded([&] {
        std::vector<Owned<pyrender::ShadowLayer>> layers = mapOf(self).layers();
        Ref list(checked(PyList_New(Py_ssize_t(layers.size()))));
        for (size_t i = 0; i < layers.size(); ++i)
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), wrapLayer(std::move(layers[i])));
        return list.release();
    });
}

PyObject *mapGetEditableLayer(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapLayer(mapOf(self).editableLayer()); });
}

PyObject *mapSetEditableLayer(PyObject *self, PyObject *layer)
{
    return guarded([&] {
        mapOf(self).setEditableLayer(layerOf(layer));
        Py_RETURN_NONE;
    });
}

PyObject *mapResetEditableLayer(PyObject *self, PyObject *)
{
    return guarded([&] {
        mapOf(self).resetEditableLayer();
        Py_RETURN_NONE;
    });
}

PyObject *mapCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(mapOf(self).coordSystem()); });
}

PyObject *mapClone(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapMap(mapOf(self).clone()); });
}

PyObject *mapIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(mapOf(self).isValid()); });
}

PyMethodDef mapMethods[] = {
    {"layers", mapLayers, METH_NOARGS, "The map's layers, top first."},
    {"get_editableLayer", mapGetEditableLayer, METH_NOARGS, "The layer edits go to; None for none."},
    {"set_editableLayer", mapSetEditableLayer, METH_O, "Edits go to this layer of the map."},
    {"reset_editableLayer", mapResetEditableLayer, METH_NOARGS, "The map has no editable layer."},
    {"cs", mapCs, METH_NOARGS, "The map's coordinate system."},
    {"cloneForPython", mapClone, METH_NOARGS, "A copy of the map, the script's own."},
    {"isValid", mapIsValid, METH_NOARGS, "Whether the map still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot mapSlots[] = {{Py_tp_new, reinterpret_cast<void *>(mapNew)},
                          {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowMap>>)},
                          {Py_tp_methods, mapMethods},
                          {0, nullptr}};
PyType_Spec mapSpec = {"vantro.qel_render.ShadowMap", sizeof(Holder<Owned<pyrender::ShadowMap>>), 0,
                       Py_TPFLAGS_DEFAULT, mapSlots};

// ---- reports

pyrender::ShadowReport &reportOf(PyObject *object)
{
    return wrapped<pyrender::ShadowReport>(object, reportType, "ShadowReport");
}

PyObject *wrapReport(Owned<pyrender::ShadowReport> report)
{
    return wrap(reportType, std::move(report));
}

// ShadowReport(): a new empty report.
PyObject *reportNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] { return makeHolder(type, std::make_unique<pyrender::ShadowReport>()); });
}

PyObject *reportGetName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(reportOf(self).name()); });
}

PyObject *reportSetName(PyObject *self, PyObject *name)
{
    return guarded([&] {
        reportOf(self).setName(textOf(name));
        Py_RETURN_NONE;
    });
}

PyObject *reportItemCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(reportOf(self).itemCount()); });
}

PyObject *reportIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(reportOf(self).isValid()); });
}

PyMethodDef reportMethods[] = {
    {"get_name", reportGetName, METH_NOARGS, "The report's name."},
    {"set_name", reportSetName, METH_O, "Renames the report."},
    {"itemCount", reportItemCount, METH_NOARGS, "The number of the report's items."},
    {"isValid", reportIsValid, METH_NOARGS, "Whether the report still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot reportSlots[] = {{Py_tp_new, reinterpret_cast<void *>(reportNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowReport>>)},
                             {Py_tp_methods, reportMethods},
                             {0, nullptr}};
PyType_Spec reportSpec = {"vantro.qel_render.ShadowReport", sizeof(Holder<Owned<pyrender::ShadowReport>>), 0,
                          Py_TPFLAGS_DEFAULT, reportSlots};

// ---- legends

pyrender::ShadowLegend &legendOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLegend>(object, legendType, "ShadowLegend");
}

PyObject *wrapLegend(Owned<pyrender::ShadowLegend> legend)
{
    return wrap(legendType, std::move(legend));
}

// ShadowLegend(layer): a new legend item of a vector layer.
PyObject *legendNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        if (!PyArg_ParseTuple(args, "O", &layer))
            throw PythonError();
        const auto *vector = dynamic_cast<const pyrender::ShadowVectorLayer *>(&layerOf(layer));
        if (!vector) {
            PyErr_SetString(PyExc_TypeError, "Expected a ShadowVectorLayer");
            throw PythonError();
        }
        return makeHolder(type, std::make_unique<pyrender::ShadowLegend>(*vector));
    });
}

template <QString (pyrender::ShadowLegend::*Get)() const>
PyObject *legendText(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString((legendOf(self).*Get)()); });
}

template <void (pyrender::ShadowLegend::*Set)(const QString &)>
PyObject *legendSetText(PyObject *self, PyObject *text)
{
    return guarded([&] {
        (legendOf(self).*Set)(textOf(text));
        Py_RETURN_NONE;
    });
}

PyObject *legendRows(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(legendOf(self).rows()); });
}

PyObject *legendIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(legendOf(self).isValid()); });
}

PyMethodDef legendMethods[] = {
    {"get_caption", legendText<&pyrender::ShadowLegend::caption>, METH_NOARGS, "The legend's caption."},
    {"set_caption", legendSetText<&pyrender::ShadowLegend::setCaption>, METH_O, "Sets the caption."},
    {"get_subCaption", legendText<&pyrender::ShadowLegend::subCaption>, METH_NOARGS, "The legend's sub-caption."},
    {"set_subCaption", legendSetText<&pyrender::ShadowLegend::setSubCaption>, METH_O, "Sets the sub-caption."},
    {"rows", legendRows, METH_NOARGS, "The descriptions of the legend's rows."},
    {"isValid", legendIsValid, METH_NOARGS, "Whether the legend item still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot legendSlots[] = {{Py_tp_new, reinterpret_cast<void *>(legendNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLegend>>)},
                             {Py_tp_methods, legendMethods},
                             {0, nullptr}};
PyType_Spec legendSpec = {"vantro.qel_render.ShadowLegend", sizeof(Holder<Owned<pyrender::ShadowLegend>>), 0,
                          Py_TPFLAGS_DEFAULT, legendSlots};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_render",
                         "Maps, their layers, reports and legend items of the windows and of scripts.", -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr};

const RenderApi api = {wrapMap, wrapLayer, wrapReport, wrapLegend, mapOf, layerOf, reportOf, legendOf};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_render()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        layerType = makeType(layerSpec);
        vectorLayerType = makeType(vectorLayerSpec, reinterpret_cast<PyObject *>(layerType));
        mapType = makeType(mapSpec);
        reportType = makeType(reportSpec);
        legendType = makeType(legendSpec);
        addType(module.get(), "ShadowLayer", layerType);
        addType(module.get(), "ShadowVectorLayer", vectorLayerType);
        addType(module.get(), "ShadowMap", mapType);
        addType(module.get(), "ShadowReport", reportType);
        addType(module.get(), "ShadowLegend", legendType);
        addThematicTypes(module.get(), layerType, vectorLayerType);
        PyObject *capsule = checked(PyCapsule_New(const_cast<RenderApi *>(&api), "vantro.qel_render._C_API", nullptr));
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
