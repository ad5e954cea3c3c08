#pragma once
// What vantro.qel_cs hands the other modules (a capsule named
// "vantro.qel_cs._C_API"): coordinate systems as its objects.

#include "Glue.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>

namespace vantro {

struct CsApi
{
    PyObject *(*wrapCoordSystem)(const std::shared_ptr<norvia::cs::CoordSystem> &system);
    // Throws PythonError (a TypeError set) for an object that is no ShadowCoordSystem.
    std::shared_ptr<norvia::cs::CoordSystem> (*coordSystemOf)(PyObject *object);
    // The same for an object that is no ShadowUnit.
    const norvia::cs::LinearUnit &(*unitOf)(PyObject *object);
    // A ShadowLinearUnit or ShadowAreaUnit by the unit's kind.
    PyObject *(*wrapUnit)(const norvia::cs::LinearUnit &unit);
};

inline const CsApi &csApi()
{
    static const CsApi *api = nullptr;
    if (!api) {
        // The capsule is found on a module already imported.
        Ref module(checked(PyImport_ImportModule("vantro.qel_cs")));
        api = static_cast<const CsApi *>(PyCapsule_Import("vantro.qel_cs._C_API", 0));
    }
    if (!api)
        throw PythonError();
    return *api;
}

} // namespace vantro
