#include "DwgDgnPlugin.h"

#include <norvia/drawings/DwgDgnFileDefinition.h>

#include <tesquo/DwgDgn.h>

namespace norvia::drawings {

namespace {
// Before the plug-in manager asks for extensions, every later call finds the interface.
const bool g_systemCreated = DwgDgn_createSystemInterface() != nullptr;
} // namespace

plugin::ExtensionList DwgDgnPlugin::createExtensions()
{
    Q_UNUSED(g_systemCreated);
    registerDrawingDefinitions();
    return {};
}

} // namespace norvia::drawings
