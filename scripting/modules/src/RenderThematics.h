#pragma once
// The thematic classes of vantro.qel_render, added as the module starts.

#include "Glue.h"

namespace vantro {

// The kinds derive from the module's ShadowLayer; vector layers gain get_thematics().
void addThematicTypes(PyObject *module, PyTypeObject *layerType, PyTypeObject *vectorLayerType);

} // namespace vantro
