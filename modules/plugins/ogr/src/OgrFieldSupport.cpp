/*
 * Holds the shared helpers for moving values between features and OGR. Writing goes through
 * ogrFeatureFromFeature, where the schema's attributes write their own values and adjustFeatureId
 * then sets the id. Reading can overwrite an existing point through reusablePoint instead of
 * allocating a new one. GEOS contexts are created and freed through OGRGeometry.
 */
#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/handles/Handles.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/serialization/Serializable.h>

#include <ogr_geometry.h>

#include <QCoreApplication>

#include <typeinfo>

namespace norvia {

const QString OgrGeometryFieldName = QStringLiteral("ogr_geom");
const QString OgrRenditionFieldName = QStringLiteral("OGR_STYLE");

OgrFieldSupport::~OgrFieldSupport() = default;

void OgrFieldSupport::readValueInto(OGRFeatureH feature, const OgrReadContext &context, QVariant &value) const
{
    value = readValue(feature, context);
}

QString OgrFieldSupport::errorMessage(int ogrErr)
{
    switch (ogrErr) {
    case OGRERR_NOT_ENOUGH_DATA:
        return QCoreApplication::translate("QObject", "Недостаточно данных");
    case OGRERR_UNSUPPORTED_GEOMETRY_TYPE:
        return QCoreApplication::translate("QObject", "Неподдерживаемый тип геометрии");
    case OGRERR_CORRUPT_DATA:
        return QCoreApplication::translate("QObject", "Испорченные данные");
    default:
        return QCoreApplication::translate("QObject", "Ошибка OGR");
    }
}

void OgrFieldSupport::adjustFeatureId(OGRFeatureH feature, const dp::FeatureId &id)
{
    // Without a usable numeric id the FID stays as OGR_F_Create left it, unset, so the driver can
    // assign one when the feature is created.
    if (!id.isValid() || dp::isTransientFeatureId(id))
        return;
    bool ok = false;
    const qlonglong fid = id.toLongLong(&ok);
    if (ok)
        OGR_F_SetFID(feature, fid);
}

handles::SharedOgrFeature OgrFieldSupport::ogrFeatureFromFeature(const dp::Feature &feature, const QTextCodec *codec,
                                                                 const OgrWriteContext &context)
{
    handles::OgrFeature result(OGR_F_Create(OGR_L_GetLayerDefn(context.layer)));
    const dp::TableSchema &schema = feature.schema();
    for (int i = 0; i < schema.count(); ++i) {
        // The reference cast throws std::bad_cast if an attribute does not implement
        // OgrFieldSupport, so the schema must consist of OGR attributes.
        const auto &support = dynamic_cast<const OgrFieldSupport &>(schema.attribute(i));
        support.writeValue(context, result.get(), codec, feature.getAttribute(i));
    }
    adjustFeatureId(result.get(), feature.id());
    return result;
}

// Returns the point held in value if it can be changed in place, else null. Neither the variant
// nor the shared pointer may have another owner, or the change would show up elsewhere. The exact
// type check rejects subclasses. The result still belongs to value.
geometry::PointImpl *reusablePoint(QVariant &value, const cs::CoordSystemPtr &system)
{
    if (value.userType() != qMetaTypeId<serialization::SerializablePtr>() || !value.isDetached())
        return nullptr;
    const auto &held = *static_cast<const serialization::SerializablePtr *>(value.constData());
    if (!held || held.use_count() != 1 || typeid(*held) != typeid(geometry::PointImpl))
        return nullptr;
    auto *point = dynamic_cast<geometry::PointImpl *>(held.get());
    return point && point->isInCoordSystem(system) ? point : nullptr;
}

namespace ogr_geos {

void ContextDeleter::operator()(GEOSContextHandle_t context) const noexcept
{
    if (context)
        OGRGeometry::freeGEOSContext(context);
}

ContextPtr createContext()
{
    // The pointer is null when GDAL was built without GEOS, which is why the deleter tests for it.
    return ContextPtr(OGRGeometry::createGEOSContext());
}

} // namespace ogr_geos

} // namespace norvia
