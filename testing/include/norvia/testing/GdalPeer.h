#pragma once
// GDAL as the independent peer of our readers and writers: open a file with
// chosen drivers, read its features as plain rows, count them, ask for a
// window, and write a TAB or MIF table of given fields and geometries.
//
// Test targets that use it get a test main that registers GDAL's drivers once
// (registerGdalDrivers); nothing here registers them on the side.

#include <norvia/handles/Handles.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QByteArray>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace norvia::testing {

// Registers every GDAL driver; safe to call twice.
void registerGdalDrivers();

// Silences GDAL's error messages for its lifetime (for files GDAL is expected to refuse).
class GdalQuietErrors
{
public:
    GdalQuietErrors();
    ~GdalQuietErrors();
    GdalQuietErrors(const GdalQuietErrors &) = delete;
    GdalQuietErrors &operator=(const GdalQuietErrors &) = delete;
};

// GDAL writes a multipoint as "MULTIPOINT (1 2,3 4)", the ISO form as "MULTIPOINT ((1 2),(3 4))".
enum class WktForm { Plain, Iso };

// Empty for no geometry.
QString gdalWkt(OGRGeometryH geometry, WktForm form = WktForm::Plain);

// A geometry from WKT; null when GDAL cannot read the text.
handles::OgrGeometry gdalGeometry(const QString &wkt);
handles::OgrGeometry gdalPoint(double x, double y);

// An EPSG system; in x = longitude order when `traditionalAxisOrder`.
handles::OgrSpatialReference gdalEpsg(int code, bool traditionalAxisOrder = false);

// One feature as GDAL reads it.
struct GdalRow
{
    long long fid = 0;
    QMap<QString, QString> fields; // trimmed text
    QString wkt;                   // empty without geometry
    QString style;                 // OGR style string
    OGREnvelope envelope;          // of the geometry, when there is one

    bool hasGeometry() const { return !wkt.isEmpty(); }
};

enum class GdalAccess { ReadOnly, Update };

// The first layer of a file opened by GDAL, closed on destruction. With no
// drivers named, any driver may open the file.
class GdalPeer
{
public:
    explicit GdalPeer(const QString &path, GdalAccess access = GdalAccess::ReadOnly, const QStringList &drivers = {});

    bool isOpen() const { return m_layer != nullptr; }
    GDALDatasetH dataset() const { return m_dataset.get(); }
    OGRLayerH layer() const { return m_layer; }

    // Every feature under the layer's current filter, in file order.
    std::vector<GdalRow> rows(WktForm form = WktForm::Plain) const;
    // The features whose geometry meets the rectangle; the layer keeps no filter afterwards.
    std::vector<GdalRow> window(const QRectF &rect, WktForm form = WktForm::Plain) const;
    // GDAL's count of the features (forced, so a full read where the driver has no better way).
    long long count() const;

private:
    handles::GdalDataset m_dataset;
    OGRLayerH m_layer = nullptr;
};

// Every feature of a file GDAL's "MapInfo File" driver opens, in file order,
// with GDAL's messages silenced; nothing when it cannot open the file.
std::optional<std::vector<GdalRow>> readGdalRows(const QString &path, WktForm form = WktForm::Plain);

struct GdalFieldSpec
{
    QByteArray name;
    OGRFieldType type = OFTString;
    int width = 0; // GDAL's default when 0
    int precision = 0;
};

// One feature to write: field values as text (a null text leaves the field
// unset), a geometry (none when null) and an OGR style string.
struct GdalFeatureSpec
{
    GdalFeatureSpec(QStringList fieldValues, handles::OgrGeometry shape = {}, QString ogrStyle = {})
        : values(std::move(fieldValues)), geometry(std::move(shape)), style(std::move(ogrStyle))
    {
    }

    QStringList values;
    handles::OgrGeometry geometry;
    QString style;
};

// What a table is made of. GDAL's "MapInfo File" driver writes MIF for a
// ".mif" path, TAB otherwise.
struct GdalTableSpec
{
    QByteArray driver = "MapInfo File";
    QByteArray layerName = "layer";
    OGRSpatialReferenceH srs = nullptr; // not owned; a non-earth plane when null
    OGRwkbGeometryType geometryType = wkbUnknown;
    QStringList datasetOptions; // e.g. "BLOCKSIZE=512"
    QStringList layerOptions;   // e.g. "BOUNDS=0,0,100000,100000"
    std::vector<GdalFieldSpec> fields;
};

// Writes a new table through GDAL; false when GDAL refuses the file, a field
// or a feature.
bool writeGdalTable(const QString &path, const GdalTableSpec &spec, std::vector<GdalFeatureSpec> features);

} // namespace norvia::testing
