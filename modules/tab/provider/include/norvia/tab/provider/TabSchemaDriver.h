#pragma once
// Schema rules of TAB tables: allowed value types, the checks a schema must
// pass and the normalisation that turns any schema into a TAB schema.

#include <norvia/dp/TableSchemaDriver.h>

class QTextCodec;

namespace norvia {

// What a new TAB table is made of: its schema and code page, checked by the TAB driver.
class TabSchemaSpec : public dp::TableSchemaSpec
{
public:
    using dp::TableSchemaSpec::TableSchemaSpec;
    ~TabSchemaSpec() override;
    QString displayText() const override;
};

class TabSchemaDriver : public dp::TableSchemaDriver
{
public:
    static const TabSchemaDriver &instance();
    // The driver of a table whose data is in that code page (null:
    // Windows-1251, that of new tables): its names are checked against it.
    static const TabSchemaDriver &instance(QTextCodec *codec);
    ~TabSchemaDriver() override;

    QTextCodec *codec() const { return m_codec; }

    dp::AttributeList attributePrototypes() const override;
    std::unique_ptr<dp::TableSchemaSpec> makeSchemaSpec() const override;
    std::vector<int> allowedSimpleTypes() const override;
    dp::AttributeResult makeSimpleAttribute(const QString &name, QMetaType::Type type) const override;
    QStringList schemaErrors(const dp::TableSchema &schema) const override;

    // The TAB simple attributes come first, without a gap.
    QStringList simpleErrors(const dp::TableSchema &schema) const;
    // At most one geometry attribute, with a coordinate system.
    QStringList geometryErrors(const dp::TableSchema &schema) const;
    // Names of letters, digits and underscores that the code page can hold.
    QStringList namingErrors(const dp::TableSchema &schema) const;

    // Steps of normalisation: list entries at the positions of the schema's attributes.
    static void copyTabAttributes(const dp::TableSchema &schema, dp::AttributeList &list);
    void copyRemainingSimpleAttributes(const dp::TableSchema &schema, dp::AttributeList &list) const;

protected:
    explicit TabSchemaDriver(QTextCodec *codec);
    dp::ModifiedTableSchema normalizeSchema_impl(const dp::TableSchema &schema) const override;
    virtual dp::AttributeDefinitionPtr makeTabSimpleAttribute(const dp::SimpleAttributeDefinition &from) const;

private:
    QTextCodec *m_codec;
};

// TAB tables whose attributes lie in a DBF file.
class TabDbfSchemaDriver : public TabSchemaDriver
{
public:
    static const TabDbfSchemaDriver &instance();
    static const TabDbfSchemaDriver &instance(QTextCodec *codec);

    dp::AttributeList attributePrototypes() const override;
    // A DBF file keeps dates only: time and date-time fields would lose their time of day.
    QStringList schemaErrors(const dp::TableSchema &schema) const override;

protected:
    using TabSchemaDriver::TabSchemaDriver;
    dp::AttributeDefinitionPtr makeTabSimpleAttribute(const dp::SimpleAttributeDefinition &from) const override;
};

} // namespace norvia
