/*
 * Exposes norvia's StateObserver and ValueObserver to Python as two types that hold a QPointer and
 * do not own the C++ object. Calls reach that object through stateOf or valueOf, which throw once
 * it is destroyed. A state object is made from a core, found by the function kept in coreOfSlot;
 * its create, find and get hand values out through wrapValue, which builds on the type kept in
 * valueType. addObserverTypes fills both slots, so it must run before Python can reach the rest.
 * Calls that may throw run inside guarded.
 */
#pragma once
// The application's named state values for vantro.qel_core_core:
// StateObserver (the core's registry) and ValueObserver (one value, its
// changes heard through qobject().changed). Included by that module only.

#include "Glue.h"

#include <norvia/Core.h>
#include <norvia/core/StateObserver.h>

#include <QPointer>

namespace vantro::observers {

using norvia::core::StateObserver;
using norvia::core::ValueObserver;

// The core of a Core object, or the running application's for None.
using CoreOf = norvia::Core *(*)(PyObject *object);

// A static inside an inline function is one object however many sources include the header. The
// reference returned lets addObserverTypes write the slot and stateNew read it.
inline CoreOf &coreOfSlot()
{
    static CoreOf coreOf = nullptr;
    return coreOf;
}

// Null until addObserverTypes has made the type, so no value can be wrapped before that.
inline PyTypeObject *&valueType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

// Reports a dead observer by a C++ exception, so call it only inside guarded.
inline ValueObserver &valueOf(PyObject *self)
{
    // A QPointer turns null when its QObject is destroyed, so a Python object that outlives its
    // value ends in the error below, not in a dangling pointer.
    ValueObserver *observer = held<QPointer<ValueObserver>>(self).data();
    if (!observer)
        throw std::runtime_error("Internal object of type 'norvia::core::ValueObserver' does not exist");
    return *observer;
}

// A null observer becomes None, which is how a lookup without a result reaches the script.
inline PyObject *wrapValue(ValueObserver *observer)
{
    if (!observer)
        Py_RETURN_NONE;
    return makeHolder(valueType(), QPointer<ValueObserver>(observer));
}

inline PyObject *valueValue(PyObject *self, PyObject *)
{
    return guarded([&] { return fromVariant(valueOf(self).value()); });
}

inline PyObject *valueCall(PyObject *self, PyObject *args, PyObject *keywords)
{
    // The empty format refuses positional arguments and sets its own error. Keywords are tested
    // apart and set none, hence the check before the message is added: observer(1) keeps Python's
    // text, observer(a=1) gets the one here.
    if (!PyArg_ParseTuple(args, "") || (keywords && PyDict_Size(keywords) > 0)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "A value observer takes no arguments");
        return nullptr;
    }
    // No guarded is needed around this, as valueValue has its own.
    return valueValue(self, nullptr);
}

inline PyObject *valueSetValue(PyObject *self, PyObject *value)
{
    return guarded([&] {
        valueOf(self).setValue(toVariant(value));
        Py_RETURN_NONE;
    });
}

// Its signal changed(QVariant) as a PySide2 QObject's.
inline PyObject *valueQObject(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(&valueOf(self), "PySide2.QtCore", "QObject"); });
}

inline PyMethodDef valueMethods[] = {
    {"value", valueValue, METH_NOARGS, "The value."},
    {"setValue", valueSetValue, METH_O, "setValue(value): changed(value) follows when it differs."},
    {"qobject", valueQObject, METH_NOARGS, "The observer as a PySide2 QObject, for its signal changed."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot valueSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<QPointer<ValueObserver>>)},
                                   {Py_tp_methods, valueMethods},
                                   {Py_tp_call, reinterpret_cast<void *>(valueCall)},
                                   {0, nullptr}};
inline PyType_Spec valueSpec = {"vantro.qel_core_core.ValueObserver", sizeof(Holder<QPointer<ValueObserver>>), 0,
                                Py_TPFLAGS_DEFAULT, valueSlots};

// The counterpart of valueOf for the registry: the same null test and the same need for guarded
// around it.
inline StateObserver &stateOf(PyObject *self)
{
    StateObserver *observer = held<QPointer<StateObserver>>(self).data();
    if (!observer)
        throw std::runtime_error("Internal object of type 'norvia::core::StateObserver' does not exist");
    return *observer;
}

inline PyObject *stateNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        // Stays None when the script passes no core, which coreOf takes as the running
        // application's.
        PyObject *core = Py_None;
        if (!PyArg_ParseTuple(args, "|O", &core))
            throw PythonError();
        StateObserver *observer = StateObserver::of(coreOfSlot()(core));
        if (!observer)
            throw std::runtime_error("Initialized Core not found");
        return makeHolder(type, QPointer<StateObserver>(observer));
    });
}

inline PyObject *stateCreate(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *name = nullptr;
        PyObject *initValue = Py_None;
        // "U" lets only a str through as the name, so toQString needs no check of its own here.
        if (!PyArg_ParseTuple(args, "U|O", &name, &initValue))
            throw PythonError();
        return wrapValue(stateOf(self).create(toQString(name), toVariant(initValue)));
    });
}

// The lookup is a template argument because a Python method table takes plain function pointers,
// which cannot carry a captured choice between find and get.
template <ValueObserver *(*Lookup)(StateObserver &, const QString &)>
PyObject *stateLookup(PyObject *self, PyObject *name)
{
    return guarded([&] {
        // METH_O passes on whatever object the script gave, so the type is tested before
        // toQString.
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(PyExc_TypeError, "Expected a name");
            throw PythonError();
        }
        return wrapValue(Lookup(stateOf(self), toQString(name)));
    });
}

// Both adapters have the one signature that stateLookup accepts as its template argument.
inline ValueObserver *findValue(StateObserver &state, const QString &name) { return state.find(name); }
inline ValueObserver *getValue(StateObserver &state, const QString &name) { return state.get(name); }

inline PyObject *stateKeys(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(stateOf(self).keys()); });
}

inline PyObject *stateRemove(PyObject *self, PyObject *name)
{
    return guarded([&] {
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(PyExc_TypeError, "Expected a name");
            throw PythonError();
        }
        return PyBool_FromLong(stateOf(self).remove(toQString(name)) ? 1 : 0);
    });
}

inline PyMethodDef stateMethods[] = {
    {"create", stateCreate, METH_VARARGS,
     "create(name, initValue=None): the value of that name, made with initValue when there is none."},
    {"find", stateLookup<findValue>, METH_O, "find(name): the value of that name, or None."},
    {"get", stateLookup<getValue>, METH_O, "get(name): the value of that name, made empty when there is none."},
    {"keys", stateKeys, METH_NOARGS, "The names, sorted."},
    {"remove", stateRemove, METH_O, "remove(name): deletes the value; False when there was none."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot stateSlots[] = {{Py_tp_new, reinterpret_cast<void *>(stateNew)},
                                   {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<QPointer<StateObserver>>)},
                                   {Py_tp_methods, stateMethods},
                                   {0, nullptr}};
inline PyType_Spec stateSpec = {"vantro.qel_core_core.StateObserver", sizeof(Holder<QPointer<StateObserver>>), 0,
                                Py_TPFLAGS_DEFAULT, stateSlots};

inline void addObserverTypes(PyObject *module, CoreOf coreOf)
{
    // Both slots are filled before the types are added to the module, as stateNew and wrapValue
    // read them.
    coreOfSlot() = coreOf;
    valueType() = makeType(valueSpec);
    addType(module, "ValueObserver", valueType());
    // This type needs no slot: stateNew gets it from Python as its first argument.
    addType(module, "StateObserver", makeType(stateSpec));
}

} // namespace vantro::observers
