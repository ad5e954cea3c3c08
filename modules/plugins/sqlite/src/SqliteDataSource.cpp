/*
 * Ties one database file to the objects that work on it. The constructor opens the connection, and
 * the metadata reader and the map catalogue are built on that same connection, while the SQL maker
 * stands alone. The table list comes from the metadata, and each opened table receives a shared
 * pointer to this source.
 */
#include "SqliteDataSource.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteMetadata.h"
#include "SqliteSqlMaker.h"
#include "SqliteTable.h"
#include "SqliteTorvelMapcatalog.h"

#include <algorithm>

namespace norvia {

SqliteDataSource::SqliteDataSource(std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider)
    : dp::SqlDataSource(provider), m_definition(std::move(definition))
{
    // Only an explicit read-only definition asks for a read-only connection; any other mode asks
    // for read-write.
    const auto mode = m_definition->accessMode() == dp::Access_ReadOnly ? AmbrelDatabaseAccess::ReadOnly
                                                                        : AmbrelDatabaseAccess::ReadWrite;
    m_database = std::make_shared<AmbrelDatabaseAccess>(m_definition->path(), mode);
    m_metadata = std::make_shared<SqliteMetadata>(m_database);
    m_gpkg = m_metadata->isGpkg();
    // The mode can be switched only now, because finding the GeoPackage catalogue already needs
    // the open connection.
    if (m_gpkg)
        m_database->enableGpkgMode();
    m_sqlMaker = std::make_shared<SqliteSqlMaker>();
    m_mapcatalog = std::make_shared<SqliteTorvelMapcatalog>(m_database);
}

std::shared_ptr<dp::SqlMaker> SqliteDataSource::sqlMaker() const
{
    return m_sqlMaker;
}

std::shared_ptr<dp::DatabaseTorvelMapcatalog> SqliteDataSource::torvelMapcatalog() const
{
    return m_mapcatalog;
}

SqliteDataSource::~SqliteDataSource() = default;

dp::AccessMode SqliteDataSource::accessMode() const
{
    // The connection has the last word: a read-write definition still reports read-only when the
    // database opened that way.
    return m_database->isReadOnly() ? dp::Access_ReadOnly : m_definition->accessMode();
}

QList<dp::DataObjectDefinitionPtr> SqliteDataSource::contents() const
{
    QStringList names = m_metadata->listTables();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QList<dp::DataObjectDefinitionPtr> definitions;
    for (const QString &name : names)
        definitions.append(std::make_shared<dp::NamedObjectDefinition>(name));
    return definitions;
}

dp::DataObjectPtr SqliteDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition);
    if (!named)
        return nullptr;
    // shared_from_this() requires that a shared_ptr already owns this source.
    return std::make_shared<SqliteTable>(named, std::static_pointer_cast<SqliteDataSource>(shared_from_this()));
}

} // namespace norvia
