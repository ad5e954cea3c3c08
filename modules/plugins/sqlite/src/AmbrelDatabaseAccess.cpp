#include "AmbrelDatabaseAccess.h"

#include "SqliteGeometryCodec.h"

#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <sqlite3.h>

#include <spatialite.h>

namespace norvia {

AmbrelDatabaseAccess::AmbrelDatabaseAccess(const QString &path, OpenMode mode) : dp::SqliteDatabaseAccess(path, mode)
{
    m_spatialite = spatialite_alloc_connection();
    spatialite_init_ex(handle(), m_spatialite, 0);
}

AmbrelDatabaseAccess::~AmbrelDatabaseAccess() { spatialite_cleanup_ex(m_spatialite); }

serialization::SerializablePtr AmbrelDatabaseAccess::readGeometry(const QVariant &stored,
                                                                  SqliteGeometryAttributeDefinition::FormatGeometry format,
                                                                  const cs::CoordSystemPtr &system) const
{
    return SqliteGeometryCodec::decode(stored, format, system);
}

void AmbrelDatabaseAccess::bindGeometry(dp::SqliteStatementAccess &statement, int index,
                                        const SqliteGeometryAttributeDefinition &definition, const QVariant &value,
                                        const QVariant &stored)
{
    statement.bind(index, SqliteGeometryCodec::encode(value, definition.formatGeometry(), definition.srid(),
                                                      definition.dimension(), stored));
}

void AmbrelDatabaseAccess::bindStyle(dp::SqliteStatementAccess &statement, int index, const QVariant &value)
{
    const QString text = render::MapBasicRenditionAttributeDefinition::variantToMbString(value);
    statement.bind(index, text.isEmpty() ? QVariant() : QVariant(text));
}

} // namespace norvia
