// vantro.qel_core_geometry: geometries and styles, the values of a record's
// "+geometry" and "+style".

#include "CsApi.h"

#include <norvia/python/core/geometry/ShadowGeometry.h>

using norvia::python::core::geometry::ShadowGeometry;
using norvia::python::style::ShadowStyle;

namespace vantro {

namespace {

const std::shared_ptr<norvia::serialization::Serializable> &heldValue(PyObject *self)
{
    return *reinterpret_cast<SerializableObject *>(self)->value;
}

ShadowGeometry geometryOf(PyObject *self)
{
    return ShadowGeometry(std::dynamic_pointer_cast<norvia::geometry::Geometry>(heldValue(self)));
}

PyObject *geometryFromWkt(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *text = nullptr;
        PyObject *system = Py_None;
        if (!PyArg_ParseTuple(args, "U|O", &text, &system))
            throw PythonError();
        const norvia::cs::CoordSystemPtr coordSystem = system == Py_None ? nullptr : csApi().coordSystemOf(system);
        return fromVariant(ShadowGeometry::fromWkt(toQString(text), coordSystem).toVariant());
    });
}

PyObject *geometryName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(geometryOf(self).name()); });
}

PyObject *geometryToWkt(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(geometryOf(self).toWkt()); });
}

PyObject *geometryBoundingRect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(geometryOf(self).boundingRect()); });
}

PyObject *geometryCoordSystem(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(geometryOf(self).coordSystem()); });
}

PyObject *geometryRepr(PyObject *self)
{
    return guarded([&] { return fromQString(QStringLiteral("<ShadowGeometry %1>").arg(geometryOf(self).toWkt())); });
}

PyMethodDef geometryMethods[] = {
    {"fromWkt", geometryFromWkt, METH_VARARGS | METH_STATIC,
     "fromWkt(wkt, coordsystem=None): a geometry from its WKT, in that system."},
    {"name", geometryName, METH_NOARGS, "The kind: Point, LineString, Polygon, ..."},
    {"toWkt", geometryToWkt, METH_NOARGS, "The WKT (curved kinds as their lines and polygons)."},
    {"boundingRect", geometryBoundingRect, METH_NOARGS, "The bounds (x, y, width, height)."},
    {"coordSystem", geometryCoordSystem, METH_NOARGS, "The geometry's coordinate system."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot geometrySlots[] = {{Py_tp_methods, geometryMethods},
                               {Py_tp_repr, reinterpret_cast<void *>(geometryRepr)},
                               {0, nullptr}};
PyType_Spec geometrySpec = {"vantro.qel_core_geometry.ShadowGeometry", sizeof(SerializableObject), 0,
                            Py_TPFLAGS_DEFAULT, geometrySlots};

ShadowStyle styleOf(PyObject *self)
{
    return ShadowStyle(std::dynamic_pointer_cast<norvia::render::Style>(heldValue(self)));
}

PyObject *styleFromText(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *typeName = nullptr;
        PyObject *text = nullptr;
        if (!PyArg_ParseTuple(args, "UU", &typeName, &text))
            throw PythonError();
        return fromVariant(ShadowStyle::fromText(toQString(typeName), toQString(text)).toVariant());
    });
}

PyObject *styleText(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(styleOf(self).text()); });
}

PyMethodDef styleMethods[] = {
    {"fromText", styleFromText, METH_VARARGS | METH_STATIC,
     "fromText(class_id, text): a style from its type name and the text text() gives."},
    {"text", styleText, METH_NOARGS, "The style's text, as workspaces keep it."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot styleSlots[] = {{Py_tp_methods, styleMethods}, {0, nullptr}};
PyType_Spec styleSpec = {"vantro.qel_core_geometry.ShadowStyle", sizeof(SerializableObject), 0, Py_TPFLAGS_DEFAULT,
                         styleSlots};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_core_geometry",
                         "Geometries and styles of records.", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_core_geometry()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        PyObject *base = reinterpret_cast<PyObject *>(serializableType());
        addType(module.get(), "ShadowGeometry", makeType(geometrySpec, base));
        addType(module.get(), "ShadowStyle", makeType(styleSpec, base));
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
