#pragma once
// One SQLite, SpatiaLite or GeoPackage file with one connection. Opening
// never creates a file; a read-only definition or file opens read-only. A
// file with a GeoPackage catalogue switches SpatiaLite into GeoPackage mode.
// Whether the file holds a map catalogue is asked when a table first needs it.

#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/SqlDataSource.h>

namespace norvia {

class AmbrelDatabaseAccess;
class SqliteMetadata;
class SqliteSqlMaker;
class SqliteTorvelMapcatalog;

class SqliteDataSource : public dp::SqlDataSource, public dp::DatabaseTorvelMapcatalogSupport
{
    Q_OBJECT
    Q_INTERFACES(norvia::dp::DatabaseTorvelMapcatalogSupport)
public:
    SqliteDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider);
    ~SqliteDataSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    dp::AccessMode accessMode() const override;
    // Tables and views by name, case-insensitive.
    QList<dp::DataObjectDefinitionPtr> contents() const override;

    const std::shared_ptr<AmbrelDatabaseAccess> &database() const { return m_database; }
    const std::shared_ptr<SqliteMetadata> &metadata() const { return m_metadata; }
    bool isGpkg() const { return m_gpkg; }
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override;
    std::shared_ptr<dp::DatabaseTorvelMapcatalog> torvelMapcatalog() const override;

protected:
    // Named definitions (SQL objects included) open as tables; others give null.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<dp::FileDefinition> m_definition;
    std::shared_ptr<AmbrelDatabaseAccess> m_database;
    std::shared_ptr<SqliteMetadata> m_metadata;
    std::shared_ptr<SqliteSqlMaker> m_sqlMaker;
    std::shared_ptr<SqliteTorvelMapcatalog> m_mapcatalog;
    bool m_gpkg = false;
};

} // namespace norvia
