#pragma once
// How the library's extensions reach the application: the plug-in manager
// finds the library in its folders and calls this entry point (see
// plugin::PluginManager). The provider extension and the layer extension
// of OGR tables, the TAB-file extension, the settings dialog, the
// workspace opener and the shapefiles' bridge into the SQL engine; the
// extension manager owns them.

#include <norvia/ogr/OgrExport.h>

#include <norvia/plugin/Extension.h>

extern "C" NORVIA_OGR_EXPORT void norvia_extensions(norvia::plugin::ExtensionList *out);
