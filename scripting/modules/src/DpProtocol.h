#pragma once
// The Python protocols of vantro.qel_core_dp's records, tables and cursors
// (mapping, length, iteration) and its decimal-aware value conversion. Every
// slot turns a framework exception into RuntimeError: none may leave through
// the interpreter's C frames.

#include "Glue.h"

#include <norvia/dp/Table.h>

namespace vantro::protocol {

// A record's length, membership, item read and item assignment (str keys only).
Py_ssize_t featureLength(PyObject *self);
int featureContains(PyObject *self, PyObject *key);
PyObject *featureGetItem(PyObject *self, PyObject *key);
int featureSetItem(PyObject *self, PyObject *key, PyObject *value);

// The next record of a cursor as a new object of `featureType`; StopIteration at its end.
PyObject *iteratorNext(PyObject *self, PyTypeObject *featureType);

// The number of features as Python's len wants it; -1 with an error set on failure.
Py_ssize_t tableLength(const norvia::dp::Table &table);

// A value of a record a script builds: a decimal.Decimal as the exact
// QDecNumber of its text, anything else as every other value crosses.
QVariant recordValue(PyObject *value);

} // namespace vantro::protocol
