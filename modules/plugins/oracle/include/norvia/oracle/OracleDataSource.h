#pragma once
// One open Oracle database: it owns its connection and the metadata reader,
// dialect and map-catalogue accessor made on it, runs commands, single-value
// queries and transactions, picks the SRID of new geometry columns and makes
// the definitions of new columns. Lives only in a shared pointer.

#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/ora/Client.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace norvia {

class OracleMetadata;
class OracleSqlMaker;
class OracleTorvelMapcatalog;

class OracleDataSource : public dp::DatabaseSource, public dp::DatabaseTorvelMapcatalogSupport
{
    Q_OBJECT
    Q_INTERFACES(norvia::dp::DatabaseTorvelMapcatalogSupport)
public:
    // Runs "select user from dual"; its error leaves the constructor.
    OracleDataSource(const ora::Connection &connection, const std::shared_ptr<dp::DatabaseDefinition> &definition,
                     dp::DatabaseProvider *provider);
    ~OracleDataSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override;
    const dp::DatabaseMetadata *metadata() const override;
    std::shared_ptr<OracleMetadata> oracleMetadata() const { return m_metadata; }
    std::shared_ptr<dp::DatabaseTorvelMapcatalog> torvelMapcatalog() const override;

    ora::Connection ociConnection() const { return m_connection; }
    // Saves and exports of the source hold it: a commit or rollback ends everything pending on the connection.
    std::recursive_mutex &writeMutex() const { return m_writeMutex; }
    ora::Statement ociStatement() const { return ora::Statement(m_connection); }

    // Runs a statement without rows; a final ";" goes unless the text holds a begin … end; block.
    void executeCommand(const QString &sql) const;
    // Column 1 of the first row; invalid without a row.
    QVariant executeQueryValue(const QString &sql) const;
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    // The server's banner.
    QString descriptionServer() const;
    // The owner defaults to the current schema.
    dp::AttributeList tableAttributes(const QString &owner, const QString &table) const;
    // An undefined SRID (-2) becomes one above every SRID of the database (and above 1000000).
    int calculateNewSrid(int srid) const;

    // The table, its key sequence and trigger, columns, Spatial metadata and
    // indexes, then the rows (run here, or as text through the sink when a
    // command or error file is asked for). A failing row without an error
    // sink, and a cancel, roll the rows back on the connection; the DDL stays.
    void exportFeaturesSql(utils::Iterator<dp::FeaturePtr> &features, const QJsonObject &options,
                           const dp::ModifiedTableSchema &mapping, const dp::ModifiedTableSchema &target,
                           unsigned long long &written, StatementSink statements, ErrorSink errors,
                           TableNameParams &names) const override;
    // An export holds the source's write lock from its begin to its commit or rollback.
    void beginExportTransaction() override;
    void commitExportTransaction() override;
    void rollbackExportTransaction() override;
    void executeExportStatement(const QString &sql) override;

    std::unique_ptr<dp::AttributeDefinition> makeRenditionDefinition(const QString &name) const;
    std::unique_ptr<dp::AttributeDefinition> makeGeometryDefinition(const QString &name,
                                                                    const cs::CoordSystemPtr &coordSystem,
                                                                    int srid) const;
    // A column of text objects kept as JSON.
    std::unique_ptr<dp::AttributeDefinition> makeTextGeometryDefinition(const QString &name,
                                                                        const cs::CoordSystemPtr &coordSystem,
                                                                        int srid) const;

protected:
    // Tables and views by name and TAB definitions as OracleTable, linked TAB definitions as OracleLinkedObject.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    ora::Connection m_connection;
    std::shared_ptr<dp::DatabaseDefinition> m_definition;
    std::shared_ptr<OracleMetadata> m_metadata;
    std::shared_ptr<OracleSqlMaker> m_dialect;
    std::shared_ptr<OracleTorvelMapcatalog> m_catalogue;
    void endExport();

    mutable std::recursive_mutex m_writeMutex;
    std::atomic<int> m_exportLocks{0};
};

} // namespace norvia
