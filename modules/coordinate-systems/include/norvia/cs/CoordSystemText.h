#pragma once
// Coordinate systems as text: tagged strings ("tag:definition"), the tags of
// the source types, the clause GDAL writes and the kind of an untagged text.
// The Affine and Bounds parts of a clause are in ClauseParts.h.

#include "norvia/cs/ClauseParts.h"
#include "norvia/cs/CoordSystem.h"

#include <QString>

namespace norvia::cs {

// "tag:definition" of the system; the pointer must not be empty.
QString csInternalToString(const CoordSystemPtr &system);
// "prj", "proj", "epsg", "wkt", "oracle"; "unknown" for the others.
QString sourceTypeToString(CoordSystem::SourceType type);
// The clause GDAL writes, with user datums written by our converter;
// throws ExportToPrjException.
QString prjFromSpatialReference(void *srs);

// Through the default factory. Throws std::runtime_error for an empty text or
// one without a tag; the factory's exceptions pass.
CoordSystemPtr csStringToInternal(const QString &text);
// Empty (logged) for a type outside the list; throws CoordSystemException
// when no default factory is set.
CoordSystemPtr csStringToInternal(const QString &type, const QString &text);
CoordSystemPtr csStringToInternal(const CoordSystem::SourceData &data);
CoordSystem::SourceType stringToSourceType(const QString &tag);
// What an untagged definition looks like; Unknown when nothing fits.
CoordSystem::SourceType tryDetectTypeCoordSystem(const QString &text);

} // namespace norvia::cs
