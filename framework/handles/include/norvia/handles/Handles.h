#pragma once
// Owning handles of the C libraries we call (GDAL/OGR, PROJ, GEOS, SQLite,
// SpatiaLite): one alias per handle kind, so nothing frees such an object by
// hand and an early return or a throw never leaks one.
//
// A handle owns exactly one object, is moved and never copied, and frees the
// object with the library's own destructor when it goes; null is a valid,
// empty handle. GEOS objects belong to the context they were made in: their
// handles carry that context, which must outlive them.

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <proj.h>

#include <geos_c.h>

#include <sqlite3.h>
#include <spatialite/gaiageo.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace norvia::handles {

// Calls Free on a non-null pointer.
template <auto Free>
struct FreeWith
{
    template <class T>
    void operator()(T *object) const noexcept
    {
        if (object)
            Free(object);
    }
};

template <class Handle, auto Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

// An owned handle with several owners (a value and its copies, a cache): the
// last one frees the object. Its type names the kind, where GDAL's handle
// types are all void *, and get() gives the C handle back without a cast.
template <class Owner>
class Shared
{
public:
    using pointer = typename Owner::pointer;

    Shared() noexcept = default;
    Shared(std::nullptr_t) noexcept {}
    Shared(Owner &&owned) : m_object(std::move(owned)) {}

    pointer get() const noexcept { return m_object.get(); }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    void reset() noexcept { m_object.reset(); }

private:
    std::shared_ptr<typename Owner::element_type> m_object;
};

// GDAL/OGR
using GdalDataset = Owned<GDALDatasetH, &GDALClose>;
using OgrFeature = Owned<OGRFeatureH, &OGR_F_Destroy>;
using OgrGeometry = Owned<OGRGeometryH, &OGR_G_DestroyGeometry>;
using OgrFieldDefn = Owned<OGRFieldDefnH, &OGR_Fld_Destroy>;
using OgrSpatialReference = Owned<OGRSpatialReferenceH, &OSRRelease>;
using OgrTransformation = Owned<OGRCoordinateTransformationH, &OCTDestroyCoordinateTransformation>;
using OgrStyleManager = Owned<OGRStyleMgrH, &OGR_SM_Destroy>;
using OgrStyleTool = Owned<OGRStyleToolH, &OGR_ST_Destroy>;
using CplText = Owned<char *, &VSIFree>;          // texts GDAL hands over (CPLFree)
using CplStringList = Owned<char **, &CSLDestroy>; // NULL-terminated lists (CSLDestroy)
// GDAL's own NULL-terminated copy of texts that have a toUtf8() (QString's):
// a utility's arguments, a driver's options; null for no texts.
template <class Texts>
CplStringList stringList(const Texts &texts)
{
    CplStringList list;
    for (const auto &text : texts)
        list.reset(CSLAddString(list.release(), text.toUtf8().constData()));
    return list;
}
using GdalTranslateOptions = Owned<GDALTranslateOptions *, &GDALTranslateOptionsFree>;
using GdalRasterizeOptions = Owned<GDALRasterizeOptions *, &GDALRasterizeOptionsFree>;
using GdalWarpOptions = Owned<GDALWarpOptions *, &GDALDestroyWarpOptions>;
using GdalWarpAppOptions = Owned<GDALWarpAppOptions *, &GDALWarpAppOptionsFree>;
// GCP lists GDAL hands over with their count.
struct GcpListFree
{
    int count = 0;
    void operator()(GDAL_GCP *points) const noexcept
    {
        if (points) {
            GDALDeinitGCPs(count, points);
            VSIFree(points);
        }
    }
};
using GdalGcps = std::unique_ptr<GDAL_GCP, GcpListFree>;

using SharedGdalDataset = Shared<GdalDataset>;
using SharedOgrFeature = Shared<OgrFeature>;
using SharedOgrGeometry = Shared<OgrGeometry>;
using SharedOgrSpatialReference = Shared<OgrSpatialReference>;

// PROJ
using ProjContext = Owned<PJ_CONTEXT *, &proj_context_destroy>;
using ProjObject = Owned<PJ *, &proj_destroy>;
using ProjObjectList = Owned<PJ_OBJ_LIST *, &proj_list_destroy>;
using ProjStringList = Owned<PROJ_STRING_LIST, &proj_string_list_destroy>;
using ProjCrsInfoList = Owned<PROJ_CRS_INFO **, &proj_crs_info_list_destroy>;
using ProjCrsListParameters = Owned<PROJ_CRS_LIST_PARAMETERS *, &proj_get_crs_list_parameters_destroy>;

// SQLite and SpatiaLite
using SqliteDatabase = Owned<sqlite3 *, &sqlite3_close_v2>;
using SqliteStatement = Owned<sqlite3_stmt *, &sqlite3_finalize>;
using SqliteText = Owned<char *, &sqlite3_free>; // sqlite3_mprintf, error messages
using GaiaGeometry = Owned<gaiaGeomCollPtr, &gaiaFreeGeomColl>;
using GaiaBuffer = Owned<unsigned char *, &free>; // gaiaToSpatiaLiteBlobWkb and kin

// GEOS: a context of its own per operation and thread.
using GeosContext = Owned<GEOSContextHandle_t, &GEOS_finish_r>;

inline GeosContext makeGeosContext() { return GeosContext(GEOS_init_r()); }

// Frees with the context the object was made in.
template <class T, void (*Free)(GEOSContextHandle_t, T *)>
struct GeosFree
{
    GEOSContextHandle_t context = nullptr;
    void operator()(T *object) const noexcept
    {
        if (object)
            Free(context, object);
    }
};

template <class T, void (*Free)(GEOSContextHandle_t, T *)>
using GeosOwned = std::unique_ptr<T, GeosFree<T, Free>>;

using GeosGeometry = GeosOwned<GEOSGeometry, &GEOSGeom_destroy_r>;
using GeosPrepared = GeosOwned<const GEOSPreparedGeometry, &GEOSPreparedGeom_destroy_r>;
using GeosCoordSeq = GeosOwned<GEOSCoordSequence, &GEOSCoordSeq_destroy_r>;
using GeosWkbReader = GeosOwned<GEOSWKBReader, &GEOSWKBReader_destroy_r>;
using GeosWkbWriter = GeosOwned<GEOSWKBWriter, &GEOSWKBWriter_destroy_r>;
using GeosWktReader = GeosOwned<GEOSWKTReader, &GEOSWKTReader_destroy_r>;
using GeosWktWriter = GeosOwned<GEOSWKTWriter, &GEOSWKTWriter_destroy_r>;
using GeosJsonReader = GeosOwned<GEOSGeoJSONReader, &GEOSGeoJSONReader_destroy_r>;
using GeosJsonWriter = GeosOwned<GEOSGeoJSONWriter, &GEOSGeoJSONWriter_destroy_r>;

inline void geosFreeBuffer(GEOSContextHandle_t context, unsigned char *buffer) { GEOSFree_r(context, buffer); }
using GeosBuffer = GeosOwned<unsigned char, &geosFreeBuffer>; // WKB and other buffers GEOS hands over
inline void geosFreeText(GEOSContextHandle_t context, char *text) { GEOSFree_r(context, text); }
using GeosText = GeosOwned<char, &geosFreeText>; // WKT and other texts GEOS hands over

// Takes a GEOS object made in context.
template <class Handle, class T>
Handle geosOwn(GEOSContextHandle_t context, T *object)
{
    return Handle(object, typename Handle::deleter_type{context});
}

} // namespace norvia::handles
