#pragma once
// A Python iterable of records as the records an edit or export pulls, one
// at a time: each item is read from Python when the consumer steps to it.
// Every Python call takes the interpreter lock (reentrant), so the cursor
// may be stepped and released on a thread that does not hold it. An error
// the iterator or the conversion raises ends the pull with an exception and
// is kept, so that the script gets it once the consumer gave up.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <norvia/python/core/dp/RecordCursor.h>

#include <functional>

namespace vantro {

class PyFeatureCursor : public norvia::python::core::dp::RecordCursor
{
public:
    // Turns one Python item into a record (called with the lock held); it
    // throws what it refuses, or leaves a Python error set and throws.
    using Converter = std::function<norvia::python::core::dp::Feature(PyObject *item)>;

    // std::runtime_error "Not an iterable" (no Python error left set) for an
    // object without an iterator; the first item is read at once.
    PyFeatureCursor(PyObject *iterable, Converter convert);
    PyFeatureCursor(const PyFeatureCursor &) = delete;
    PyFeatureCursor &operator=(const PyFeatureCursor &) = delete;
    ~PyFeatureCursor() override;

    norvia::python::core::dp::Feature item() const override;
    bool moveNext() override;
    bool atEnd() const override;

    // Sets the error the iteration raised as the calling thread's Python
    // error (the lock held); false when none was raised.
    bool restoreError();

private:
    // Keeps the pending Python error and throws one carrying its text.
    [[noreturn]] void keepError() const;

    PyObject *m_iterator = nullptr;
    Converter m_convert;
    PyObject *m_current = nullptr;
    bool m_started = false;
    mutable PyObject *m_errorType = nullptr;
    mutable PyObject *m_errorValue = nullptr;
    mutable PyObject *m_errorTrace = nullptr;
};

// Runs the work over the records of the iterable (the lock held); when the
// pull ended on a Python error, that error is what the script gets: it is
// set again and PythonError thrown. Else the work's own exception passes.
void pullRecords(PyObject *iterable, PyFeatureCursor::Converter convert,
                 const std::function<void(norvia::python::core::dp::RecordCursor &)> &work);

} // namespace vantro
