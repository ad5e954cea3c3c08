#pragma once
// The provider "OracleDataProvider": Oracle databases through the client
// interface of platform/orabackend. It starts the client environment when
// made (which throws without a client) and cleans it up when destroyed;
// each opened database is a new connection wrapped in an OracleDataSource.

#include <norvia/dp/DataProvider.h>

namespace norvia {

class TabDataProvider;

class OracleDataProvider : public dp::DatabaseProvider
{
    Q_OBJECT
public:
    explicit OracleDataProvider(QObject *parent = nullptr);
    ~OracleDataProvider() override;

    // The connection object of JSON open definitions and the password key a
    // reopened workspace entry adds to it (never written to a file).
    inline static const QString JsonDatabaseKey = QStringLiteral("database");
    inline static const QString JsonPasswordKey = QStringLiteral("password");

    QString id() const override { return QStringLiteral("OracleDataProvider"); }
    QString displayDescription() const override;
    int defaultPort() const { return 1521; }
    // The provider of TAB files linked to tables of this database.
    dp::DataProvider *linkedProvider() const override;
    // The connections opened before, newest first, without their passwords (none is stored).
    QList<std::shared_ptr<dp::DatabaseDefinition>> knownConnections() const override;
    // Every destination offered.
    int canAcceptDestination(const dp::JsonDefinition &definition) const override;

    // What the connection is opened with: a TNS alias, a descriptor of host, port and SID, the host text, or
    // nothing (the client's default database).
    QString connectString(const dp::DatabaseDefinition &definition) const;

protected:
    // Throws err::DatabaseConnectionException "Соединение с %1: %2".
    dp::DataSourcePtr openDatabase_impl(const std::shared_ptr<dp::DatabaseDefinition> &definition) override;
    // The connection a JSON definition names; null when it names none.
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;

private:
    // Keeps the opened connection (not its password) for knownConnections.
    void rememberConnection(const dp::DatabaseDefinition &definition) const;

    TabDataProvider *m_tabProvider;
};

// Whether the tnsnames.ora the client reads (TNS_ADMIN, else ORACLE_HOME/network/admin) defines the alias.
bool isTnsAlias(const QString &name);

} // namespace norvia
