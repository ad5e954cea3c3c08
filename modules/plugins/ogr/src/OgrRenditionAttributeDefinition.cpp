/*
 * Turns an OGR feature's style string into a render style and writes a render style back as such a
 * string. Reading starts from a default style chosen by the geometry type, then lets each part of
 * the style string change it through OgrStylePartSupport, so whatever the string leaves out keeps
 * its default. Writing needs a style that can express itself as an OGR string and stores it in the
 * style field if the layer has one, else on the feature itself.
 */
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>

#include <norvia/ogr/OgrStylePartSupport.h>

#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/Serializable.h>

#include <QCoreApplication>
#include <QTextCodec>

namespace norvia {

namespace {

render::StylePtr pointStyle() { return std::make_shared<render::PointStyleImpl>(Qt::black); }
render::StylePtr lineStyle() { return std::make_shared<render::LineStringStyleImpl>(); }
render::StylePtr polygonStyle() { return std::make_shared<render::PolygonStyleImpl>(); }

// The style a feature of the geometry type starts from; null for types
// that have none.
render::StylePtr baseStyle(OGRwkbGeometryType type)
{
    // The 25D constants have the top bit set, so the type is compared as an unsigned number.
    switch (static_cast<unsigned>(type)) {
    case wkbPoint:
    case wkbMultiPoint:
    case wkbPoint25D:
    case wkbMultiPoint25D:
        return pointStyle();
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
    case wkbLinearRing:
    case 1008:
    case 1009:
    case 1011:
    case wkbLineString25D:
    case wkbMultiLineString25D:
        return lineStyle();
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
    case wkbPolyhedralSurface:
    case wkbTIN:
    case wkbTriangle:
    case 1010:
    case 1012:
    case 1015:
    case 1016:
    case 1017:
    case wkbPolygon25D:
    case wkbMultiPolygon25D:
        return polygonStyle();
    case wkbGeometryCollection:
    case wkbGeometryCollection25D:
        // Each kind of geometry in a collection gets a style of its own, so that a pen, brush or
        // symbol part can later be led to the kinds it concerns.
        return std::make_shared<render::CollectionStyle>(render::ClassStylePairs{
            {std::make_shared<render::PolygonalGeometryClass>(), polygonStyle()},
            {std::make_shared<render::LinearGeometryClass>(), lineStyle()},
            {std::make_shared<render::PointGeometryClass>(), pointStyle()}});
    default:
        LOG_ERROR() << QCoreApplication::translate("QObject", "Неподдерживаемый тип геометрии для стиля OGR: %1")
                           .arg(static_cast<int>(type));
        return nullptr;
    }
}

// The feature's style string: its own, else its "OGR_STYLE" field; a
// LIBKML reference "@name" resolved through the style table.
QByteArray styleString(OGRFeatureH feature, const OgrReadContext &context)
{
    QByteArray text;
    // The feature's own string wins even over a filled style field; the field is looked up only
    // when OGR returns no pointer at all.
    if (const char *own = OGR_F_GetStyleString(feature)) {
        text = own;
    } else {
        const int field = OGR_F_GetFieldIndex(feature, OgrRenditionFieldName.toLocal8Bit().constData());
        if (field >= 0)
            text = OGR_F_GetFieldAsString(feature, field);
    }
    // The name is looked up without its "@". A name the table does not hold gives an empty text,
    // which leaves the default style unchanged instead of passing the reference on as a style.
    if (context.isKml && context.styleTable && text.startsWith('@')) {
        const char *shared = OGR_STBL_Find(context.styleTable, text.constData() + 1);
        text = shared ? QByteArray(shared) : QByteArray();
    }
    return text;
}

} // namespace

OgrRenditionAttributeDefinition *OgrRenditionAttributeDefinition::clone() const
{
    return new OgrRenditionAttributeDefinition(*this);
}

QString OgrRenditionAttributeDefinition::displayClassName() const
{
    return QCoreApplication::translate("QObject", "OGR стиль");
}

QVariant OgrRenditionAttributeDefinition::readValue(OGRFeatureH feature, const OgrReadContext &context) const
{
    const OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    // A feature without geometry is given the polygon style; only a geometry of an unsupported
    // type ends with no style.
    const render::StylePtr style = geometry ? baseStyle(OGR_G_GetGeometryType(geometry)) : polygonStyle();
    if (!style)
        return QVariant::fromValue(serialization::SerializablePtr());

    const handles::OgrStyleManager manager(OGR_SM_Create(context.styleTable));
    const char *initial = OGR_SM_InitFromFeature(manager.get(), feature);
    // OGR's own lookup comes first. When it finds nothing, the manager is set up again from
    // styleString(), which also knows the style field and the KML references; a null string leaves
    // it with no parts.
    if (!initial || !*initial) {
        const QByteArray text = styleString(feature, context);
        OGR_SM_InitStyleString(manager.get(), text.isEmpty() ? nullptr : text.constData());
    }
    const int parts = OGR_SM_GetPartCount(manager.get(), nullptr);
    // The parts change one and the same style in turn, so a later pen colour replaces an earlier
    // one. Each tool is released by its handle at the end of its round.
    for (int i = 0; i < parts; ++i) {
        const handles::OgrStyleTool part(OGR_SM_GetPart(manager.get(), i, nullptr));
        if (part)
            OgrStylePartSupport(part.get()).applyTo(*style);
    }
    return QVariant::fromValue(serialization::SerializablePtr(style));
}

void OgrRenditionAttributeDefinition::writeValue(const OgrWriteContext &, OGRFeatureH feature, const QTextCodec *codec,
                                                 const QVariant &value) const
{
    // QVariant converts in place, so a copy is converted and the caller's value stays as it was.
    QVariant converted = value;
    if (!converted.convert(dp::serializableMetaType()))
        return;
    const serialization::SerializablePtr object = converted.value<serialization::SerializablePtr>();
    // The object must be a style and also offer the OGR string form; anything else leaves the
    // feature untouched.
    const auto *ogrStyle = dynamic_cast<const render::OgrStyle *>(dynamic_cast<const render::Style *>(object.get()));
    if (!ogrStyle)
        return;
    const QString text = ogrStyle->toOgrString();
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toUtf8();
    // The index is negative when the layer has no style field, and the string then goes to the
    // feature's own style.
    const int field = OGR_F_GetFieldIndex(feature, OgrRenditionFieldName.toLocal8Bit().constData());
    if (field >= 0)
        OGR_F_SetFieldString(feature, field, bytes.constData());
    else
        OGR_F_SetStyleString(feature, bytes.constData());
}

} // namespace norvia
