#pragma once
// The per-feature style of an OGR table (the "OGR_STYLE" field of OGR style
// strings). Style strings are not translated yet: a read gives no style and a
// write leaves the feature's style untouched.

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
