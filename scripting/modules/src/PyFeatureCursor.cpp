/*
 * Steps over a Python iterable and converts the current item each time item is called. The
 * constructor already reads the first item, so the first moveNext only makes it current, and later
 * steps read the next. A Python error is held in the three m_error fields: keepError turns it into
 * a C++ exception for the consumer, and pullRecords puts it back through restoreError when the
 * work ends with an exception.
 */
#include "PyFeatureCursor.h"

#include "Glue.h"

#include <stdexcept>

namespace vantro {

namespace {

// "ValueError: text" of an error fetched by PyErr_Fetch.
std::string describe(PyObject *type, PyObject *value)
{
    std::string text = type ? reinterpret_cast<PyTypeObject *>(type)->tp_name : "Error";
    if (value) {
        Ref shown(PyObject_Str(value));
        if (shown && PyUnicode_Check(shown.get())) {
            const char *utf8 = PyUnicode_AsUTF8(shown.get());
            if (utf8 && *utf8)
                text += std::string(": ") + utf8;
        }
        // Drops an error raised by str() itself, so the type name alone is reported.
        PyErr_Clear();
    }
    return text;
}

} // namespace

PyFeatureCursor::PyFeatureCursor(PyObject *iterable, Converter convert) : m_convert(std::move(convert))
{
    Locked lock;
    m_iterator = PyObject_GetIter(iterable);
    if (!m_iterator) {
        PyErr_Clear();
        throw std::runtime_error("Not an iterable");
    }
    m_current = PyIter_Next(m_iterator);
    // A first item that fails to come is reported by the first step.
    if (!m_current && PyErr_Occurred())
        PyErr_Fetch(&m_errorType, &m_errorValue, &m_errorTrace);
}

PyFeatureCursor::~PyFeatureCursor()
{
    Locked lock;
    Py_XDECREF(m_current);
    Py_XDECREF(m_iterator);
    Py_XDECREF(m_errorType);
    Py_XDECREF(m_errorValue);
    Py_XDECREF(m_errorTrace);
}

void PyFeatureCursor::keepError() const
{
    // With no error pending, the one kept earlier is thrown again, which moveNext relies on.
    if (PyErr_Occurred()) {
        Py_XDECREF(m_errorType);
        Py_XDECREF(m_errorValue);
        Py_XDECREF(m_errorTrace);
        PyErr_Fetch(&m_errorType, &m_errorValue, &m_errorTrace);
        PyErr_NormalizeException(&m_errorType, &m_errorValue, &m_errorTrace);
    }
    throw std::runtime_error(describe(m_errorType, m_errorValue));
}

bool PyFeatureCursor::moveNext()
{
    Locked lock;
    if (m_errorType)
        keepError();
    // For two items the calls give true (item one, read already), true (item two), then false.
    if (!m_started) {
        m_started = true;
        return m_current != nullptr;
    }
    if (!m_current)
        return false;
    PyObject *next = PyIter_Next(m_iterator);
    Py_DECREF(m_current);
    m_current = next;
    if (!next && PyErr_Occurred())
        keepError();
    return next != nullptr;
}

bool PyFeatureCursor::atEnd() const
{
    return m_started && !m_current;
}

norvia::python::core::dp::Feature PyFeatureCursor::item() const
{
    Locked lock;
    if (!m_current)
        return {};
    try {
        return m_convert(m_current);
    } catch (const PythonError &) {
        keepError();
    }
}

bool PyFeatureCursor::restoreError()
{
    Locked lock;
    if (!m_errorType)
        return false;
    PyErr_Restore(m_errorType, m_errorValue, m_errorTrace);
    // PyErr_Restore takes over the references; clearing the fields keeps the destructor from
    // releasing them again.
    m_errorType = m_errorValue = m_errorTrace = nullptr;
    return true;
}

void pullRecords(PyObject *iterable, PyFeatureCursor::Converter convert,
                 const std::function<void(norvia::python::core::dp::RecordCursor &)> &work)
{
    PyFeatureCursor cursor(iterable, std::move(convert));
    try {
        work(cursor);
    } catch (...) {
        // A kept Python error takes precedence over whatever exception the work threw.
        if (cursor.restoreError())
            throw PythonError();
        throw;
    }
}

} // namespace vantro
