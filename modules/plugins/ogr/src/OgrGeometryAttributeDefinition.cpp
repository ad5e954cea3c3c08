/*
 * Describes the geometry column of an OGR layer and carries geometries between OGR features and
 * norvia objects in both directions. initForLayer takes geometry type, extent and coordinate
 * system from an open layer, and the geometries read later are built with that system, so it has
 * to run before reading. On the way in, readValue and readValueInto pass the feature's geometry to
 * readGeometry, which goes through WKB; plain points may skip that. On the way out, writeValue
 * turns the object into GEOS form and then into an OGR geometry. Most failures come out as nested
 * exceptions that keep the original cause inside.
 */
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/InitializationError.h>

#include <ogr_geometry.h>

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace norvia {

namespace {

// Looks messages up in the "QObject" translation context, so translations of the strings in this
// code have to be filed under that context.
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// An exported text of GDAL, or the error of the export.
QString exportedText(OGRErr (*exporter)(OGRSpatialReferenceH, char **), OGRSpatialReferenceH srs)
{
    char *raw = nullptr;
    const OGRErr code = exporter(srs, &raw);
    // The handle takes the buffer before the result code is looked at, so text that GDAL allocated
    // is released on the error path too.
    const handles::CplText text(raw);
    if (code != OGRERR_NONE || !text)
        throw std::runtime_error(tr("Ошибка экспорта в строку КС").toStdString());
    const QString result = QString::fromUtf8(text.get());
    LOG_TRACE() << QStringLiteral("Определенная с помощью GDAL КС: %1").arg(result);
    return result;
}

// GDAL declares OSRExportToWkt with its CPL_STDCALL convention, which on 32-bit Windows does not
// match the plain function pointer exportedText takes. This wrapper has the matching signature.
OGRErr exportWkt(OGRSpatialReferenceH srs, char **text)
{
    return OSRExportToWkt(srs, text);
}

cs::CoordSystemPtr systemOfLayer(OGRSpatialReferenceH srs, const cs::OrvexFactory &factory)
{
    // The MapInfo form is tried first. An export error, a null system or an exception from the
    // factory is logged and leads to the WKT attempt below, whose own exception goes on to the
    // caller.
    try {
        // GDAL's writer of the TAB/MIF "CoordSys" clause.
        auto system = factory.createFromPrj(exportedText(&OSRExportToMICoordSys, srs));
        if (!system)
            throw std::runtime_error(tr("Ошибка экспорта в строку КС").toStdString());
        return system;
    } catch (const std::exception &e) {
        LOG_ERROR() << QString::fromUtf8(e.what());
    }
    return factory.createFromWkt(exportedText(&exportWkt, srs));
}

} // namespace

OgrGeometryAttributeDefinition::OgrGeometryAttributeDefinition() : m_name(OgrGeometryFieldName) {}

OgrGeometryAttributeDefinition *OgrGeometryAttributeDefinition::clone() const
{
    return new OgrGeometryAttributeDefinition(*this);
}

ShpGeometryAttributeDefinition *ShpGeometryAttributeDefinition::clone() const
{
    return new ShpGeometryAttributeDefinition(*this);
}

bool OgrGeometryAttributeDefinition::setName(const QString &name)
{
    // An empty name is refused and the old one stays in force.
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

void OgrGeometryAttributeDefinition::copyFrom(const dp::GeometryAttributeDefinition &other)
{
    m_coordSystem = other.coordSystem();
    m_bounds = other.boundingRectF();
    m_name = other.name();
    // Only another OGR definition knows an OGR geometry type. When copying from a different kind
    // of definition this object keeps the type it had.
    if (const auto *ogr = dynamic_cast<const OgrGeometryAttributeDefinition *>(&other))
        m_geometryType = ogr->m_geometryType;
}

void OgrGeometryAttributeDefinition::initForLayer(OGRLayerH layer, cs::OrvexFactory *csFactory)
{
    if (!csFactory)
        throw err::NullArgument("csFactory");
    try {
        // The type is the one the layer declares; single features may still differ from it, which
        // is why readGeometry asks each geometry for its own type.
        m_geometryType = OGR_L_GetGeomType(layer);
        OGREnvelope extent;
        // TRUE lets GDAL scan all features when the driver has no extent at hand, which can be
        // slow on large layers. A failure here is only logged and m_bounds keeps its earlier
        // value.
        if (OGR_L_GetExtent(layer, &extent, TRUE) != OGRERR_NONE)
            LOG_WARNING() << tr("Не могу определить ограничивающий прямоугольник для таблицы");
        else
            m_bounds = QRectF(extent.MinX, extent.MinY, extent.MaxX - extent.MinX, extent.MaxY - extent.MinY).normalized();
        const OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
        // A layer without a spatial reference is not an error: type and bounds are already set,
        // and m_coordSystem stays as it was.
        if (!srs) {
            LOG_WARNING() << tr("Не могу определить КС таблицы");
            return;
        }
        cs::CoordSystemPtr system = systemOfLayer(srs, *csFactory);
        // A system without a rectangle of its own gets one that covers both its numeric range and
        // the layer. An extent without area is left out: a layer with the single point (5, 5) has
        // width 0 and height 0, so the system is stored unchanged.
        if (system && !system->isRectSet() && m_bounds.width() > 0 && m_bounds.height() > 0)
            system->setRectCoordSystem(m_bounds.united(system->rectNumericOrvex()));
        m_coordSystem = system;
    } catch (const std::exception &) {
        std::throw_with_nested(err::CouldNotInitializeObject(QStringLiteral("OgrGeometryAttributeDefinition"), QString()));
    }
}

// Makes an empty object of the kind that initCoordsFromWkb then fills. The grouping must agree
// with getWKB: a compound curve, for example, becomes a LineStringImpl here and is forced to a
// line string there.
geometry::GeometryUPtr OgrGeometryAttributeDefinition::createGeometry(OGRwkbGeometryType type) const
{
    using namespace geometry;
    // Z and M are dropped on reading, so every variant of a kind makes that kind.
    switch (wkbFlatten(type)) {
    case wkbPoint:
        return std::make_unique<PointImpl>(m_coordSystem, 0.0, 0.0);
    case wkbLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
        return std::make_unique<LineStringImpl>(m_coordSystem);
    case wkbPolygon:
    case wkbCurvePolygon:
    case wkbTriangle:
        return std::make_unique<PolygonImpl>(m_coordSystem, QPolygonF());
    case wkbMultiPoint:
        return std::make_unique<MultiPointImpl>(m_coordSystem);
    case wkbMultiLineString:
    case wkbMultiCurve:
        return std::make_unique<MultiLineStringImpl>(m_coordSystem);
    case wkbMultiPolygon:
    case wkbMultiSurface:
    case wkbPolyhedralSurface:
    case wkbTIN:
        return std::make_unique<MultiPolygonImpl>(m_coordSystem);
    case wkbGeometryCollection:
        return std::make_unique<MultiGeometryImpl>(m_coordSystem);
    case wkbLinearRing:
        return std::make_unique<LinearRingImpl>(m_coordSystem);
    default:
        throw std::logic_error(tr("Неподдерживаемый тип геометрии OGR: %1").arg(int(type)).toStdString());
    }
}

geometry::GeometryPtr OgrGeometryAttributeDefinition::readGeometry(OGRGeometryH ogrGeometry) const
{
    // A feature without geometry gives a null pointer, not an exception.
    if (!ogrGeometry)
        return {};
    try {
        const OGRwkbGeometryType type = OGR_G_GetGeometryType(ogrGeometry);
        geometry::GeometryUPtr result;
        const OGRwkbGeometryType flat = wkbFlatten(type);
        // wkbPoint to wkbMultiPolygon are the codes 1 to 6. A polygon with Z and M has the code
        // 3003, flattens to 3 and takes this branch; a geometry collection (7) and the curve kinds
        // go to the other one.
        if (flat >= wkbPoint && flat <= wkbMultiPolygon) {
            // The linear kinds go as they are: the reader drops heights and
            // measures, so no 2D copy of the feature's geometry is needed.
            QByteArray wkb(OGR_G_WkbSize(ogrGeometry), '\0');
            if (OGR_G_ExportToIsoWkb(ogrGeometry, wkbNDR, reinterpret_cast<unsigned char *>(wkb.data())) != OGRERR_NONE)
                throw std::runtime_error(tr("Ошибка OGR").toStdString());
            result = geometry::GeometryFactory::fromWkb(wkb, m_coordSystem);
        } else {
            result = createGeometry(type);
            // The cast is to a reference, so a kind that is not GeosConvertable throws
            // std::bad_cast, which the handler below wraps like the other errors.
            dynamic_cast<geometry::GeosConvertable &>(*result).initCoordsFromWkb(getWKB(ogrGeometry, type));
            result->setCoordSystem(m_coordSystem);
        }
        // A collection of one member is replaced by a clone of that member: a multipolygon with
        // one part reaches the caller as a polygon. The clone is needed because the collection
        // dies with this call.
        const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(result.get());
        if (collection && collection->count() == 1)
            return collection->geometryAt(0)->clone();
        return result;
    } catch (const std::exception &) {
        std::throw_with_nested(std::runtime_error(tr("Не удалось прочитать геометрию из OGR").toStdString()));
    }
}

QByteArray OgrGeometryAttributeDefinition::getWKB(OGRGeometryH geometry, OGRwkbGeometryType type)
{
    // The feature's own geometry stays as it is: a later write keeps its Z and M.
    handles::OgrGeometry copy(OGR_G_Clone(geometry));
    switch (wkbFlatten(type)) {
    case wkbCircularString:
    case wkbCompoundCurve:
        // The OGR_G_ForceTo functions consume their argument and return the geometry to use from
        // then on. Hence release() before the call and reset() with the result; keeping the old
        // handle would free it twice.
        copy.reset(OGR_G_ForceToLineString(copy.release()));
        break;
    case wkbCurvePolygon:
    case wkbTriangle:
        copy.reset(OGR_G_ForceToPolygon(copy.release()));
        break;
    case wkbMultiCurve:
        copy.reset(OGR_G_ForceToMultiLineString(copy.release()));
        break;
    case wkbMultiSurface:
    case wkbPolyhedralSurface:
    case wkbTIN:
        copy.reset(OGR_G_ForceToMultiPolygon(copy.release()));
        break;
    default:
        break;
    }
    // Catches both a failed clone and a failed conversion, before the handle is used below.
    if (!copy)
        throw std::runtime_error(tr("Ошибка OGR").toStdString());
    // Clearing both flags makes the export plain 2D WKB, with two ordinates for each vertex.
    OGR_G_Set3D(copy.get(), FALSE);
    OGR_G_SetMeasured(copy.get(), FALSE);
    return exportToWKB(copy.get());
}

QByteArray OgrGeometryAttributeDefinition::exportToWKB(OGRGeometryH geometry)
{
    // The buffer gets its full size first because GDAL writes straight into it and does no bounds
    // check.
    QByteArray wkb(OGR_G_WkbSize(geometry), '\0');
    if (OGR_G_ExportToWkb(geometry, wkbXDR, reinterpret_cast<unsigned char *>(wkb.data())) != OGRERR_NONE)
        throw std::runtime_error(tr("Ошибка OGR").toStdString());
    return wkb;
}

handles::SharedOgrGeometry OgrGeometryAttributeDefinition::ogrGeometry(const geometry::Geometry &geometry,
                                                                  GEOSContextHandle_t context)
{
    try {
        // An object without GEOS support throws std::bad_cast here; the handler wraps it with the
        // name and class id of the geometry.
        const auto &convertable = dynamic_cast<const geometry::GeosConvertable &>(geometry);
        const geometry::GeosGeometryPtr geos = convertable.convertToGEOSGeometry();
        if (!geos)
            throw std::runtime_error("no GEOS form");
        OGRGeometry *made = OGRGeometryFactory::createFromGEOS(context, geos.get());
        // createFromGEOS may return null, and the handle is then empty. Callers have to test it,
        // as writeValue does.
        return handles::OgrGeometry(OGRGeometry::ToHandle(made));
    } catch (const std::exception &) {
        std::throw_with_nested(std::runtime_error(
            tr("Не удалось создать геометрию OGR для класса %1 (%2)").arg(geometry.name(), geometry.class_id()).toStdString()));
    }
}

QVariant OgrGeometryAttributeDefinition::readValue(OGRFeatureH feature, const OgrReadContext &) const
{
    return QVariant::fromValue<serialization::SerializablePtr>(readGeometry(OGR_F_GetGeometryRef(feature)));
}

void OgrGeometryAttributeDefinition::readValueInto(OGRFeatureH feature, const OgrReadContext &, QVariant &value) const
{
    // The feature keeps ownership of this geometry, so it must not be destroyed here.
    OGRGeometryH ogr = OGR_F_GetGeometryRef(feature);
    // A point goes by its coordinates, into the point the value holds where nobody else holds it.
    if (ogr && wkbFlatten(OGR_G_GetGeometryType(ogr)) == wkbPoint && !OGR_G_IsEmpty(ogr)) {
        const double x = OGR_G_GetX(ogr, 0), y = OGR_G_GetY(ogr, 0);
        // A point with a NaN coordinate does not take the short way; like an empty point it is
        // left to readGeometry.
        if (!std::isnan(x) && !std::isnan(y)) {
            if (geometry::PointImpl *held = reusablePoint(value, m_coordSystem))
                held->setPoint(QPointF(x, y));
            else
                storeInPlace(value, serialization::SerializablePtr(std::make_shared<geometry::PointImpl>(m_coordSystem, x, y)));
            return;
        }
    }
    // Also reached with a null geometry, which overwrites the value with a null pointer, so
    // nothing of the previous row stays behind.
    storeInPlace(value, serialization::SerializablePtr(readGeometry(ogr)));
}

void OgrGeometryAttributeDefinition::writeValue(const OgrWriteContext &context, OGRFeatureH feature,
                                                const QTextCodec *, const QVariant &value) const
{
    // convert() changes the variant it is called on, hence the copy. A value that does not
    // convert, or is no geometry, leaves the feature's geometry untouched.
    QVariant converted = value;
    if (!converted.convert(dp::serializableMetaType()))
        return;
    const auto object = converted.value<serialization::SerializablePtr>();
    const auto *geometry = dynamic_cast<const geometry::Geometry *>(object.get());
    if (!geometry)
        return;
    const handles::SharedOgrGeometry ogr = ogrGeometry(*geometry, context.geosContext);
    if (!ogr)
        return;
    // OGR_F_SetGeometry stores a copy, so the handle still frees its own geometry. A refusal is
    // logged and not thrown, and the caller is not told of it.
    if (OGR_F_SetGeometry(feature, ogr.get()) != OGRERR_NONE)
        LOG_ERROR() << tr("Неподдерживаемый тип геометрии");
}

// Tells whether a geometry suits the layer's declared type. Single and multi kinds share one
// family, so a layer of wkbPolygon is asked about areas in general. Types not listed, such as
// wkbUnknown or a geometry collection, keep Family::Any.
bool OgrGeometryAttributeDefinition::holds(const geometry::Geometry &geometry) const
{
    using Family = render::SimpleFeatureFamily;
    Family family = Family::Any;
    switch (wkbFlatten(m_geometryType)) {
    case wkbPoint:
    case wkbMultiPoint:
        family = Family::Points;
        break;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        family = Family::Lines;
        break;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        family = Family::Areas;
        break;
    default:
        break;
    }
    return render::simpleFeaturesHold(family, geometry);
}

} // namespace norvia
