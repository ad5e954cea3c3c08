#pragma once
// How attribute definitions of OGR tables read their values out of OGR
// features and write them into new ones. Every definition of an OGR table
// (plain field, geometry, style) implements OgrFieldSupport beside its
// framework definition class.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/Feature.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/handles/Handles.h>

#include <geos_c.h>
#include <ogr_api.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <type_traits>
#include <utility>

class QTextCodec;

namespace norvia {

namespace geometry {
class PointImpl;
}

// The default name of the geometry attribute.
NORVIA_OGR_EXPORT extern const QString OgrGeometryFieldName;
// The style attribute, and the OGR field that may carry style strings.
NORVIA_OGR_EXPORT extern const QString OgrRenditionFieldName;

struct OgrReadContext
{
    bool isKml = false;                   // the source's driver is LIBKML
    const QTextCodec *codec = nullptr;    // the source's text codec; never null in a read
    OGRStyleTableH styleTable = nullptr;  // the source's style table, or null
};

struct OgrWriteContext
{
    OGRLayerH layer = nullptr;                  // the layer features are written to
    GEOSContextHandle_t geosContext = nullptr;  // of this operation only
};

class NORVIA_OGR_EXPORT OgrFieldSupport
{
public:
    virtual ~OgrFieldSupport();

    virtual QVariant readValue(OGRFeatureH feature, const OgrReadContext &context) const = 0;
    // The same into `value`, which may hold what the field gave the last
    // row. Fields whose values are of registered types rewrite such a value
    // in place: making or dropping a QVariant of one takes Qt's meta-type
    // lock, which every reading thread shares.
    virtual void readValueInto(OGRFeatureH feature, const OgrReadContext &context, QVariant &value) const;
    // codec null: texts go as UTF-8.
    virtual void writeValue(const OgrWriteContext &context, OGRFeatureH feature, const QTextCodec *codec,
                            const QVariant &value) const = 0;

    // The user text of an OGRErr.
    static QString errorMessage(int ogrErr);
    // A stored id becomes the FID; a transient (not yet stored) id leaves it to the driver.
    static void adjustFeatureId(OGRFeatureH feature, const dp::FeatureId &id);
    // A new OGR feature of the context's layer holding every attribute of
    // `feature`; std::bad_cast for a schema attribute that is not an OGR one.
    static handles::SharedOgrFeature ogrFeatureFromFeature(const dp::Feature &feature, const QTextCodec *codec,
                                                           const OgrWriteContext &context);

protected:
    OgrFieldSupport() = default;
    OgrFieldSupport(const OgrFieldSupport &) = default;
    OgrFieldSupport &operator=(const OgrFieldSupport &) = default;
};

// `made` into `value`: in place when that holds a T nobody else shares, else as a new value.
template <class T>
void storeInPlace(QVariant &value, T &&made)
{
    using Type = std::decay_t<T>;
    if (value.userType() == qMetaTypeId<Type>() && value.isDetached())
        *static_cast<Type *>(value.data()) = std::forward<T>(made);
    else
        value = QVariant::fromValue<Type>(std::forward<T>(made));
}

// The point `value` holds when nothing else holds it or its value, in that
// coordinate system: a reader sets its coordinates instead of making a point.
NORVIA_OGR_EXPORT geometry::PointImpl *reusablePoint(QVariant &value, const cs::CoordSystemPtr &system);

// GEOS contexts made by GDAL, so GDAL's GEOS conversions accept them. One per
// operation and thread; never shared between threads.
namespace ogr_geos {

struct NORVIA_OGR_EXPORT ContextDeleter
{
    void operator()(GEOSContextHandle_t context) const noexcept;
};

using ContextPtr = std::unique_ptr<std::remove_pointer_t<GEOSContextHandle_t>, ContextDeleter>;

NORVIA_OGR_EXPORT ContextPtr createContext();

} // namespace ogr_geos

} // namespace norvia
