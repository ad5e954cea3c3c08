#pragma once
// Small helpers the coordinate-system code shares: the fixes every PROJ
// string gets before PROJ sees it, datum-shift removal, descriptors from
// PROJ strings, EPSG search through GDAL, keys of PROJ information hashes
// and a few numeric helpers.

#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/LinearUnit.h"
#include "norvia/cs/ProjPool.h"

#include <ogr_srs_api.h>

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::cs {

namespace info {

// Keys of the hash of a PROJ operation.
enum TransformField { Id, Description, Definition, Inverse, Accuracy };
// Keys of the hash of a database entry.
enum ProjectionField { Authority, ObjCode, ObjName, ObjType, Deprecated, Bbox, Area, Method, Celestial };

QString key(TransformField field);
QString key(ProjectionField field);

// An invalid QVariant when absent.
QVariant transformValue(const QHash<QString, QVariant> &hash, TransformField field);
// Stores only a valid value; an invalid one leaves the hash as it was.
void setTransformValue(QHash<QString, QVariant> &hash, TransformField field, const QVariant &value);
QVariant projectionValue(const QHash<QString, QVariant> &hash, ProjectionField field);
void setProjectionValue(QHash<QString, QVariant> &hash, ProjectionField field, const QVariant &value);

} // namespace info

// A geographic string always gets a datum shift; a projected one only when
// keepProjected is false. "+R_A" is always removed.
QString fixedProjString(const QString &s, bool keepProjected);
// s without +towgs84, +nadgrids and +geoidgrids parameters.
QString removeHelmertFromProjString(const QString &s, bool &removed);
// A descriptor of the fixed string; throws ProjException.
pool::Descriptor createDescriptor(const QString &s);

// The first EPSG code among GDAL's matches of the spatial reference, or -2
// (also when cancelled). The second form is never cancelled.
int epsgByGdalMatches(const std::shared_ptr<concurrent::ProgressHandler> &progress, OGRSpatialReferenceH srs);
int epsgByGdalMatches(OGRSpatialReferenceH srs);

// The unbounded rectangle.
QRectF infinityRect();
// Values that differ by less than 1e-6.
bool nearlyEqual(double a, double b);
// The box of four corners, as a rectangle and as (min x, min y, max x, max y).
QRectF cornerBounds(const std::array<double, 4> &x, const std::array<double, 4> &y);
std::array<double, 4> cornerExtent(const std::array<double, 4> &x, const std::array<double, 4> &y);

// The calculation mode of the system's projection in the default factory's
// catalogue: 0, 1 or 2, 255 for any other; 0 when it cannot be told.
int defaultCalcModeForCs(const CoordSystemPtr &cs);
// Units offered for the system's coordinates: every distance unit for a
// non-earth system, the degree for longitude/latitude, else its own unit
// and the degree. Throws CoordSystemException when its unit is unknown.
QList<LinearUnit> getUnits(CoordSystem *cs);
QStringList getUnitsDescriptions(CoordSystem *cs);
// The invalid unit when the list has none of that name.
LinearUnit findUnitByName(CoordSystem &cs, const QString &name);

} // namespace norvia::cs
