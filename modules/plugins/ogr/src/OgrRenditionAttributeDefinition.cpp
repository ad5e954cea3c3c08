#include <norvia/ogr/OgrRenditionAttributeDefinition.h>

#include <norvia/serialization/Serializable.h>

#include <QCoreApplication>

namespace norvia {

OgrRenditionAttributeDefinition *OgrRenditionAttributeDefinition::clone() const
{
    return new OgrRenditionAttributeDefinition(*this);
}

QString OgrRenditionAttributeDefinition::displayClassName() const
{
    return QCoreApplication::translate("QObject", "OGR стиль");
}

QVariant OgrRenditionAttributeDefinition::readValue(OGRFeatureH, const OgrReadContext &) const
{
    return QVariant::fromValue(serialization::SerializablePtr());
}

void OgrRenditionAttributeDefinition::writeValue(const OgrWriteContext &, OGRFeatureH, const QTextCodec *,
                                                 const QVariant &) const
{
}

} // namespace norvia
