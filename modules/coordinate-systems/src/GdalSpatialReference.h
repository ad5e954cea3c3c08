#pragma once
// GDAL spatial references: ownership, returned texts, and the spatial
// reference of a clause with the datum and ellipsoid of our own catalogue
// wherever GDAL's built-in tables lack them or differ.

#include "norvia/cs/ProjectionParamsManager.h"
#include "norvia/cs/TABProjInfo.h"

#include <norvia/handles/Handles.h>

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace norvia::cs {

// The datum name GDAL gets for a catalogue row: the TAB-family name in Latin
// letters with blanks, full stops, parentheses and quotes made "_"; "MIF 0"
// for datum 0, which the special-datum test looks for.
QString gdalDatumName(const MIDatumParam &datum);

// The name of the first geodetic datum or datum ensemble, as PROJ holds it;
// empty without one. "MIF 0" and the other names GDAL's WKT1 gives a datum
// without EPSG code read the same; WKT1's EPSG spellings ("WGS_1984") do not.
// Cheap, unlike GDAL's attribute look-up: its WKT1 searches PROJ's database
// by name for every datum without a code.
QString geodeticDatumName(void *srs);

// Throws CoordSystemException with GDAL's message when GDAL cannot read it.
handles::SharedOgrSpatialReference clauseSpatialReference(const QString &clause, const TABProjInfo_t &record,
                                                          const ProjectionParamsManager &catalogue);

// Spatial references of clauses, each read by GDAL once: GDAL's import costs
// milliseconds (it writes the WKT of every result), and a start-up asks for
// the same few clauses again and again. Bounds are not part of the key: they
// do not change the reference. Callers get their own copy; safe across
// threads. Results depend on the catalogue, so clear() goes with each change
// of it; failures are not kept.
class ClauseReferenceCache
{
public:
    handles::SharedOgrSpatialReference reference(const QString &clause, const TABProjInfo_t &record,
                                                 const ProjectionParamsManager &catalogue);
    void clear();

private:
    std::mutex m_lock;
    QHash<QString, handles::SharedOgrSpatialReference> m_references; // handles are only cloned, under the lock
};

// The text of a buffer GDAL returned, which is freed.
QString takeGdalText(char *text, bool latin1);

} // namespace norvia::cs
