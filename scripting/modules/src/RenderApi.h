#pragma once
// What vantro.qel_render hands the other modules (a capsule named
// "vantro.qel_render._C_API"): its maps, layers, reports and legends both ways.

#include "Glue.h"

#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>

#include <memory>

namespace vantro {

struct RenderApi
{
    // None for null.
    PyObject *(*wrapMap)(std::unique_ptr<norvia::python::render::ShadowMap> map);
    PyObject *(*wrapLayer)(std::unique_ptr<norvia::python::render::ShadowLayer> layer);
    PyObject *(*wrapReport)(std::unique_ptr<norvia::python::render::ShadowReport> report);
    PyObject *(*wrapLegend)(std::unique_ptr<norvia::python::render::ShadowLegend> legend);
    // Each throws PythonError (a TypeError set) for an object of another type.
    norvia::python::render::ShadowMap &(*mapOf)(PyObject *object);
    norvia::python::render::ShadowLayer &(*layerOf)(PyObject *object);
    norvia::python::render::ShadowReport &(*reportOf)(PyObject *object);
    norvia::python::render::ShadowLegend &(*legendOf)(PyObject *object);
};

inline const RenderApi &renderApi()
{
    static const RenderApi *api = nullptr;
    if (!api) {
        Ref module(checked(PyImport_ImportModule("vantro.qel_render")));
        api = static_cast<const RenderApi *>(PyCapsule_Import("vantro.qel_render._C_API", 0));
    }
    if (!api)
        throw PythonError();
    return *api;
}

} // namespace vantro
