#pragma once
// Names of in-memory data sets (GDAL's "/vsimem/" file system).

#include <QString>

namespace norvia::dp {

// A new name on every call, below "/vsimem/".
QString randomMemoryFileName();

} // namespace norvia::dp
