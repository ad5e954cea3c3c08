/*
 * Carries Python's mapping, length and iteration calls over to the C++ feature, cursor or table
 * held in the Python object. Each slot runs its framework calls inside guarded, directly when it
 * returns an object or through guardedValue when it returns a C number, so that an exception ends
 * as a Python error with the slot's failure value. Keys are sorted first into integers, strings
 * and the rest, and integers are checked against the feature's size before any value is read.
 * recordValue stands apart: it lets its exceptions out, so its caller has to run it inside
 * guarded.
 */
#include "DpProtocol.h"

#include <norvia/python/core/dp/Feature.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/python/core/dp/ShadowFeatureIterator.h>

namespace dp = norvia::python::core::dp;

namespace vantro::protocol {

namespace {

// A slot that answers a C value: the body's exceptions become the script's
// error and the slot's failure value.
template <class Result, class Body>
Result guardedValue(Result failure, Body &&body)
{
    // failure serves as the result too: it is overwritten only when the body returns, so after an
    // exception it still holds the failure value, such as -1. The None merely tells guarded's
    // success from its null.
    PyObject *done = guarded([&]() -> PyObject * {
        failure = body();
        Py_RETURN_NONE;
    });
    if (!done)
        return failure;
    Py_DECREF(done);
    return failure;
}

// Accepts whatever has __index__, not just int, so True is taken as index 1.
bool isIndex(PyObject *key)
{
    return PyIndex_Check(key) != 0;
}

// The index of an integer key; an overflow raises IndexError.
Py_ssize_t indexOf(PyObject *key)
{
    const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
    // -1 is also a valid conversion result, so only a pending error tells failure from the key -1.
    if (index == -1 && PyErr_Occurred())
        throw PythonError();
    return index;
}

// Negative indexes don't count from the end: with 3 attributes just 0 to 2 are in range, and f[-1]
// raises IndexError.
bool containsIndex(const dp::Feature &feature, Py_ssize_t index)
{
    return index >= 0 && index < feature.size();
}

} // namespace

Py_ssize_t featureLength(PyObject *self)
{
    return guardedValue(Py_ssize_t(-1), [&] { return Py_ssize_t(held<dp::Feature>(self).size()); });
}

// An integer asks whether that position exists, not whether a value occurs. One too large for
// Py_ssize_t raises IndexError instead of answering False; a key of another type is simply not
// contained.
int featureContains(PyObject *self, PyObject *key)
{
    return guardedValue(-1, [&] {
        const dp::Feature &feature = held<dp::Feature>(self);
        if (isIndex(key))
            return containsIndex(feature, indexOf(key)) ? 1 : 0;
        if (PyUnicode_Check(key))
            return feature.contains(toQString(key)) ? 1 : 0;
        return 0;
    });
}

PyObject *featureGetItem(PyObject *self, PyObject *key)
{
    return guarded([&]() -> PyObject * {
        const dp::Feature &feature = held<dp::Feature>(self);
        if (isIndex(key)) {
            const Py_ssize_t index = indexOf(key);
            if (!containsIndex(feature, index)) {
                PyErr_SetString(PyExc_IndexError, "index out of bounds");
                return nullptr;
            }
            return fromVariant(feature.value(int(index)));
        }
        if (PyUnicode_Check(key)) {
            const QString name = toQString(key);
            // Tested before keyToIndex, so that an unknown name becomes a KeyError and no index is
            // looked up for it.
            if (!feature.contains(name)) {
                PyErr_SetString(PyExc_KeyError, "key not found");
                return nullptr;
            }
            return fromVariant(feature.value(feature.keyToIndex(name)));
        }
        PyErr_Format(PyExc_TypeError, "Key must be integers or strings, not %.200s", Py_TYPE(key)->tp_name);
        return nullptr;
    });
}

int featureSetItem(PyObject *self, PyObject *key, PyObject *value)
{
    // del f[key] comes here without a value: refused before anything converts.
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Attributes of a feature cannot be deleted");
        return -1;
    }
    // Assignment goes by name only, although reading takes an index too.
    if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "Key must be a string, not %.200s", Py_TYPE(key)->tp_name);
        return -1;
    }
    return guardedValue(-1, [&] {
        // A value toVariant can't convert leaves its TypeError set and comes back as -1, before
        // setValue is called.
        held<dp::Feature>(self).setValue(toQString(key), toVariant(value));
        return 0;
    });
}

PyObject *iteratorNext(PyObject *self, PyTypeObject *featureType)
{
    return guarded([&]() -> PyObject * {
        dp::ShadowFeatureIterator &iterator = held<dp::ShadowFeatureIterator>(self);
        if (iterator.atEnd()) {
            PyErr_SetNone(PyExc_StopIteration);
            return nullptr;
        }
        // An exhausted cursor ends the loop: no object and no error.
        if (!iterator.moveNext())
            return nullptr;
        // The record copies the cursor's feature now; the cursor may reuse it on its next step.
        return makeHolder(featureType, iterator.item());
    });
}

Py_ssize_t tableLength(const norvia::dp::Table &table)
{
    return guardedValue(Py_ssize_t(-1), [&] { return Py_ssize_t(dp::size(table)); });
}

QVariant recordValue(PyObject *value)
{
    Ref decimal(checked(PyImport_ImportModule("decimal")));
    Ref decimalType(checked(PyObject_GetAttrString(decimal.get(), "Decimal")));
    // The answer has three states, and a negative one means the check itself raised an error,
    // which must not be taken for true.
    const int isDecimal = PyObject_IsInstance(value, decimalType.get());
    if (isDecimal < 0)
        throw PythonError();
    if (isDecimal)
        return QVariant::fromValue(decimalOf(value));
    return toVariant(value);
}

} // namespace vantro::protocol
