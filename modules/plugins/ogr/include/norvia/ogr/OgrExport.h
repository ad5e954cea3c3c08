#pragma once
// The library's classes are exported: the tile plug-in links them.

#include <QtGlobal>

#if defined(NORVIA_OGR_LIBRARY)
#define NORVIA_OGR_EXPORT Q_DECL_EXPORT
#else
#define NORVIA_OGR_EXPORT Q_DECL_IMPORT
#endif
