#pragma once
// The common base of Oracle's data objects: the source it came from, its
// base table and its row of the map catalogue, its schema built from a
// described query, which of its attributes users may change, and saving.
//
// A save writes, on the source's connection and under its write lock, the
// modified and deleted records in the order of their ids, then the
// inserted ones, one statement each, and commits; any failure rolls the
// whole save back and passes on. A deleted id that is gone already and an
// update that matches no row are warnings; such an update is inserted
// afresh.

#include <norvia/dp/LinkedObject.h>
#include <norvia/ora/Client.h>

#include <memory>

namespace norvia {

class OracleDataSource;
class OracleField;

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

    // The system of geometry columns neither the catalogue nor the metadata
    // names: the definition's override; null without one.
    virtual cs::CoordSystemPtr overrideCoordSystem() const;

    // The columns the query returns, described without reading a row.
    dp::TableSchema initTableSchemaFromSql(const QString &sql) const;

    using FeatureList = QList<dp::FeaturePtr>;
    using FeatureMap = dp::HistorySnapshot::Modifications;
    // Writes and commits; a failure rolls back everything of this save and passes on.
    dp::FeatureIdMap commitChanges(const FeatureList &inserted, const FeatureMap &modified);
    // Writes without ending the transaction; ids of new rows are not reported.
    dp::FeatureIdMap applyModifiedRecords(const FeatureList &inserted, const FeatureMap &modified);
    // Binds the feature's modified values to the prepared statement, runs it: the rows it touched.
    quint64 bindVarsAndExec(ora::Statement &statement, const dp::FeaturePtr &feature);

    // Texts as literals with their quotes doubled, integers in exact decimal; empty for other kinds.
    static QString idItem(const QVariant &id);
    QString realDbFieldName(const QString &name) const override;
    QString idLiteral(const QVariant &id) const override;
    // The attributes with an Oracle definition that users may change.
    bool commitsAttribute(const dp::Feature &feature, int index) const override;

private:
    // The Oracle definition an attribute is bound through; null when it is not written.
    const OracleField *boundField(const dp::Feature &feature, int index, dp::AttributeDefinitionPtr &holder) const;

    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<OracleDataSource> m_source;
    std::unique_ptr<dp::TorvelMapcatalogPointer> m_catalogueEntry;
};

} // namespace norvia
