#pragma once
// What vantro.qel_gui hands the other modules (a capsule named
// "vantro.qel_gui._C_API"): the Gui handle and view wrappers.

#include "Glue.h"

#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowViews.h>

#include <QObject>

#include <functional>

namespace vantro {

struct GuiApi
{
    // Throws PythonError (a TypeError set) for an object that is no ShadowGui.
    const norvia::python::gui::ShadowGui &(*guiOf)(PyObject *object);
    // The same for an object that is no view wrapper.
    const norvia::python::gui::ShadowView &(*viewOf)(PyObject *object);
    // The view wrapper of its kind; None for null.
    PyObject *(*wrapView)(std::unique_ptr<norvia::python::gui::ShadowView> view);
    // A script's signal: connect(callable) hands the connector a handler that calls the callable
    // with the arguments its function builds; the connector connects it to the live sender.
    PyObject *(*makeSignal)(
        std::function<QMetaObject::Connection(std::function<void(const std::function<PyObject *()> &)>)> connector);
};

inline const GuiApi &guiApi()
{
    static const GuiApi *api = nullptr;
    if (!api) {
        Ref module(checked(PyImport_ImportModule("vantro.qel_gui")));
        api = static_cast<const GuiApi *>(PyCapsule_Import("vantro.qel_gui._C_API", 0));
    }
    if (!api)
        throw PythonError();
    return *api;
}

} // namespace vantro
