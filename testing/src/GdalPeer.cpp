/*
 * Reads and writes vector tables through GDAL's C API, so that tests can compare them with a
 * second implementation. An opened GdalPeer works on the first layer of its dataset, and features
 * are turned into GdalRow values that no longer depend on GDAL. Drivers must be registered before
 * a dataset is opened or created.
 */
#include "norvia/testing/GdalPeer.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

namespace norvia::testing {

namespace {

// Everything is copied into the row, so it stays valid after the feature is destroyed. Field
// values become trimmed text whatever their type. Without a geometry, wkt and envelope keep their
// defaults.
GdalRow rowOf(OGRFeatureH feature, OGRFeatureDefnH definition, WktForm form)
{
    GdalRow row;
    row.fid = OGR_F_GetFID(feature);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
        row.fields.insert(QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i))),
                          QString::fromUtf8(OGR_F_GetFieldAsString(feature, i)).trimmed());
    if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
        row.wkt = gdalWkt(geometry, form);
        OGR_G_GetEnvelope(geometry, &row.envelope);
    }
    row.style = QString::fromUtf8(OGR_F_GetStyleString(feature));
    return row;
}

} // namespace

void registerGdalDrivers()
{
    GDALAllRegister();
}

// GDAL keeps error handlers on a stack, so the destructor restores whichever was active before.
// Nested objects must end in reverse order, as scopes do.
GdalQuietErrors::GdalQuietErrors()
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

GdalQuietErrors::~GdalQuietErrors()
{
    CPLPopErrorHandler();
}

QString gdalWkt(OGRGeometryH geometry, WktForm form)
{
    if (!geometry)
        return QString();
    char *text = nullptr;
    if (form == WktForm::Iso)
        OGR_G_ExportToIsoWkt(geometry, &text);
    else
        OGR_G_ExportToWkt(geometry, &text);
    // GDAL allocates the text and leaves freeing it to the caller; the handle takes that over.
    const handles::CplText owned(text);
    return QString::fromUtf8(owned.get());
}

handles::OgrGeometry gdalGeometry(const QString &wkt)
{
    QByteArray bytes = wkt.toUtf8();
    // The parser moves the pointer it is given past the text it has read, so it gets a separate
    // variable and not the buffer itself. If parsing fails, geometry stays null and so does the
    // returned handle.
    char *text = bytes.data();
    OGRGeometryH geometry = nullptr;
    OGR_G_CreateFromWkt(&text, nullptr, &geometry);
    return handles::OgrGeometry(geometry);
}

handles::OgrGeometry gdalPoint(double x, double y)
{
    handles::OgrGeometry point(OGR_G_CreateGeometry(wkbPoint));
    OGR_G_SetPoint_2D(point.get(), 0, x, y);
    return point;
}

handles::OgrSpatialReference gdalEpsg(int code, bool traditionalAxisOrder)
{
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(srs.get(), code);
    // EPSG defines some systems with latitude first, 4326 among them. The traditional order makes
    // GDAL take x as longitude and y as latitude.
    if (traditionalAxisOrder)
        OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

GdalPeer::GdalPeer(const QString &path, GdalAccess access, const QStringList &drivers)
{
    const handles::CplStringList driverList = handles::stringList(drivers);
    const unsigned flags = GDAL_OF_VECTOR | (access == GdalAccess::Update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
    m_dataset.reset(GDALOpenEx(path.toUtf8().constData(), flags, driverList.get(), nullptr, nullptr));
    // A failed open leaves both dataset and layer null, so callers check dataset() before they
    // read rows.
    m_layer = m_dataset ? GDALDatasetGetLayer(m_dataset.get(), 0) : nullptr;
}

std::vector<GdalRow> GdalPeer::rows(WktForm form) const
{
    std::vector<GdalRow> result;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(m_layer);
    // Reading moves a cursor kept in the layer; without the reset a second call would start where
    // the last one stopped. A spatial filter that is set still applies.
    OGR_L_ResetReading(m_layer);
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(m_layer)})
        result.push_back(rowOf(feature.get(), definition, form));
    return result;
}

std::vector<GdalRow> GdalPeer::window(const QRectF &rect, WktForm form) const
{
    // QRectF's top() is its smaller y, which fits GDAL's order of minimum x, minimum y, maximum x,
    // maximum y. QRectF(0, 10, 5, 20) becomes 0, 10, 5, 30.
    OGR_L_SetSpatialFilterRect(m_layer, rect.left(), rect.top(), rect.right(), rect.bottom());
    std::vector<GdalRow> result = rows(form);
    // Clearing the filter lets later calls of rows() and count() see the whole layer again.
    OGR_L_SetSpatialFilter(m_layer, nullptr);
    return result;
}

long long GdalPeer::count() const
{
    return OGR_L_GetFeatureCount(m_layer, TRUE);
}

std::optional<std::vector<GdalRow>> readGdalRows(const QString &path, WktForm form)
{
    // Declared before the peer and so destroyed after it, which keeps errors raised while closing
    // the dataset quiet too. An empty result means a table without rows, nullopt one that could
    // not be opened.
    const GdalQuietErrors quiet;
    const GdalPeer peer(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    if (!peer.dataset())
        return std::nullopt;
    return peer.rows(form);
}

// Fields are created first, then features whose values follow the order of spec.fields. The first
// failing step returns false, and what was created up to then is not removed.
bool writeGdalTable(const QString &path, const GdalTableSpec &spec, std::vector<GdalFeatureSpec> features)
{
    GDALDriverH driver = GDALGetDriverByName(spec.driver.constData());
    if (!driver)
        return false;
    const handles::CplStringList datasetOptions = handles::stringList(spec.datasetOptions);
    const handles::GdalDataset dataset(
        GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, datasetOptions.get()));
    if (!dataset)
        return false;
    const handles::CplStringList layerOptions = handles::stringList(spec.layerOptions);
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), spec.layerName.constData(), spec.srs, spec.geometryType,
                                             layerOptions.get());
    if (!layer)
        return false;
    for (const GdalFieldSpec &field : spec.fields) {
        const handles::OgrFieldDefn definition(OGR_Fld_Create(field.name.constData(), field.type));
        if (field.width > 0)
            OGR_Fld_SetWidth(definition.get(), field.width);
        if (field.precision > 0)
            OGR_Fld_SetPrecision(definition.get(), field.precision);
        if (OGR_L_CreateField(layer, definition.get(), TRUE) != OGRERR_NONE)
            return false;
    }
    for (GdalFeatureSpec &wanted : features) {
        const handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        // A null string leaves the field unset, while an empty one is written as a value.
        for (int i = 0; i < wanted.values.size(); ++i)
            if (!wanted.values[i].isNull())
                OGR_F_SetFieldString(feature.get(), i, wanted.values[i].toUtf8().constData());
        // GDAL takes ownership of the geometry here, hence the release(). This uses up the specs,
        // which is why the function receives them by value.
        if (wanted.geometry)
            OGR_F_SetGeometryDirectly(feature.get(), wanted.geometry.release());
        if (!wanted.style.isEmpty())
            OGR_F_SetStyleString(feature.get(), wanted.style.toUtf8().constData());
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            return false;
    }
    return true;
}

} // namespace norvia::testing
