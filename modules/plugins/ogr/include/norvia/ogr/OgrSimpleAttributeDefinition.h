#pragma once
// A plain OGR field as a framework attribute. The definition addresses its
// field by index in the layer definition; reads use the field's real OGR
// type, writes the definition's type.

#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/AttributeDefinition.h>

#include <ogr_api.h>

#include <optional>

namespace norvia {

class NORVIA_OGR_EXPORT OgrSimpleAttributeDefinition : public dp::SimpleAttributeDefinition, public OgrFieldSupport
{
public:
    // A QString field of length 254 at index 0, without name.
    OgrSimpleAttributeDefinition();
    // From an OGR field; the name is decoded with codec (UTF-8 when null),
    // or with the first common Cyrillic code page that fits its bytes.
    // err::CouldNotInitializeObject when the field cannot be read.
    OgrSimpleAttributeDefinition(OGRFieldDefnH fieldDefn, int index, const QTextCodec *codec);
    // Name, type, length and precision of other, at the given index.
    OgrSimpleAttributeDefinition(const dp::SimpleAttributeDefinition &other, int index);

    OgrSimpleAttributeDefinition *clone() const override;
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;
    QString internalName() const override;
    void setInternalName(const QString &name) override { m_internalName = name; }
    int type() const override { return m_type; }
    void setType(QMetaType::Type type) override;
    int length() const override { return m_length; }
    void setLength(int length) override { m_length = length; }
    int precision() const override { return m_precision; }
    void setPrecision(int precision) override { m_precision = precision; }
    bool isUnique() const override { return false; }
    // OGR keeps no unique flag: always err::UnsupportedOperation.
    void setUnique(bool unique) override;

    int index() const { return m_index; }
    // Type, length and precision of other, unchanged.
    void mimicAnother(const dp::SimpleAttributeDefinition &other);

    static QMetaType::Type ogrToQVariantType(OGRFieldType type, OGRFieldSubType subType);
    OGRFieldType ogrFieldType() const;
    OGRFieldSubType ogrFieldSubType() const;

    // A null QVariant of the definition's type for an unset or null field
    // (the invalid QVariant for decimals, which Qt cannot make null).
    QVariant readValue(OGRFeatureH feature, const OgrReadContext &context) const override;
    void readValueInto(OGRFeatureH feature, const OgrReadContext &context, QVariant &value) const override;
    // A null value sets the field null.
    void writeValue(const OgrWriteContext &context, OGRFeatureH feature, const QTextCodec *codec,
                    const QVariant &value) const override;
    QVariant readSimpleValue(OGRFieldType type, OGRFeatureH feature, const QTextCodec *codec) const;

private:
    // A decimal column's number of a numeric field; none for other field types.
    std::optional<QDecNumber> decimalOf(OGRFeatureH feature, OGRFieldType type) const;

    QString m_name;
    QString m_internalName;
    int m_index = 0;
    int m_type = QMetaType::QString;
    int m_length = 254;
    int m_precision = 0;
};

} // namespace norvia
