#pragma once
// The common base of Oracle's data objects: the source it came from, its
// base table and its row of the map catalogue, its schema built from a
// described query, and which of its attributes users may change.

#include <norvia/dp/LinkedObject.h>
#include <norvia/ora/Client.h>

#include <memory>

namespace norvia {

class OracleDataSource;

class OracleDatabaseObject : public dp::DatabaseObject
{
public:
    // What a described result set gives for each column.
    class OracleTableSchemaFactory : public dp::DatabaseObject::TableSchemaFactory
    {
    public:
        OracleTableSchemaFactory(const ora::Resultset *resultset, const OracleDatabaseObject *object)
            : m_resultset(resultset), m_object(object)
        {
        }
        std::unique_ptr<dp::AttributeDefinition> attributeDefinition(int column) const override;
        QString attributeName(int column) const override;
        std::unique_ptr<dp::AttributeDefinition> rendition(const QString &name) const override;
        std::unique_ptr<dp::AttributeDefinition> textRendition() const override;

    private:
        const ora::Resultset *m_resultset;
        const OracleDatabaseObject *m_object;
    };

    OracleDatabaseObject(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                         const std::shared_ptr<OracleDataSource> &source);
    ~OracleDatabaseObject() override;

    // A query definition's text, else "select * from" the named table.
    QString sqlText() const override;
    // Null when the database has no map catalogue.
    const dp::TorvelMapcatalogPointer *torvelMapcatalogPointer() const override { return m_catalogueEntry.get(); }
    std::shared_ptr<dp::SqlMaker> sqlMaker() const;
    std::shared_ptr<OracleDataSource> dataSource() const { return m_source; }
    const std::shared_ptr<const dp::NamedObjectDefinition> &dbDefinition() const { return m_definition; }
    // False for the style column of text objects.
    virtual bool allowChanged(const dp::AttributeDefinition *definition) const;
    // The Oracle definition of the named attribute; empty when there is none.
    virtual dp::AttributeDefinitionPtr getDefinitionOracleField(const dp::TableSchema *schema,
                                                                const QString &name) const = 0;

    // The columns the query returns, described without reading a row.
    dp::TableSchema initTableSchemaFromSql(const QString &sql) const;

private:
    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<OracleDataSource> m_source;
    std::unique_ptr<dp::TorvelMapcatalogPointer> m_catalogueEntry;
};

} // namespace norvia
