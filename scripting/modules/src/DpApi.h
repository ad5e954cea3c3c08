#pragma once
// What vantro.qel_core_dp hands the other modules (a capsule named
// "vantro.qel_core_dp._C_API"): its data objects and catalogs both ways.

#include "Glue.h"

#include <norvia/dp/DataObject.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>

namespace vantro {

struct DpApi
{
    // None for an empty pointer.
    PyObject *(*wrapDataObject)(const std::shared_ptr<norvia::dp::DataObject> &object);
    PyObject *(*wrapCatalog)(const norvia::python::core::dp::ShadowDataCatalog &catalog);
    // Null with a TypeError set when the object is no catalog.
    norvia::python::core::dp::ShadowDataCatalog *(*catalogOf)(PyObject *object);
    // Throws PythonError (a TypeError set) for an object that is no data object.
    std::shared_ptr<norvia::dp::DataObject> (*dataObjectOf)(PyObject *object);
};

inline const DpApi &dpApi()
{
    static const DpApi *api = nullptr;
    if (!api) {
        // The capsule is found on a module already imported.
        Ref module(checked(PyImport_ImportModule("vantro.qel_core_dp")));
        api = static_cast<const DpApi *>(PyCapsule_Import("vantro.qel_core_dp._C_API", 0));
    }
    if (!api)
        throw PythonError();
    return *api;
}

} // namespace vantro
