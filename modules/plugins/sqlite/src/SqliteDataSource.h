#pragma once
// One SQLite, SpatiaLite or GeoPackage file with one connection. Opening
// never creates a file; a read-only definition or file opens read-only. A
// file with a GeoPackage catalogue switches SpatiaLite into GeoPackage mode.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>

namespace norvia {

class AmbrelDatabaseAccess;
class SqliteMetadata;

class SqliteDataSource : public dp::DataSource
{
    Q_OBJECT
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

protected:
    // Named definitions (SQL objects included) open as tables; others give null.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<dp::FileDefinition> m_definition;
    std::shared_ptr<AmbrelDatabaseAccess> m_database;
    std::shared_ptr<SqliteMetadata> m_metadata;
    bool m_gpkg = false;
};

} // namespace norvia
