#pragma once
// A database destination for the export and refresh tests (no database
// server runs here): a database provider over one SQLite/SpatiaLite file.
// Its owners are the connection's schemas ("main" and attached ones), the
// current schema "main". An export makes the table (names quoted by SQLite's
// dialect, geometry registered as a SpatiaLite column) and inserts every
// record with bound values. Queries ("select …") open as in-memory tables;
// a linked definition opens a linked TAB table through the linked provider.
// The connection is used under its database mutex.

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/TabFileExtension.h>

#include <memory>

namespace norvia {
class AmbrelDatabaseAccess;
class SqliteSqlMaker;
} // namespace norvia

namespace norvia::testing {

class SqliteDestinationProvider : public dp::DatabaseProvider
{
    Q_OBJECT
public:
    // The id is the test's to choose (the dialog reacts to some ids).
    explicit SqliteDestinationProvider(QString id = QStringLiteral("SqliteDestinationProvider"),
                                       dp::DataProvider *linked = nullptr);

    QString id() const override { return m_id; }
    QList<std::shared_ptr<dp::DatabaseDefinition>> knownConnections() const override { return {}; }
    dp::DataProvider *linkedProvider() const override { return m_linked; }
    int canAcceptDestination(const dp::JsonDefinition &) const override { return 1; }

    // The definition of a database file: driver "SQLITE", the path as database.
    static std::shared_ptr<dp::DatabaseDefinition> definitionOf(const QString &path);

protected:
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;

private:
    QString m_id;
    dp::DataProvider *m_linked;
};

class SqliteDestinationSource : public dp::DatabaseSource, public dp::DatabaseMetadata
{
    Q_OBJECT
public:
    SqliteDestinationSource(dp::DatabaseProvider *provider, std::shared_ptr<dp::DatabaseDefinition> definition);
    ~SqliteDestinationSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    const dp::DatabaseMetadata *metadata() const override { return this; }
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override;
    QStringList listOwners() const override;
    QString currentSchema() const override { return QStringLiteral("main"); }

    void exportFeaturesSql(utils::Iterator<dp::FeaturePtr> &features, const QJsonObject &options,
                           const dp::ModifiedTableSchema &mapping, const dp::ModifiedTableSchema &target,
                           unsigned long long &written, StatementSink statements, ErrorSink errors,
                           TableNameParams &names) const override;
    void beginExportTransaction() override;
    void commitExportTransaction() override;
    void rollbackExportTransaction() override;
    void executeExportStatement(const QString &sql) override;

    AmbrelDatabaseAccess &access() const { return *m_access; }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<dp::DatabaseDefinition> m_definition;
    std::unique_ptr<AmbrelDatabaseAccess> m_access;
    std::shared_ptr<SqliteSqlMaker> m_dialect;
};

// Writes the TAB file of a table opened from the destination with the
// provider it is given (the refresh of linked tables asks for it); claims
// no TAB header.
class SqliteDestinationTabExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;
    bool isSupport(const dp::TabFileParser &) const override { return false; }
    QString providerId() const override { return QStringLiteral("SqliteDestinationProvider"); }
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &) const override { return nullptr; }

    int exported = 0;

protected:
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *provider) override;
};

} // namespace norvia::testing
