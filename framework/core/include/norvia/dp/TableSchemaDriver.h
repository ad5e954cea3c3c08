#pragma once
// The schema rules of one storage kind: value types, limits, how attributes
// are made and how any schema is turned into a valid one.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/TableSchema.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <vector>

namespace norvia::dp {

struct AttributeResult
{
    AttributeDefinitionPtr attribute;
    QStringList messages;
};

class TableSchemaDriver
{
public:
    virtual ~TableSchemaDriver();

    // One prototype of each attribute kind the storage offers.
    virtual AttributeList attributePrototypes() const;
    virtual std::unique_ptr<TableSchemaSpec> makeSchemaSpec() const;
    virtual std::vector<int> allowedSimpleTypes() const;
    virtual int allowedMaxLength(QMetaType::Type type) const;
    virtual int allowedMaxPrecision(QMetaType::Type type, int length) const;
    // Meta-type names ("QString", "int", "QDecNumber"); UnknownType for others.
    virtual int loadTypeFromString(const QString &text) const;
    virtual QString saveTypeToString(QMetaType::Type type) const;
    virtual AttributeResult makeSimpleAttribute(const QString &name, QMetaType::Type type) const;
    virtual AttributeResult makeGeometryAttribute(const QString &name) const;
    virtual AttributeResult makeRenditionAttribute() const;
    // The form toJson writes; a JSON object of an unknown class gives no attribute and a message.
    virtual AttributeResult makeAttributeFromJson(const QJsonObject &json) const;
    // Texts of what makes the schema unusable here; empty when it is valid.
    virtual QStringList schemaErrors(const TableSchema &schema) const;
    virtual QJsonArray saveSchemaToJson(const TableSchema &schema) const;

    // Definitions from a JSON array of attribute objects; entries that give
    // no attribute are left out.
    AttributeList makeAttributesFromJson(const QJsonValue &json) const;
    ModifiedTableSchema normalizeSchema(const TableSchema &schema) const { return normalizeSchema_impl(schema); }

    // The driver of the framework's own rules.
    static const TableSchemaDriver &instance();

protected:
    // The framework's rule: attributes whose type is allowed, as they are.
    virtual ModifiedTableSchema normalizeSchema_impl(const TableSchema &schema) const;
};

} // namespace norvia::dp
