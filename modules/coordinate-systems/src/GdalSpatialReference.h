#pragma once
// GDAL spatial references: ownership, returned texts, and the spatial
// reference of a clause with the datum and ellipsoid of our own catalogue
// wherever GDAL's built-in tables lack them or differ.

#include "norvia/cs/ProjectionParamsManager.h"
#include "norvia/cs/TABProjInfo.h"

#include <QString>

#include <memory>

namespace norvia::cs {

// The datum name GDAL gets for a catalogue row: the TAB-family name in Latin
// letters with blanks, full stops, parentheses and quotes made "_"; "MIF 0"
// for datum 0, which the special-datum test looks for.
QString gdalDatumName(const MIDatumParam &datum);

// Throws CoordSystemException with GDAL's message when GDAL cannot read it.
std::shared_ptr<void> clauseSpatialReference(const QString &clause, const TABProjInfo_t &record,
                                             const ProjectionParamsManager &catalogue);

// Owns a GDAL handle; empty for null.
std::shared_ptr<void> ownedSpatialReference(void *handle);

// The text of a buffer GDAL returned, which is freed.
QString takeGdalText(char *text, bool latin1);

} // namespace norvia::cs
