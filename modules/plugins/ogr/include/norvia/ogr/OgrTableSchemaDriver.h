#pragma once
// The schema rules of OGR tables: the types and limits a layer takes, the
// attributes it makes and the schema a layer really stores (one geometry
// first, one style next, then the plain fields numbered from 0). The
// shapefile rules add the 10-byte limit of DBF field names, measured in the
// table's codec.

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/TableSchemaDriver.h>

#include <vector>

class QTextCodec;

namespace norvia {

// A schema change of an OGR table, which the OGR structure dialog edits.
class NORVIA_OGR_EXPORT OgrSchemaSpec : public dp::TableSchemaSpec
{
public:
    using dp::TableSchemaSpec::TableSchemaSpec;
    ~OgrSchemaSpec() override;
};

class NORVIA_OGR_EXPORT OgrTableSchemaDriver : public dp::TableSchemaDriver
{
public:
    OgrTableSchemaDriver();

    // False (codec unchanged) for null.
    bool setTextCodec(QTextCodec *codec);
    QTextCodec *textCodec() const { return m_codec; }
    // An empty list restores the default types.
    void overrideAllowedSimpleTypes(std::vector<int> types) { m_allowedTypes = std::move(types); }

    dp::AttributeList attributePrototypes() const override;
    std::unique_ptr<dp::TableSchemaSpec> makeSchemaSpec() const override;
    std::vector<int> allowedSimpleTypes() const override;
    int allowedMaxLength(QMetaType::Type type) const override;
    int allowedMaxPrecision(QMetaType::Type type, int length) const override;
    dp::AttributeResult makeSimpleAttribute(const QString &name, QMetaType::Type type) const override;
    dp::AttributeResult makeGeometryAttribute(const QString &name) const override;
    QStringList schemaErrors(const dp::TableSchema &schema) const override;

protected:
    dp::ModifiedTableSchema normalizeSchema_impl(const dp::TableSchema &schema) const override;

private:
    std::vector<int> m_allowedTypes;
    QTextCodec *m_codec;
};

class NORVIA_OGR_EXPORT ShpTableSchemaDriver : public OgrTableSchemaDriver
{
public:
    dp::AttributeList attributePrototypes() const override;
    QStringList schemaErrors(const dp::TableSchema &schema) const override;

    // The name as the DBF will hold it: at most 10 bytes in the codec, cut between characters.
    QString normalizeName(const QString &name) const;
    // Warnings about the names normalizeName will cut; empty when none is.
    QStringList shpAttributeNameErrors(const QStringList &names) const;
};

} // namespace norvia
