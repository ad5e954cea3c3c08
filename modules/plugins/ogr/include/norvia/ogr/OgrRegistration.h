#pragma once

#include <norvia/ogr/OgrExport.h>

namespace norvia {

// Registers the library's persistent types ("OgrFileDefinition") and the
// meta-types its values use. Safe to call any number of times, from any thread.
NORVIA_OGR_EXPORT void registerOgrTypes();

} // namespace norvia
