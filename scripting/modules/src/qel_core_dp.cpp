// vantro.qel_core_dp: data objects, tables, features, catalogs and queries.

#include "CsApi.h"
#include "DpApi.h"
#include "DpProtocol.h"
#include "PyFeatureCursor.h"

#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/SelectionTable.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/python/core/dp/Converter.h>
#include <norvia/python/core/dp/Edits.h>
#include <norvia/python/core/dp/Feature.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>
#include <norvia/python/core/dp/ShadowFeatureIterator.h>
#include <norvia/python/raster/RasterFacade.h>

#include <QJsonDocument>

#include <type_traits>

namespace dp = norvia::python::core::dp;
using norvia::dp::DataObject;

namespace vantro {

namespace {

// Exposes the framework's data objects, features, catalog, converters and raster tools to Python
// as one extension module. Script objects hold a C++ value or a shared pointer, which methods
// fetch with held, pass to the dp functions and turn back into Python objects; the converter and
// raster types hold nothing and offer static functions. Inside guarded, failing code either sets a
// Python error and throws PythonError or throws a runtime_error with its text. wrapDataObject
// picks the Python type from the C++ class, and the unchecked casts in the table methods rely on
// that choice. The type pointers below stay null until PyInit_qel_core_dp fills them.
PyTypeObject *serializable = nullptr;
PyTypeObject *featureType = nullptr;
PyTypeObject *iteratorType = nullptr;
PyTypeObject *dataObjectType = nullptr;
PyTypeObject *tableType = nullptr;
PyTypeObject *queryTableType = nullptr;
PyTypeObject *transactionalType = nullptr;
PyTypeObject *catalogType = nullptr;
PyTypeObject *featureIdType = nullptr;
// The IntEnum AccessMode, built at import. This pointer keeps a reference of its own beside the
// module's, so accessMode() still works when a script deletes the module's attribute.
PyObject *accessModeEnum = nullptr;
PyTypeObject *selectionTableType = nullptr;
// The IntFlag ShadowTable.Operation, built at import. The single flags are Insert 1, Update 2,
// Delete 4 and Read 8; Write is 7 (1 + 2 + 4) and ReadWrite is 15 (7 + 8). The C++ flags cross
// over as plain integers, so both sides have to agree on these numbers.
PyObject *operationEnum = nullptr;

using DataObjectHolder = std::shared_ptr<DataObject>;

// Gives a data object the most specific Python type this module has for it; an object that is no
// table stays a plain ShadowDataObject, and an empty pointer becomes None. The wrapper holds a
// shared pointer, so it shares ownership with the framework. It has no guard of its own, so the
// functions here call it inside guarded.
PyObject *wrapDataObject(const std::shared_ptr<DataObject> &object)
{
    if (!object)
        Py_RETURN_NONE;
    PyTypeObject *type = dataObjectType;
    // Query, selection and transactional tables are tables too, so the test for Table has to come
    // last. If it came first, a query result would be wrapped as a ShadowTable and lose sqlText().
    if (qobject_cast<norvia::sql::QueryTable *>(object.get()))
        type = queryTableType;
    else if (qobject_cast<norvia::dp::SelectionTable *>(object.get()))
        type = selectionTableType;
    else if (qobject_cast<norvia::dp::TransactionalTable *>(object.get()))
        type = transactionalType;
    else if (qobject_cast<norvia::dp::Table *>(object.get()))
        type = tableType;
    return makeHolder<DataObjectHolder>(type, object);
}

// Reaches the C++ table behind a ShadowTable or one of its subtypes. The cast is not checked at
// run time: it holds because wrapDataObject gives a table type after a successful qobject_cast. A
// new way of creating these wrappers must keep that rule.
const norvia::dp::Table &tableOf(PyObject *self)
{
    return static_cast<const norvia::dp::Table &>(*held<DataObjectHolder>(self));
}

// Takes an argument from a script, so unlike tableOf it checks the Python type first. It returns a
// copy of the shared pointer, which keeps the object alive for the caller even if the wrapper goes
// away. Call it inside guarded, since a wrong type is reported by a throw.
std::shared_ptr<DataObject> dataObjectOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, dataObjectType)) {
        PyErr_Format(PyExc_TypeError, "Expected a data object, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return held<DataObjectHolder>(object);
}

// ---- Serializable

PyObject *serializableClassId(PyObject *self, PyObject *)
{
    return guarded([&] {
        const auto &value = *reinterpret_cast<SerializableObject *>(self)->value;
        // There are two levels here: the pointer in the Python object and the shared_ptr it leads
        // to, which may be empty and then gives None. The comma expression takes the reference for
        // None while both branches of the conditional stay of type PyObject *.
        return value ? fromQString(value->class_id()) : (Py_INCREF(Py_None), Py_None);
    });
}

// Deletes the heap-allocated shared_ptr, which drops this object's share of the value, then frees
// the Python object. The type is read first because self is gone after tp_free. It is released
// last because an instance of a heap type holds a reference to its type, which would otherwise
// leak with each object.
void serializableDealloc(PyObject *self)
{
    delete reinterpret_cast<SerializableObject *>(self)->value;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef serializableMethods[] = {
    {"class_id", serializableClassId, METH_NOARGS, "The registered type name of the object's class."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot serializableSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(serializableDealloc)},
                                   {Py_tp_methods, serializableMethods},
                                   {0, nullptr}};
PyType_Spec serializableSpec = {"vantro.qel_core_dp.Serializable", sizeof(SerializableObject), 0,
                                Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                                serializableSlots};

// ---- FeatureId: the framework's id of a feature as a value

using FeatureIdValue = norvia::dp::FeatureId;

// FeatureId() and FeatureId(None) give the default-constructed id, FeatureId(other) copies the id,
// and another value goes through toVariant, so FeatureId(7) is built from the variant of 7. The
// test for FeatureId comes before the general conversion, so a wrapped id is unpacked and not
// handed to toVariant.
PyObject *featureIdNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *value = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &value))
            throw PythonError();
        FeatureIdValue id;
        if (value && PyObject_TypeCheck(value, featureIdType))
            id = held<FeatureIdValue>(value);
        else if (value && value != Py_None)
            id = toVariant(value);
        return makeHolder(type, id);
    });
}

PyObject *featureIdIsValid(PyObject *self, PyObject *)
{
    return PyBool_FromLong(held<FeatureIdValue>(self).isValid());
}

// toInt() the integer; toInt(True) also whether the id is one.
PyObject *featureIdToInt(PyObject *self, PyObject *args)
{
    int withOk = 0;
    if (!PyArg_ParseTuple(args, "|p", &withOk))
        return nullptr;
    bool ok = false;
    // Without the flag the answer in ok is dropped, so a caller who must tell a real number from a
    // failed conversion has to ask with True. In the tuple, "O" takes its own reference to the
    // borrowed Py_True or Py_False.
    const int value = held<FeatureIdValue>(self).toInt(&ok);
    return withOk ? Py_BuildValue("(iO)", value, ok ? Py_True : Py_False) : PyLong_FromLong(value);
}

PyObject *featureIdToString(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<FeatureIdValue>(self).toString()); });
}

// Supports == and != between two FeatureId objects. For an ordering or another type it returns
// NotImplemented, which lets Python try the other operand: 'id == 7' then falls back to identity
// and is False, while 'id < other' raises a TypeError.
PyObject *featureIdCompare(PyObject *self, PyObject *other, int op)
{
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, featureIdType))
        Py_RETURN_NOTIMPLEMENTED;
    const bool same = held<FeatureIdValue>(self) == held<FeatureIdValue>(other);
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

PyObject *featureIdRepr(PyObject *self)
{
    return guarded([&] {
        // Shows the number scripts work with, taken through Feature::fromFeatureId, and not the
        // text of toString(). The two can differ, for example for a new feature, whose script id
        // is negative.
        return fromQString(QStringLiteral("FeatureId(%1)").arg(dp::Feature::fromFeatureId(held<FeatureIdValue>(self))));
    });
}

PyMethodDef featureIdMethods[] = {
    {"isValid", featureIdIsValid, METH_NOARGS, "Whether the id names a feature at all."},
    {"toInt", featureIdToInt, METH_VARARGS, "The id as an integer; toInt(True) gives (integer, whether it is one)."},
    {"toString", featureIdToString, METH_NOARGS, "The id as text."},
    {nullptr, nullptr, 0, nullptr}};

// The slots set a rich comparison but no hash. Python then marks the type as unhashable, so a
// FeatureId cannot be a dictionary key or a set member; scripts use the integer of fromFeatureId
// for that.
PyType_Slot featureIdSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<FeatureIdValue>)},
                                {Py_tp_new, reinterpret_cast<void *>(featureIdNew)},
                                {Py_tp_methods, featureIdMethods},
                                {Py_tp_richcompare, reinterpret_cast<void *>(featureIdCompare)},
                                {Py_tp_repr, reinterpret_cast<void *>(featureIdRepr)},
                                {0, nullptr}};
PyType_Spec featureIdSpec = {"vantro.qel_core_dp.FeatureId", sizeof(Holder<FeatureIdValue>), 0, Py_TPFLAGS_DEFAULT,
                             featureIdSlots};

// ---- Feature

PyObject *featureNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *props = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &props))
            throw PythonError();
        dp::Feature feature;
        if (props) {
            // The argument may be left out, but None is not the same as leaving it out:
            // Feature(None) reaches this check and is refused like any other value that is not a
            // dictionary.
            if (!PyDict_Check(props))
                throw std::runtime_error("Not a dictionary");
            PyObject *key = nullptr;
            PyObject *value = nullptr;
            Py_ssize_t position = 0;
            // PyDict_Next lends its references, so key and value are not released here, and the
            // dictionary must not be resized during the loop. Entries come in the dictionary's
            // insertion order, which sets the order in which they are added to the feature. A key
            // that is not a string stops the loop, and the half-filled feature is dropped with the
            // exception.
            while (PyDict_Next(props, &position, &key, &value)) {
                if (!PyUnicode_Check(key)) {
                    PyErr_SetString(PyExc_TypeError, "Attribute names are strings");
                    throw PythonError();
                }
                feature.setValue(toQString(key), protocol::recordValue(value));
            }
        }
        return makeHolder(type, feature);
    });
}

PyObject *featureKeys(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(held<dp::Feature>(self).keys()); });
}

PyObject *featureSize(PyObject *self, PyObject *)
{
    return PyLong_FromLong(held<dp::Feature>(self).size());
}

PyObject *featureValue(PyObject *self, PyObject *key)
{
    // Shares its code with feature[key], so both spellings take the same keys and fail in the same
    // way.
    return protocol::featureGetItem(self, key);
}

PyObject *featureSetValue(PyObject *self, PyObject *args)
{
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    if (!PyArg_ParseTuple(args, "OO", &key, &value))
        return nullptr;
    // A string key goes the way of feature[key] = value, which appends an entry when the key is
    // new. That function follows the slot convention of a negative result with the error already
    // set, so it is turned into nullptr or None here and needs no guarded.
    if (PyUnicode_Check(key))
        return protocol::featureSetItem(self, key, value) < 0 ? nullptr : (Py_INCREF(Py_None), Py_None);
    return guarded([&] {
        const long index = PyLong_AsLong(key);
        // PyLong_AsLong returns -1 both for the number -1 and for a failure, so the pending error
        // has to be looked at as well. The same pair of tests stands wherever this file reads an
        // integer that may legally be -1.
        if (index == -1 && PyErr_Occurred())
            throw PythonError();
        const dp::Feature &feature = held<dp::Feature>(self);
        // An index can replace an entry but not create one, since a new entry needs a key. The
        // bounds are checked before the value is converted, so a bad index is reported even when
        // the value is bad too.
        if (!feature.contains(int(index))) {
            PyErr_SetString(PyExc_IndexError, "index out of bounds");
            throw PythonError();
        }
        feature.setValue(int(index), toVariant(value));
        Py_RETURN_NONE;
    });
}

PyObject *featureContainsMethod(PyObject *self, PyObject *key)
{
    return guarded([&] {
        const dp::Feature &feature = held<dp::Feature>(self);
        // Python's bool is a kind of int, so contains(True) asks for index 1. A key that is
        // neither an integer nor a string gives False instead of a TypeError, because the && stops
        // before toQString sees it.
        if (PyLong_Check(key))
            return PyBool_FromLong(feature.contains(int(PyLong_AsLong(key))));
        return PyBool_FromLong(PyUnicode_Check(key) && feature.contains(toQString(key)));
    });
}

PyObject *featureKeyToIndex(PyObject *self, PyObject *key)
{
    return guarded([&] { return PyLong_FromLong(held<dp::Feature>(self).keyToIndex(toQString(key))); });
}

PyObject *featureIndexToKey(PyObject *self, PyObject *index)
{
    return guarded([&] {
        const long value = PyLong_AsLong(index);
        if (value == -1 && PyErr_Occurred())
            throw PythonError();
        return fromQString(held<dp::Feature>(self).indexToKey(int(value)));
    });
}

PyObject *featureHasGeometry(PyObject *self, PyObject *)
{
    return PyBool_FromLong(held<dp::Feature>(self).hasGeometry());
}

PyObject *featureHasStyle(PyObject *self, PyObject *)
{
    return PyBool_FromLong(held<dp::Feature>(self).hasStyle());
}

PyObject *featureId(PyObject *self, PyObject *)
{
    return PyLong_FromLong(held<dp::Feature>(self).id());
}

PyObject *featureSetId(PyObject *self, PyObject *id)
{
    const long value = PyLong_AsLong(id);
    if (value == -1 && PyErr_Occurred())
        return nullptr;
    held<dp::Feature>(self).setId(int(value));
    Py_RETURN_NONE;
}

PyObject *featureFromFeatureId(PyObject *, PyObject *id)
{
    // Static method, so the first parameter carries no object. This check stands outside guarded
    // and therefore sets the error and returns nullptr; a PythonError thrown here would travel
    // through the interpreter's C code with nothing to catch it.
    if (!PyObject_TypeCheck(id, featureIdType)) {
        PyErr_Format(PyExc_TypeError, "Expected a FeatureId, got %s", Py_TYPE(id)->tp_name);
        return nullptr;
    }
    return PyLong_FromLong(dp::Feature::fromFeatureId(held<FeatureIdValue>(id)));
}

PyObject *featureToFeatureId(PyObject *, PyObject *value)
{
    const long number = PyLong_AsLong(value);
    if (number == -1 && PyErr_Occurred())
        return nullptr;
    return guarded([&] { return makeHolder(featureIdType, dp::Feature::toFeatureId(int(number))); });
}

PyMethodDef featureMethods[] = {
    {"keys", featureKeys, METH_NOARGS, "Keys in entry order."},
    {"size", featureSize, METH_NOARGS, "The number of entries."},
    {"value", featureValue, METH_O, "The value at an index or under a key."},
    {"setValue", featureSetValue, METH_VARARGS, "Sets the value at an index or under a key (appended when new)."},
    {"contains", featureContainsMethod, METH_O, "Whether the index or key exists."},
    {"keyToIndex", featureKeyToIndex, METH_O, "The position of a key; size() when there is none."},
    {"indexToKey", featureIndexToKey, METH_O, "The key at a position."},
    {"hasGeometry", featureHasGeometry, METH_NOARGS, "Whether the record has \"+geometry\"."},
    {"hasStyle", featureHasStyle, METH_NOARGS, "Whether the record has \"+style\"."},
    {"id", featureId, METH_NOARGS, "The feature's id."},
    {"setId", featureSetId, METH_O, "Sets the feature's id."},
    {"fromFeatureId", featureFromFeatureId, METH_O | METH_STATIC,
     "fromFeatureId(FeatureId): the id as scripts see it (a new feature's negative)."},
    {"toFeatureId", featureToFeatureId, METH_O | METH_STATIC, "toFeatureId(int): the FeatureId scripts see as the integer."},
    {nullptr, nullptr, 0, nullptr}};

// len(), feature[key] and assignment run through the mapping slots. The 'in' operator has no
// mapping slot and needs Py_sq_contains. There is no iterator slot, so scripts walk a feature
// through keys().
PyType_Slot featureSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<dp::Feature>)},
                              {Py_tp_new, reinterpret_cast<void *>(featureNew)},
                              {Py_tp_methods, featureMethods},
                              {Py_mp_length, reinterpret_cast<void *>(protocol::featureLength)},
                              {Py_mp_subscript, reinterpret_cast<void *>(protocol::featureGetItem)},
                              {Py_mp_ass_subscript, reinterpret_cast<void *>(protocol::featureSetItem)},
                              {Py_sq_contains, reinterpret_cast<void *>(protocol::featureContains)},
                              {0, nullptr}};
PyType_Spec featureSpec = {"vantro.qel_core_dp.Feature", sizeof(Holder<dp::Feature>), 0, Py_TPFLAGS_DEFAULT,
                           featureSlots};

// ---- ShadowFeatureIterator

PyObject *iteratorSelf(PyObject *self)
{
    // An iterator returns itself, as a new reference. A second 'for' over the same object
    // therefore goes on from where the cursor stands and does not start again; a fresh pass needs
    // a new items() call.
    Py_INCREF(self);
    return self;
}

PyObject *iteratorNext(PyObject *self)
{
    // The feature type is handed in because the shared protocol code has to wrap each record as
    // this module's own Feature, which is also the type that recordOf accepts when records are
    // written back.
    return protocol::iteratorNext(self, featureType);
}

PyObject *iteratorMoveNext(PyObject *self, PyObject *)
{
    // Steps the iterator held in this very object, the one a 'for' loop also uses. Mixing
    // moveNext() with a loop over the same object makes each of them pass over the features the
    // other has taken.
    return guarded([&] { return PyBool_FromLong(held<dp::ShadowFeatureIterator>(self).moveNext()); });
}

PyObject *iteratorAtEnd(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(held<dp::ShadowFeatureIterator>(self).atEnd()); });
}

PyObject *iteratorItem(PyObject *self, PyObject *)
{
    return guarded([&] { return makeHolder(featureType, held<dp::ShadowFeatureIterator>(self).item()); });
}

PyObject *iteratorCopy(PyObject *self, PyObject *)
{
    return guarded([&] { return makeHolder(iteratorType, held<dp::ShadowFeatureIterator>(self)); });
}

PyMethodDef iteratorMethods[] = {
    {"moveNext", iteratorMoveNext, METH_NOARGS, "Steps to the next feature; whether there is one."},
    {"atEnd", iteratorAtEnd, METH_NOARGS, "Whether the cursor is past its last feature."},
    {"item", iteratorItem, METH_NOARGS, "The current feature."},
    {"__copy__", iteratorCopy, METH_NOARGS, "A second handle on the same cursor."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot iteratorSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<dp::ShadowFeatureIterator>)},
                               {Py_tp_iter, reinterpret_cast<void *>(iteratorSelf)},
                               {Py_tp_iternext, reinterpret_cast<void *>(iteratorNext)},
                               {Py_tp_methods, iteratorMethods},
                               {0, nullptr}};
PyType_Spec iteratorSpec = {"vantro.qel_core_dp.ShadowFeatureIterator", sizeof(Holder<dp::ShadowFeatureIterator>), 0,
                            Py_TPFLAGS_DEFAULT, iteratorSlots};

// ---- ShadowDataObject, ShadowTable, ShadowQueryTable

PyObject *objectName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<DataObjectHolder>(self)->name()); });
}

PyObject *objectProperties(PyObject *self, PyObject *)
{
    return guarded([&] { return fromVariant(dp::properties(*held<DataObjectHolder>(self))); });
}

PyObject *objectProvider(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(dp::dataproviderId(*held<DataObjectHolder>(self))); });
}

PyObject *objectRepr(PyObject *self)
{
    return guarded([&] {
        // Both texts go in through one arg call, which fills %1 and %2 in a single pass. With two
        // chained calls, a type text containing a marker such as '%2' could be replaced again. A
        // table called roads shows as <vantro.qel_core_dp.ShadowTable 'roads'>.
        return fromQString(QStringLiteral("<%1 '%2'>")
                               .arg(QString::fromUtf8(Py_TYPE(self)->tp_name), held<DataObjectHolder>(self)->name()));
    });
}

// The framework's modes as scripts number them (AccessMode): read-only 0, read-write 1.
PyObject *objectAccessMode(PyObject *self, PyObject *)
{
    return guarded([&] {
        // A mode other than Access_ReadWrite is reported as read-only. Calling the enum class with
        // a number looks its member up, so 1 gives AccessMode.Access_ReadWrite and scripts get a
        // named member that still compares equal to 1.
        const bool writable = held<DataObjectHolder>(self)->accessMode() == norvia::dp::Access_ReadWrite;
        return checked(PyObject_CallFunction(accessModeEnum, "i", writable ? 1 : 0));
    });
}

PyMethodDef objectMethods[] = {
    {"name", objectName, METH_NOARGS, "The name in the data catalog."},
    {"accessMode", objectAccessMode, METH_NOARGS, "AccessMode.Access_ReadOnly or AccessMode.Access_ReadWrite."},
    {"properties", objectProperties, METH_NOARGS, "The descriptive properties."},
    {"provider", objectProvider, METH_NOARGS, "The id of the provider the object was opened with."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot objectSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<DataObjectHolder>)},
                             {Py_tp_methods, objectMethods},
                             {Py_tp_repr, reinterpret_cast<void *>(objectRepr)},
                             {0, nullptr}};
// Base of all data object types. The subtypes have the same size, Holder<DataObjectHolder>, and
// set no dealloc of their own, so this type's deallocHolder releases the shared pointer for them
// as well. A subtype with further fields would need its own layout and cleanup.
PyType_Spec objectSpec = {"vantro.qel_core_dp.ShadowDataObject", sizeof(Holder<DataObjectHolder>), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, objectSlots};

PyObject *tableCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(dp::size(tableOf(self))); });
}

Py_ssize_t tableLength(PyObject *self)
{
    // The slot behind len() returns a Py_ssize_t, so it cannot go through guarded, which gives a
    // PyObject *. The table is handed to the shared protocol function instead, while count() asks
    // dp::size directly.
    return protocol::tableLength(tableOf(self));
}

PyObject *tableItems(PyObject *self, PyObject *)
{
    return guarded([&] { return makeHolder(iteratorType, dp::selectAll(tableOf(self))); });
}

PyObject *tableItemsInMbr(PyObject *self, PyObject *rect)
{
    return guarded([&] { return makeHolder(iteratorType, dp::itemsInMbr(tableOf(self), rectOf(rect))); });
}

PyObject *tableCountInMbr(PyObject *self, PyObject *rect)
{
    return guarded([&] { return PyLong_FromLong(dp::countInMbr(tableOf(self), rectOf(rect))); });
}

// Accepts any iterable of integers: PySequence_Fast returns a list or tuple as it is and copies
// anything else into a list. The ids are the integers scripts see, as Feature.id() gives them; a
// FeatureId object has no integer conversion and raises a TypeError. One bad element stops the
// call before the table is asked.
PyObject *tableItemsById(PyObject *self, PyObject *ids)
{
    return guarded([&] {
        Ref sequence(checked(PySequence_Fast(ids, "Expected a sequence of ids")));
        QVector<int> values;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
            const long id = PyLong_AsLong(PySequence_Fast_GET_ITEM(sequence.get(), i));
            if (id == -1 && PyErr_Occurred())
                throw PythonError();
            values.append(int(id));
        }
        return makeHolder(iteratorType, dp::itemsById(tableOf(self), values));
    });
}

// A geometry a record gave (its "+geometry"); anything else is refused.
std::shared_ptr<const norvia::geometry::Geometry> geometryOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, serializable)) {
        PyErr_Format(PyExc_TypeError, "Expected a geometry, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    const auto &value = *reinterpret_cast<SerializableObject *>(object)->value;
    auto geometry = std::dynamic_pointer_cast<const norvia::geometry::Geometry>(value);
    // The cast gives an empty pointer in two cases: the value is no geometry, or there was no
    // value at all. The first is an error that names the actual class; the second passes an empty
    // geometry on to the caller.
    if (value && !geometry) {
        PyErr_Format(PyExc_TypeError, "Expected a geometry, got a %s", value->class_id().toUtf8().constData());
        throw PythonError();
    }
    return geometry;
}

PyObject *tableItemsInObject(PyObject *self, PyObject *geometry)
{
    return guarded([&] { return makeHolder(iteratorType, dp::itemsInObject(tableOf(self), geometryOf(geometry))); });
}

PyObject *tableCoordSystem(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(tableOf(self).coordSystem()); });
}

PyObject *tableGetMbr(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(tableOf(self).getMBR()); });
}

PyObject *tableIsSpatial(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(tableOf(self).isSpatial()); });
}

PyObject *tableAttributeNames(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(tableOf(self).tableSchema().names()); });
}

PyObject *tableSchema(PyObject *self, PyObject *)
{
    return guarded([&] { return fromVariant(dp::schema(tableOf(self)).toVariantMap()); });
}

// Table.Operation flags of what the table allows.
PyObject *tableSupportedOperations(PyObject *self, PyObject *)
{
    // An IntFlag accepts combinations that have no name of their own: 8 comes back as Read, 15 as
    // ReadWrite, and 9 as the combination of Read and Insert.
    return guarded(
        [&] { return checked(PyObject_CallFunction(operationEnum, "i", int(tableOf(self).supportedOperations()))); });
}

PyObject *tableSetSupportedOperations(PyObject *self, PyObject *operations)
{
    const long value = PyLong_AsLong(operations);
    if (value == -1 && PyErr_Occurred())
        return nullptr;
    return guarded([&] {
        // A range test is enough to catch unknown flags because the bits below ReadWrite leave no
        // gap. With the enum's numbers, 0 to 15 are all valid combinations of 1, 2, 4 and 8, so 9
        // (Read and Insert) passes while 16 and -1 are refused.
        if (value < 0 || value > norvia::dp::Table::ReadWrite)
            throw std::runtime_error(QStringLiteral("%1 names no operations").arg(value).toStdString());
        // tableOf gives a const view because the reading methods need no more. The object behind
        // the shared pointer is not const itself, so removing the const for this one setter is
        // well defined.
        const_cast<norvia::dp::Table &>(tableOf(self))
            .setSupportedOperations(norvia::dp::Table::OperationFlags(int(value)));
        Py_RETURN_NONE;
    });
}

PyMethodDef tableMethods[] = {
    {"supportedOperations", tableSupportedOperations, METH_NOARGS,
     "What the table allows (ShadowTable.Operation flags): reads, and writes where the table and its source can."},
    {"setSupportedOperations", tableSetSupportedOperations, METH_O,
     "Allows at most these ShadowTable.Operation flags (never more than the table can do)."},
    {"schema", tableSchema, METH_NOARGS,
     "The schema: {\"properties\": [[name, type], ...], \"coordsystem\": the geometry's CoordSys clause}."},
    {"coordSystem", tableCoordSystem, METH_NOARGS, "The system of the geometry attribute (empty without one)."},
    {"getMBR", tableGetMbr, METH_NOARGS, "The bounds of the geometries (x, y, width, height)."},
    {"isSpatial", tableIsSpatial, METH_NOARGS, "Whether the table has a geometry attribute."},
    {"attributeNames", tableAttributeNames, METH_NOARGS, "The names of the schema's attributes."},
    {"count", tableCount, METH_NOARGS, "The number of features."},
    {"items", tableItems, METH_NOARGS, "All features."},
    {"itemsInMbr", tableItemsInMbr, METH_O, "The features in a rectangle (x, y, width, height) of the table's system."},
    {"countInMbr", tableCountInMbr, METH_O, "The number of features in a rectangle."},
    {"itemsById", tableItemsById, METH_O, "The features with these ids."},
    {"itemsInObject", tableItemsInObject, METH_O, "The features that meet a geometry (a record's \"+geometry\")."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot tableSlots[] = {{Py_tp_methods, tableMethods},
                            {Py_mp_length, reinterpret_cast<void *>(tableLength)},
                            {0, nullptr}};
PyType_Spec tableSpec = {"vantro.qel_core_dp.ShadowTable", sizeof(Holder<DataObjectHolder>), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, tableSlots};

// ---- ShadowTransactionalTable

norvia::dp::TransactionalTable &transactionalOf(PyObject *self)
{
    // Like tableOf, an unchecked cast, this time without const for the editing methods. It is
    // valid for objects that wrapDataObject recognised as a TransactionalTable, which are the ones
    // that get the type carrying these methods.
    return static_cast<norvia::dp::TransactionalTable &>(*held<DataObjectHolder>(self));
}

// The module's records: Feature objects only.
dp::Feature recordOf(PyObject *item)
{
    // Serves as the converter for each item that insert, update and saveAs pull from an iterable.
    // Dictionaries are refused; a script has to build Feature(dict) first. The result is returned
    // by value, so it does not point into the Python object.
    if (!PyObject_TypeCheck(item, featureType))
        throw std::runtime_error("Unexpected type");
    return held<dp::Feature>(item);
}

PyObject *transactionalInsert(PyObject *self, PyObject *records)
{
    return guarded([&] {
        // The records reach dp::insert through a cursor and not as a finished list. The iterable
        // can be a generator, and an item that is not a Feature throws from recordOf while the
        // records are being pulled.
        pullRecords(records, recordOf, [&](dp::RecordCursor &cursor) { dp::insert(transactionalOf(self), cursor); });
        Py_RETURN_NONE;
    });
}

PyObject *transactionalUpdate(PyObject *self, PyObject *records)
{
    return guarded([&] {
        pullRecords(records, recordOf, [&](dp::RecordCursor &cursor) { dp::update(transactionalOf(self), cursor); });
        Py_RETURN_NONE;
    });
}

PyObject *transactionalRemove(PyObject *self, PyObject *ids)
{
    return guarded([&] {
        // The ids are read completely before dp::remove is called, so remove([4, 'x']) raises a
        // TypeError and feature 4 stays. The Ref keeps the sequence alive while the loop uses
        // items borrowed from it.
        Ref sequence(checked(PySequence_Fast(ids, "Expected a sequence of ids")));
        QVector<int> values;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
            const long id = PyLong_AsLong(PySequence_Fast_GET_ITEM(sequence.get(), i));
            if (id == -1 && PyErr_Occurred())
                throw PythonError();
            values.append(int(id));
        }
        dp::remove(transactionalOf(self), values);
        Py_RETURN_NONE;
    });
}

PyObject *transactionalSave(PyObject *self, PyObject *)
{
    return guarded([&] {
        dp::save(transactionalOf(self));
        Py_RETURN_NONE;
    });
}

PyObject *transactionalSetSchema(PyObject *self, PyObject *schema)
{
    return guarded([&] {
        dp::setSchema(transactionalOf(self), jsonOf(schema));
        Py_RETURN_NONE;
    });
}

PyObject *transactionalHasChanges(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(transactionalOf(self).hasChanges()); });
}

// A PyMethodDef entry takes a plain function and has no room for extra data. Passing the member
// function as a template argument gives each test a function of its own with the right signature,
// so canRollBack and canRollForward share this body.
template <bool (norvia::dp::TransactionalTable::*test)() const>
PyObject *historyTest(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong((transactionalOf(self).*test)()); });
}

// The last step undone or the last undone one done again; nothing to do is refused.
template <bool (norvia::dp::TransactionalTable::*can)() const, void (norvia::dp::TransactionalTable::*step)()>
PyObject *historyStep(PyObject *self, PyObject *)
{
    return guarded([&] {
        norvia::dp::TransactionalTable &table = transactionalOf(self);
        // The test and the step come as two separate template arguments, and the method table has
        // to pair them correctly: canUndo with undo, canRedo with redo. The test turns an empty
        // history into an error the script can see, with the table's name in it.
        if (!(table.*can)())
            throw std::runtime_error(QStringLiteral("Table %1 has no step to take").arg(table.name()).toStdString());
        (table.*step)();
        Py_RETURN_NONE;
    });
}

PyObject *transactionalRestore(PyObject *self, PyObject *mode)
{
    const long value = PyLong_AsLong(mode);
    if (value == -1 && PyErr_Occurred())
        return nullptr;
    return guarded([&] {
        // The mode is handed to the table as it is, without a check here. Only the conversion to
        // an integer is done beforehand, outside guarded, where a failure simply returns nullptr.
        transactionalOf(self).restore(int(value));
        Py_RETURN_NONE;
    });
}

// hasModified and commit are second names for hasChanges and save and run the same functions, so a
// change to one of those shows under both names.
PyMethodDef transactionalMethods[] = {
    {"insert", transactionalInsert, METH_O, "Inserts the Feature records of an iterable, all or none."},
    {"update", transactionalUpdate, METH_O,
     "Writes the entries of each Feature record into the stored feature of its id, all or none."},
    {"remove", transactionalRemove, METH_O, "Removes the features with these ids."},
    {"save", transactionalSave, METH_NOARGS, "Writes the unsaved edits to the table's storage."},
    {"hasChanges", transactionalHasChanges, METH_NOARGS, "Whether edits wait for a save."},
    {"hasModified", transactionalHasChanges, METH_NOARGS, "Whether edits wait for a save."},
    {"commit", transactionalSave, METH_NOARGS, "Writes the unsaved edits to the table's storage."},
    {"canRollBack", historyTest<&norvia::dp::TransactionalTable::canUndo>, METH_NOARGS,
     "Whether a step of the history can be taken back."},
    {"canRollForward", historyTest<&norvia::dp::TransactionalTable::canRedo>, METH_NOARGS,
     "Whether a step taken back can be done again."},
    {"rollBack", historyStep<&norvia::dp::TransactionalTable::canUndo, &norvia::dp::TransactionalTable::undo>,
     METH_NOARGS, "Takes back the last step of the history (an insert, update, removal or statement)."},
    {"rollForward", historyStep<&norvia::dp::TransactionalTable::canRedo, &norvia::dp::TransactionalTable::redo>,
     METH_NOARGS, "Does the last step taken back again."},
    {"restore", transactionalRestore, METH_O, "restore(0): forgets every unsaved edit."},
    {"setSchema", transactionalSetSchema, METH_O,
     "setSchema({\"properties\": [[name, type], ...]}): the columns become these; kept names keep their values."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot transactionalSlots[] = {{Py_tp_methods, transactionalMethods}, {0, nullptr}};
PyType_Spec transactionalSpec = {"vantro.qel_core_dp.ShadowTransactionalTable", sizeof(Holder<DataObjectHolder>), 0,
                                 Py_TPFLAGS_DEFAULT, transactionalSlots};

PyObject *querySqlText(PyObject *self, PyObject *)
{
    return guarded([&] {
        // Goes down in two steps, from data object to table and from table to query. The second
        // cast is as unchecked as the first and rests on wrapDataObject choosing ShadowQueryTable
        // after its qobject_cast succeeded.
        return fromQString(dp::sqlQueryText(static_cast<const norvia::sql::QueryTable &>(tableOf(self))));
    });
}

PyMethodDef queryMethods[] = {{"sqlText", querySqlText, METH_NOARGS, "The SQL text of the query."},
                              {nullptr, nullptr, 0, nullptr}};

PyType_Slot querySlots[] = {{Py_tp_methods, queryMethods}, {0, nullptr}};
PyType_Spec querySpec = {"vantro.qel_core_dp.ShadowQueryTable", sizeof(Holder<DataObjectHolder>), 0,
                         Py_TPFLAGS_DEFAULT, querySlots};

// The table of the application's selection.
PyObject *selectionBaseTable(PyObject *self, PyObject *)
{
    // The base table goes through wrapDataObject, so the script gets it with its own type, for
    // example a ShadowTransactionalTable that can be edited, or None when there is no base table.
    return guarded(
        [&] { return wrapDataObject(static_cast<const norvia::dp::SelectionTable &>(tableOf(self)).baseTable()); });
}

PyMethodDef selectionTableMethods[] = {
    {"base_table", selectionBaseTable, METH_NOARGS, "The table whose features are selected."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot selectionTableSlots[] = {{Py_tp_methods, selectionTableMethods}, {0, nullptr}};
PyType_Spec selectionTableSpec = {"vantro.qel_core_dp.ShadowSelectionTable", sizeof(Holder<DataObjectHolder>), 0,
                                  Py_TPFLAGS_DEFAULT, selectionTableSlots};

// ---- ShadowDataCatalog

PyObject *catalogNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // The empty format refuses positional arguments with a TypeError. It stands outside guarded,
    // so it returns nullptr directly.
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] { return makeHolder(type, dp::ShadowDataCatalog()); });
}

PyObject *catalogAdd(PyObject *self, PyObject *object)
{
    return guarded([&] {
        held<dp::ShadowDataCatalog>(self).add(dataObjectOf(object));
        Py_RETURN_NONE;
    });
}

PyObject *catalogExists(PyObject *self, PyObject *object)
{
    return guarded([&] { return PyBool_FromLong(held<dp::ShadowDataCatalog>(self).exists(dataObjectOf(object))); });
}

PyObject *catalogRemove(PyObject *self, PyObject *object)
{
    return guarded([&] {
        held<dp::ShadowDataCatalog>(self).remove(dataObjectOf(object));
        Py_RETURN_NONE;
    });
}

PyObject *catalogCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(held<dp::ShadowDataCatalog>(self).count()); });
}

PyObject *catalogDataObjects(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QList<std::shared_ptr<DataObject>> objects = held<dp::ShadowDataCatalog>(self).dataObjects();
        Ref result(checked(PyList_New(objects.size())));
        // PyList_SET_ITEM takes over the new reference from wrapDataObject, so nothing is released
        // here. It is meant for a freshly made list, whose slots are still empty. Should a wrap
        // fail halfway, the Ref drops the list together with the items already placed.
        for (int i = 0; i < objects.size(); ++i)
            PyList_SET_ITEM(result.get(), i, wrapDataObject(objects[i]));
        return result.release();
    });
}

PyObject *catalogSelectionTable(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapDataObject(held<dp::ShadowDataCatalog>(self).selectionTable()); });
}

PyObject *catalogDbSourceDestNames(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(held<dp::ShadowDataCatalog>(self).getDbSourceDestNames()); });
}

PyObject *catalogDbSourceMap(PyObject *self, PyObject *key)
{
    return guarded([&] { return fromVariant(held<dp::ShadowDataCatalog>(self).getDbSourceMap(toQString(key))); });
}

PyMethodDef catalogMethods[] = {
    {"add", catalogAdd, METH_O, "Adds a data object."},
    {"exists", catalogExists, METH_O, "Whether the catalog holds the data object."},
    {"remove", catalogRemove, METH_O, "Closes the data object."},
    {"count", catalogCount, METH_NOARGS, "The number of data objects, the selection table counted."},
    {"dataObjects", catalogDataObjects, METH_NOARGS, "The data objects, then the selection table when there is one."},
    {"selectionTable", catalogSelectionTable, METH_NOARGS,
     "The selected features as a table; None without a selection."},
    {"getDbSourceDestNames", catalogDbSourceDestNames, METH_NOARGS,
     "The connection names of the open databases that take exported tables."},
    {"getDbSourceMap", catalogDbSourceMap, METH_O,
     "getDbSourceMap(name): listOwners, currentSchema, provider, db_name, host, user, port of that connection."},
    {nullptr, nullptr, 0, nullptr}};

// The notifier's signal of that name, as PySide2 gives it (connect, disconnect).
PyObject *catalogSignal(PyObject *self, void *name)
{
    return guarded([&] {
        const dp::ShadowDataCatalog &catalog = held<dp::ShadowDataCatalog>(self);
        // The script may keep its catalog object longer than the framework keeps the catalog
        // itself. The notifier is then gone, and a clear error is raised before a null QObject
        // would be wrapped.
        if (!catalog.notifier())
            throw std::runtime_error("The inner object of norvia::dp::DataCatalog is already destroyed");
        Ref notifier(fromQtObject(catalog.notifier(), "PySide2.QtCore", "QObject"));
        return checked(PyObject_GetAttrString(notifier.get(), static_cast<const char *>(name)));
    });
}

// One getter serves all four signals: the last field of each entry is the text it receives as name
// and looks up on the notifier, so it has to be the signal's exact name. The const_cast is needed
// because that field is a void *; the getter only reads it. Without a setter the attributes are
// read-only.
PyGetSetDef catalogSignals[] = {
    {"updated", catalogSignal, nullptr, "updated(dict): an object or the selection changed.",
     const_cast<char *>("updated")},
    {"added", catalogSignal, nullptr, "added(name): an object joined.", const_cast<char *>("added")},
    {"removed", catalogSignal, nullptr, "removed(name): an object left.", const_cast<char *>("removed")},
    {"dataSourcesUpdated", catalogSignal, nullptr, "dataSourcesUpdated(): a data source came or went.",
     const_cast<char *>("dataSourcesUpdated")},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot catalogSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<dp::ShadowDataCatalog>)},
                              {Py_tp_new, reinterpret_cast<void *>(catalogNew)},
                              {Py_tp_methods, catalogMethods},
                              {Py_tp_getset, catalogSignals},
                              {0, nullptr}};
PyType_Spec catalogSpec = {"vantro.qel_core_dp.ShadowDataCatalog", sizeof(Holder<dp::ShadowDataCatalog>), 0,
                           Py_TPFLAGS_DEFAULT, catalogSlots};

// Wraps a catalog for C++ callers outside this module. It carries its own guarded, so a failure
// should be looked for in the returned pointer, in contrast to wrapDataObject, which leaves
// exceptions to its caller.
PyObject *wrapCatalog(const dp::ShadowDataCatalog &catalog)
{
    return guarded([&] { return makeHolder(catalogType, catalog); });
}

// Returns a pointer into the Python object, not a copy, so it is valid only as long as the caller
// keeps that object alive. A wrong type gives nullptr with the TypeError set; it does not throw as
// dataObjectOf does, so callers have to test the result.
dp::ShadowDataCatalog *catalogOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, catalogType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowDataCatalog, got %s", Py_TYPE(object)->tp_name);
        return nullptr;
    }
    return &held<dp::ShadowDataCatalog>(object);
}

// ---- Converter

PyObject *converterProvidersInfo(PyObject *, PyObject *)
{
    return guarded([&] {
        const QVector<QJsonObject> providers = dp::Converter::providersInfo();
        Ref result(checked(PyList_New(providers.size())));
        for (int i = 0; i < providers.size(); ++i)
            PyList_SET_ITEM(result.get(), i, fromJson(providers[i]));
        return result.release();
    });
}

PyObject *converterSaveAs(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *records = nullptr;
        PyObject *definition = nullptr;
        if (!PyArg_ParseTuple(args, "OO!:vantro.qel_core_dp.Converter.saveAs", &records, &PyDict_Type, &definition))
            throw PythonError();
        // The definition is converted before the first record is pulled. A definition that cannot
        // become JSON therefore fails without consuming anything from the iterable, which matters
        // for a generator that can be run only once.
        const QJsonObject json = jsonOf(definition);
        pullRecords(records, recordOf, [&](dp::RecordCursor &cursor) { dp::Converter::saveAs(cursor, json); });
        Py_RETURN_NONE;
    });
}

// Makes a Python function out of a Converter operation that takes a source and a destination, with
// the operation fixed at compile time as in historyTest. Both arguments are turned into JSON
// before the operation starts, so a bad destination is found before anything is converted.
template <void (*Operation)(const QJsonObject &, const QJsonObject &)>
PyObject *converterPair(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *source = nullptr;
        PyObject *dest = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &source, &dest))
            throw PythonError();
        Operation(jsonOf(source), jsonOf(dest));
        Py_RETURN_NONE;
    });
}

// The same for operations with a single definition. Registered with METH_O, it gets its argument
// directly and needs no argument tuple to be parsed.
template <void (*Operation)(const QJsonObject &)>
PyObject *converterOne(PyObject *, PyObject *definition)
{
    return guarded([&] {
        Operation(jsonOf(definition));
        Py_RETURN_NONE;
    });
}

PyMethodDef converterMethods[] = {
    {"providersInfo", converterProvidersInfo, METH_NOARGS | METH_STATIC,
     "The data providers: id, description, type, export, extensions."},
    {"convert", converterPair<&dp::Converter::convert>, METH_VARARGS | METH_STATIC,
     "convert(source, dest): the table source opens copied into the new data object dest names "
     "({\"src\": path, \"provider\": id})."},
    {"saveAs", converterSaveAs, METH_VARARGS | METH_STATIC,
     "saveAs(records, {\"src\": path, \"provider\": id, \"schema\": {...}}): the Feature records of an iterable "
     "as a new file; nothing is written when the iterable fails."},
    {"convertMifToTab", converterPair<&dp::Converter::convertMifToTab>, METH_VARARGS | METH_STATIC,
     "convertMifToTab(mif, tab): convert of a MIF file into a TAB table."},
    {"convertTabToTab", converterOne<&dp::Converter::convertTabToTab>, METH_O | METH_STATIC,
     "convertTabToTab({\"src\", \"provider\", \"dest_prj\"}): the TAB table's system changed in place."},
    {"removeTabFiles", converterOne<&dp::Converter::removeTabFiles>, METH_O | METH_STATIC,
     "removeTabFiles({\"src\", \"provider\"}): the TAB table's files removed."},
    {"copyTabFiles", converterOne<&dp::Converter::copyTabFiles>, METH_O | METH_STATIC,
     "copyTabFiles({\"src\", \"provider\", \"dest\"}): the TAB table's files copied to a new path."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot converterSlots[] = {{Py_tp_methods, converterMethods}, {0, nullptr}};
PyType_Spec converterSpec = {"vantro.qel_core_dp.Converter", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                             converterSlots};

// ---- PointBinding, RasterFacade

using norvia::python::raster::PointBinding;
using norvia::python::raster::RasterFacade;

// Set in PyInit_qel_core_dp like the pointers at the top. pointBindingNew compares against it to
// recognise a copy request, so it has to be filled before a script can create a PointBinding.
PyTypeObject *pointBindingType = nullptr;

// Chooses the form by the number of arguments and then by their types. PointBinding(5) sets the
// number, PointBinding('corner') the description, and PointBinding(raster, map, 4) both points and
// the number 4. Fields that are not given keep their defaults. A single argument of another type
// matches none of the forms and ends in the TypeError, as do four or more arguments.
PyObject *pointBindingNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PointBinding point;
        const Py_ssize_t n = PyTuple_Size(args);
        // PyTuple_GetItem lends its reference, so first is not released. It stays null for an
        // empty tuple, which is harmless because the branches that use it require at least one
        // argument.
        PyObject *first = n > 0 ? PyTuple_GetItem(args, 0) : nullptr;
        if (n == 1 && PyObject_TypeCheck(first, pointBindingType))
            point = held<PointBinding>(first);
        else if (n == 1 && PyUnicode_Check(first))
            point.description = toQString(first);
        else if (n == 1 && PyLong_Check(first))
            point.number = static_cast<int>(PyLong_AsLong(first));
        else if (n == 2 || n == 3) {
            point.rasterPoint = pointOf(first);
            point.mapPoint = pointOf(PyTuple_GetItem(args, 1));
            PyObject *third = n == 3 ? PyTuple_GetItem(args, 2) : nullptr;
            // The third argument decides by its type: an integer is the point's number, anything
            // else is read as the description. Two arguments leave both at their defaults.
            if (third && PyLong_Check(third))
                point.number = static_cast<int>(PyLong_AsLong(third));
            else if (third)
                point.description = toQString(third);
        } else if (n != 0) {
            PyErr_SetString(PyExc_TypeError, "PointBinding(), (number), (desc), (other), "
                                             "(rasterPoint, mapPoint, desc='') or (layer, world, number)");
            throw PythonError();
        }
        return makeHolder(type, point);
    });
}

PyObject *pointBindingRaster(PyObject *self, PyObject *) { return guarded([&] { return fromPoint(held<PointBinding>(self).rasterPoint); }); }
PyObject *pointBindingMap(PyObject *self, PyObject *) { return guarded([&] { return fromPoint(held<PointBinding>(self).mapPoint); }); }
PyObject *pointBindingNumber(PyObject *self, PyObject *) { return PyLong_FromLong(held<PointBinding>(self).number); }
PyObject *pointBindingDescription(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<PointBinding>(self).description); });
}
PyObject *pointBindingCopy(PyObject *self, PyObject *)
{
    return guarded([&] { return makeHolder(Py_TYPE(self), held<PointBinding>(self)); });
}

PyMethodDef pointBindingMethods[] = {
    {"rasterPoint", pointBindingRaster, METH_NOARGS, "The image's pixel (x, y)."},
    {"mapPoint", pointBindingMap, METH_NOARGS, "The map's point (x, y)."},
    {"number", pointBindingNumber, METH_NOARGS, "The point's number."},
    {"description", pointBindingDescription, METH_NOARGS, "The point's description."},
    {"__copy__", pointBindingCopy, METH_NOARGS, "A copy."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot pointBindingSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<PointBinding>)},
                                   {Py_tp_new, reinterpret_cast<void *>(pointBindingNew)},
                                   {Py_tp_methods, pointBindingMethods},
                                   {0, nullptr}};
PyType_Spec pointBindingSpec = {"vantro.qel_core_dp.PointBinding", sizeof(Holder<PointBinding>), 0,
                                Py_TPFLAGS_DEFAULT, pointBindingSlots};

// Copies the points out of a Python iterable into a list of plain values, so the raster code works
// without touching Python objects. The first item of another type stops the call, before any
// raster file is opened by registerPoints or transform.
QVector<PointBinding> pointBindingsOf(PyObject *points)
{
    Ref sequence(checked(PySequence_Fast(points, "Expected a list of PointBinding")));
    QVector<PointBinding> list;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
        PyObject *item = PySequence_Fast_GET_ITEM(sequence.get(), i);
        if (!PyObject_TypeCheck(item, pointBindingType)) {
            PyErr_Format(PyExc_TypeError, "Expected a PointBinding, got %s", Py_TYPE(item)->tp_name);
            throw PythonError();
        }
        list.append(held<PointBinding>(item));
    }
    return list;
}

// PySide2's QTransform, all nine of its numbers.
QTransform transformOf(PyObject *object)
{
    // The order is that of QTransform's constructor with nine numbers, row by row, and has to stay
    // the same in both places. The elements m31 and m32 hold the translation; m13, m23 and m33 are
    // the projective part, so a perspective transform also survives the trip.
    static const char *const methods[] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    double m[9];
    numbersOf(object, methods, 9, m, "a QTransform");
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// The way back from transformOf, with the elements in the same order. PySide2.QtGui is imported at
// the first use and not when this module loads; later calls find it among Python's loaded modules.
PyObject *fromTransform(const QTransform &t)
{
    Ref qtGui(checked(PyImport_ImportModule("PySide2.QtGui")));
    Ref type(checked(PyObject_GetAttrString(qtGui.get(), "QTransform")));
    return checked(PyObject_CallFunction(type.get(), "ddddddddd", t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                                         t.m31(), t.m32(), t.m33()));
}

// Refuses what is not a data object with a TypeError, and a data object that is no raster with its
// own message. The local shared pointer ends here, so the returned reference lives on the one held
// by the Python object. That suffices for getTransform and getGCPs, whose argument stays alive
// during the call.
const norvia::dp::RasterDataObject &rasterOf(PyObject *object)
{
    const auto raster = std::dynamic_pointer_cast<norvia::dp::RasterDataObject>(dataObjectOf(object));
    if (!raster)
        throw std::runtime_error("Not a supported raster");
    return *raster;
}

PyObject *facadeRegisterAffine(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *path = nullptr, *transform = nullptr, *system = nullptr;
        int fileOverride = 0;
        // 'U' insists on a str and raises a TypeError for bytes or a path object. 'p' takes the
        // truth value of any object, so the last argument need not be a bool. All four arguments
        // are required.
        if (!PyArg_ParseTuple(args, "UOOp", &path, &transform, &system, &fileOverride))
            throw PythonError();
        RasterFacade::registerAffine(toQString(path), transformOf(transform), csApi().coordSystemOf(system),
                                     fileOverride != 0);
        Py_RETURN_NONE;
    });
}

PyObject *facadeRegisterPoints(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *path = nullptr, *points = nullptr, *system = nullptr;
        int fileOverride = 0;
        if (!PyArg_ParseTuple(args, "UOOp", &path, &points, &system, &fileOverride))
            throw PythonError();
        RasterFacade::registerPoints(toQString(path), pointBindingsOf(points), csApi().coordSystemOf(system),
                                     fileOverride != 0);
        Py_RETURN_NONE;
    });
}

PyObject *facadeTransform(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *input = nullptr, *output = nullptr, *points = nullptr, *system = nullptr, *format = nullptr,
                 *compression = nullptr;
        int method = 0, resampling = 0;
        // Eight arguments, all required and in this order: the two file names, points, system, two
        // integers and two texts. The integers are the keys that availableTransformMethods() and
        // availableResampleMethods() list, transform method first, and the format is a name from
        // availableFormats().
        if (!PyArg_ParseTuple(args, "UUOOiiUU", &input, &output, &points, &system, &method, &resampling, &format,
                              &compression))
            throw PythonError();
        RasterFacade::transform(toQString(input), toQString(output), pointBindingsOf(points),
                                csApi().coordSystemOf(system), method, resampling, toQString(format),
                                toQString(compression));
        Py_RETURN_NONE;
    });
}

PyObject *facadeGetTransform(PyObject *, PyObject *raster)
{
    return guarded([&] { return fromTransform(RasterFacade::getTransform(rasterOf(raster))); });
}

PyObject *facadeGetGCPs(PyObject *, PyObject *raster)
{
    return guarded([&] {
        const QVector<PointBinding> points = RasterFacade::getGCPs(rasterOf(raster));
        Ref list(checked(PyList_New(0)));
        for (const PointBinding &point : points) {
            Ref item(makeHolder(pointBindingType, point));
            // PyList_Append takes a reference of its own, unlike PyList_SET_ITEM, so the item
            // stays in a Ref that releases this function's reference at the end of each pass.
            // Without it, one reference to each point would leak.
            if (PyList_Append(list.get(), item.get()) < 0)
                throw PythonError();
        }
        return list.release();
    });
}

// Makes a dictionary from a map with integer or text keys. QMap runs in ascending key order and a
// Python dictionary keeps the order of insertion, so scripts see sorted entries: a map with the
// keys 1, 2, 3 and -1 lists -1 first.
template <class Key>
PyObject *fromMap(const QMap<Key, QString> &map)
{
    Ref dict(checked(PyDict_New()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        // The lambda is called on the spot so that the Ref can be initialised by one of two
        // conversions. if constexpr compiles only the one that fits Key; with an ordinary if, both
        // would have to compile for both key types. PyDict_SetItem takes its own references, so
        // key and value are released after each pass.
        Ref key([&] {
            if constexpr (std::is_same_v<Key, int>)
                return checked(PyLong_FromLong(it.key()));
            else
                return fromQString(it.key());
        }());
        Ref value(fromQString(it.value()));
        if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0)
            throw PythonError();
    }
    return dict.release();
}

PyObject *facadeFormats(PyObject *, PyObject *) { return guarded([&] { return fromMap(RasterFacade::availableFormats()); }); }
PyObject *facadeCompression(PyObject *, PyObject *)
{
    return guarded([&] { return fromStringList(RasterFacade::availableCompression()); });
}
PyObject *facadeResampling(PyObject *, PyObject *)
{
    return guarded([&] { return fromMap(RasterFacade::availableResampleMethods()); });
}
PyObject *facadeTransformMethods(PyObject *, PyObject *)
{
    return guarded([&] { return fromMap(RasterFacade::availableTransformMethods()); });
}

PyMethodDef facadeMethods[] = {
    {"registerAffine", facadeRegisterAffine, METH_VARARGS | METH_STATIC,
     "registerAffine(filepath, transform, coordsystem, fileOverride): the raster's TAB file by a pixel-to-map QTransform."},
    {"registerPoints", facadeRegisterPoints, METH_VARARGS | METH_STATIC,
     "registerPoints(filepath, points, coordsystem, fileOverride): the raster's TAB file by three or more PointBinding."},
    {"transform", facadeTransform, METH_VARARGS | METH_STATIC,
     "transform(inputfile, outputfile, points, coordsystem, method, resampling, outputFormat, compression): "
     "the raster warped by its points into a new file."},
    {"getTransform", facadeGetTransform, METH_O | METH_STATIC, "The raster's pixel-to-map QTransform."},
    {"getGCPs", facadeGetGCPs, METH_O | METH_STATIC, "The raster's control points."},
    {"availableFormats", facadeFormats, METH_NOARGS | METH_STATIC, "Drivers that create rasters: name to description."},
    {"availableCompression", facadeCompression, METH_NOARGS | METH_STATIC, "The GeoTIFF compressions."},
    {"availableResampleMethods", facadeResampling, METH_NOARGS | METH_STATIC, "Resampling: GDAL's number to name."},
    {"availableTransformMethods", facadeTransformMethods, METH_NOARGS | METH_STATIC,
     "Transforms: 1 to 3 polynomial orders, -1 the thin-plate spline."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot facadeSlots[] = {{Py_tp_methods, facadeMethods}, {0, nullptr}};
PyType_Spec facadeSpec = {"vantro.qel_core_dp.RasterFacade", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, facadeSlots};

// ---- module functions

dp::DataObjectList dataObjectsOf(PyObject *tables)
{
    Ref sequence(checked(PySequence_Fast(tables, "Expected a list of tables")));
    dp::DataObjectList result;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
        PyObject *item = PySequence_Fast_GET_ITEM(sequence.get(), i);
        // The check is on the base type, so every kind of data object this module wraps passes,
        // subtypes included. The list takes the shared pointers, which keep the objects alive for
        // a query even when the script drops its wrappers.
        if (!PyObject_TypeCheck(item, dataObjectType))
            throw std::runtime_error("Data object is not a table");
        result.append(held<DataObjectHolder>(item));
    }
    return result;
}

PyObject *moduleQuery(PyObject *, PyObject *args)
{
    return guarded([&] {
        const char *sql = nullptr;
        PyObject *tables = nullptr;
        const char *dialect = "sqlite";
        // The 's' format hands out a pointer to UTF-8 text inside the Python string, valid while
        // args holds that string. That is why it is copied into a QString and not freed. When the
        // third argument is missing, dialect keeps the default set above.
        if (!PyArg_ParseTuple(args, "sO|s", &sql, &tables, &dialect))
            throw PythonError();
        // A statement that produces no rows yields an empty pointer here, which wrapDataObject
        // turns into None; a Select comes back as a ShadowQueryTable with sqlText().
        return wrapDataObject(
            dp::makeQuery(QString::fromUtf8(sql), dataObjectsOf(tables), QString::fromUtf8(dialect)));
    });
}

PyObject *moduleCheckQuery(PyObject *, PyObject *args)
{
    return guarded([&] {
        const char *sql = nullptr;
        PyObject *tables = nullptr;
        const char *dialect = "sqlite";
        if (!PyArg_ParseTuple(args, "sO|s", &sql, &tables, &dialect))
            throw PythonError();
        const QPair<bool, QString> result =
            dp::checkQuery(QString::fromUtf8(sql), dataObjectsOf(tables), QString::fromUtf8(dialect));
        Ref text(fromQString(result.second));
        // 'O' adds a reference to each of the two values, so text still has to be released by its
        // Ref. An invalid statement is an ordinary result, (False, message), and not an exception.
        return checked(Py_BuildValue("(OO)", result.first ? Py_True : Py_False, text.get()));
    });
}

PyMethodDef moduleMethods[] = {
    {"query", moduleQuery, METH_VARARGS, "query(sql, tables, dialect='sqlite'): the rows of a Select as a table; a Delete or Update changes its table and gives None."},
    {"checkQuery", moduleCheckQuery, METH_VARARGS,
     "checkQuery(sql, tables, dialect='sqlite'): (valid, the dialect's complaint); runs nothing."},
    {nullptr, nullptr, 0, nullptr}};

// The size -1 says that the module keeps its state in global variables, here the type and enum
// pointers. Such a module does not support being set up separately in several sub-interpreters.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_core_dp", "Data objects, tables, features and queries.",
                         -1, moduleMethods, nullptr, nullptr, nullptr, nullptr};

// The functions other extension modules may call, filled by position, so the order has to match
// the fields of DpApi. The capsule stores only the address of this table, which is why it is a
// static object that lives as long as the process.
const DpApi api = {wrapDataObject, wrapCatalog, catalogOf, dataObjectOf};

} // namespace

} // namespace vantro

// Builds the module in an order that matters: a base type is created before the types derived from
// it, the table type exists before the Operation enum is attached to it, and the capsule comes
// last, when the type pointers its functions use are filled. Until release() the Ref owns the
// module, so each early return drops it.
PyMODINIT_FUNC PyInit_qel_core_dp()
{
    using namespace vantro;
    PyDateTime_IMPORT;
    // PyDateTime_IMPORT has no result; it fills this pointer or leaves it null with the import
    // error set. The datetime macros read through the pointer, so a failure has to stop the import
    // here.
    if (!PyDateTimeAPI)
        return nullptr;
    QDecNumber::registerMetaType();
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        serializable = makeType(serializableSpec);
        serializableTypeSlot() = serializable;
        featureType = makeType(featureSpec);
        featureIdType = makeType(featureIdSpec);
        iteratorType = makeType(iteratorSpec);
        dataObjectType = makeType(objectSpec);
        // Derived from ShadowDataObject, so isinstance works along the chain and name(),
        // properties() and the others are inherited. Query, selection and transactional tables
        // build on this type in turn.
        tableType = makeType(tableSpec, reinterpret_cast<PyObject *>(dataObjectType));
        queryTableType = makeType(querySpec, reinterpret_cast<PyObject *>(tableType));
        transactionalType = makeType(transactionalSpec, reinterpret_cast<PyObject *>(tableType));
        catalogType = makeType(catalogSpec);
        addType(module.get(), "Serializable", serializable);
        addType(module.get(), "Feature", featureType);
        addType(module.get(), "ShadowFeatureIterator", iteratorType);
        addType(module.get(), "ShadowDataObject", dataObjectType);
        addType(module.get(), "ShadowTable", tableType);
        addType(module.get(), "ShadowQueryTable", queryTableType);
        addType(module.get(), "ShadowTransactionalTable", transactionalType);
        addType(module.get(), "ShadowDataCatalog", catalogType);
        addType(module.get(), "Converter", makeType(converterSpec));
        pointBindingType = makeType(pointBindingSpec);
        addType(module.get(), "PointBinding", pointBindingType);
        addType(module.get(), "RasterFacade", makeType(facadeSpec));
        addType(module.get(), "FeatureId", featureIdType);
        Ref enumModule(checked(PyImport_ImportModule("enum")));
        // Calls enum.IntEnum with a name and a list of (name, number) pairs, which is Python's way
        // of making an enum without a class statement. The numbers are the ones objectAccessMode
        // passes in.
        accessModeEnum = checked(PyObject_CallMethod(enumModule.get(), "IntEnum", "s[(si)(si)]", "AccessMode",
                                                     "Access_ReadOnly", 0, "Access_ReadWrite", 1));
        // An enum made by a call takes its module from the Python frame that called it, which is
        // not this module, so the name is set by hand; pickling looks the class up by it. The
        // temporary Ref lives until the end of the whole condition, so the string is valid during
        // the call.
        if (PyObject_SetAttrString(accessModeEnum, "__module__", Ref(fromQString(QStringLiteral("vantro.qel_core_dp"))).get()) < 0)
            return nullptr;
        Py_INCREF(accessModeEnum); // the module's reference; the other stays for accessMode()
        // PyModule_AddObject takes over the reference only when it succeeds. On failure it is
        // still ours and has to be released here; the capsule below follows the same rule.
        if (PyModule_AddObject(module.get(), "AccessMode", accessModeEnum) < 0) {
            Py_DECREF(accessModeEnum);
            return nullptr;
        }
        selectionTableType = makeType(selectionTableSpec, reinterpret_cast<PyObject *>(tableType));
        addType(module.get(), "ShadowSelectionTable", selectionTableType);
        // ShadowTable.Operation, its combinations ShadowTable.OperationFlags.
        operationEnum = checked(PyObject_CallMethod(enumModule.get(), "IntFlag", "s[(si)(si)(si)(si)(si)(si)(si)]",
                                                    "Operation", "None_", 0, "Insert", 1, "Update", 2, "Delete", 4,
                                                    "Write", 7, "Read", 8, "ReadWrite", 15));
        nameClass(operationEnum, QStringLiteral("ShadowTable.Operation"), "vantro.qel_core_dp");
        // OperationFlags is a second name for the same enum, so a single flag and a combination
        // have the same type. Setting an attribute works because the table type is a heap type,
        // and the derived table types inherit both names. The attributes take their own
        // references, while operationEnum keeps the original one for supportedOperations().
        if (PyObject_SetAttrString(reinterpret_cast<PyObject *>(tableType), "Operation", operationEnum) < 0
            || PyObject_SetAttrString(reinterpret_cast<PyObject *>(tableType), "OperationFlags", operationEnum) < 0)
            return nullptr;
        // The name has to be the module's path plus the attribute, because PyCapsule_Import splits
        // it to find the module and then compares it with the name in the capsule. A change on one
        // side breaks the import of the table. No destructor is given since api is never freed.
        PyObject *capsule = checked(PyCapsule_New(const_cast<DpApi *>(&api), "vantro.qel_core_dp._C_API", nullptr));
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
    } catch (const PythonError &) {
        // A PythonError means that the interpreter already holds the error, so returning nullptr
        // is enough for the import to raise it.
        return nullptr;
    }
    return module.release();
}
