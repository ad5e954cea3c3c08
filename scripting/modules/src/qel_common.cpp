// vantro.qel_common: what every part of the scripting API shares: fuzzy
// comparisons of points and rectangles, and the framework's serializable base.

#include "Glue.h"

#include <norvia/utils/Numbers.h>

#include <QSizeF>

namespace vantro {

namespace {

// Offers approximate comparison of rectangles and points as static functions of a type without
// data, and adds two functions to the shared Serializable type. A comparison reads its operands
// through rectOf or pointOf and passes them on with the caller's precision. The Serializable
// functions look a type up by its registered name. The module init attaches them by hand, because
// that type comes from serializableType() and not from a spec in this code.
PyObject *compareRects(PyObject *, PyObject *args, PyObject *kwds)
{
    return guarded([&] {
        PyObject *a = nullptr;
        PyObject *b = nullptr;
        double precision = 1e12;
        static const char *names[] = {"r1", "r2", "precision", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO|d", const_cast<char **>(names), &a, &b, &precision))
            throw PythonError();
        // The single precision serves as both the width and the height of the tolerance. It stays
        // at 1e12 when the caller leaves it out, because the parser writes nothing for a missing
        // optional argument.
        return PyBool_FromLong(norvia::utils::fuzzyCompareRects(rectOf(a), rectOf(b), QSizeF(precision, precision)));
    });
}

PyObject *comparePoints(PyObject *, PyObject *args, PyObject *kwds)
{
    return guarded([&] {
        PyObject *a = nullptr;
        PyObject *b = nullptr;
        double precision = 1e12;
        static const char *names[] = {"p1", "p2", "precision", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO|d", const_cast<char **>(names), &a, &b, &precision))
            throw PythonError();
        return PyBool_FromLong(norvia::utils::fuzzyEq(pointOf(a), pointOf(b), precision));
    });
}

// Functions with keywords take three parameters, while the table's field is typed for two;
// METH_KEYWORDS makes Python call them with three. The step through void (*)() keeps compilers
// from warning about the mismatched cast.
PyMethodDef commonMethods[] = {
    {"approx_compare_rects", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compareRects)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "approx_compare_rects(r1, r2, precision=1e12): equal within the relative precision."},
    {"approx_compare_points", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(comparePoints)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "approx_compare_points(p1, p2, precision=1e12): equal within the relative precision."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot commonSlots[] = {{Py_tp_methods, commonMethods}, {0, nullptr}};
PyType_Spec commonSpec = {"vantro.qel_common.CommonUtils", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, commonSlots};

PyObject *serializableCreate(PyObject *, PyObject *type)
{
    return guarded([&] {
        // Held as a shared_ptr whatever pointer create returns, then moved, so that the Python
        // object takes over this share.
        std::shared_ptr<norvia::serialization::Serializable> object =
            norvia::serialization::Serializable::create(toQString(type));
        return fromSerializable(std::move(object));
    });
}

PyObject *serializableVersion(PyObject *, PyObject *type)
{
    return guarded([&] { return checked(PyLong_FromLong(norvia::serialization::Serializable::version(toQString(type)))); });
}

// No METH_STATIC here: that flag works only in a type's own method table, and these entries are
// wrapped by hand in the module init.
PyMethodDef serializableStatics[] = {
    {"create", serializableCreate, METH_O, "create(type): a new object of the registered type name."},
    {"version", serializableVersion, METH_O, "version(type): the registered type's archive version."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_common",
                         "Fuzzy comparisons and the serializable base.", -1, nullptr, nullptr, nullptr, nullptr,
                         nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_common()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        addType(module.get(), "CommonUtils", makeType(commonSpec));
        PyTypeObject *serializable = serializableType();
        for (PyMethodDef *method = serializableStatics; method->ml_name; ++method) {
            // The function object keeps a pointer to its table entry, so the table must outlive
            // it; it is a global for that reason.
            Ref function(checked(PyCFunction_New(method, nullptr)));
            // Without the static wrapper the intent would rest on how built-in functions bind;
            // with it, create and version take just the type name, whether called on the class or
            // on an instance.
            Ref staticMethod(checked(PyStaticMethod_New(function.get())));
            if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(serializable), method->ml_name, staticMethod.get()) < 0)
                throw PythonError();
        }
        addType(module.get(), "Serializable", serializable);
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
