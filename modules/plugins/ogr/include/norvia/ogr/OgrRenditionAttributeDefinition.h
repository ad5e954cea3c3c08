#pragma once
// The per-feature style of an OGR table: OGR style strings (the feature's
// own, or its "OGR_STYLE" field) read into the framework's plain styles and
// written back from any style that has an OGR string.

#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/dp/AttributeDefinition.h>

namespace norvia {

class NORVIA_OGR_EXPORT OgrRenditionAttributeDefinition : public dp::RenditionAttributeDefinition,
                                                           public OgrFieldSupport
{
public:
    OgrRenditionAttributeDefinition() = default;

    OgrRenditionAttributeDefinition *clone() const override;
    QString displayClassName() const override;
    QString name() const override { return OgrRenditionFieldName; }
    // The name is fixed.
    bool setName(const QString &) override { return false; }

    QVariant readValue(OGRFeatureH feature, const OgrReadContext &context) const override;
    void writeValue(const OgrWriteContext &context, OGRFeatureH feature, const QTextCodec *codec,
                    const QVariant &value) const override;
};

} // namespace norvia
