#include "SqliteCursor.h"

#include "AmbrelDatabaseAccess.h"

#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <mutex>

namespace norvia {

SqliteCursor::SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database,
                           std::unique_ptr<dp::SqliteStatementAccess> statement, dp::TableSchema schema, int idIndex)
    : m_database(std::move(database)), m_statement(std::move(statement)), m_schema(std::move(schema)), m_idIndex(idIndex)
{
}

SqliteCursor::~SqliteCursor()
{
    // The statement goes under the mutex too: finalising touches the connection.
    std::lock_guard<std::recursive_mutex> lock(m_database->databaseMutex());
    m_statement.reset();
}

bool SqliteCursor::moveNext()
{
    std::lock_guard<std::recursive_mutex> lock(m_database->databaseMutex());
    m_current.reset();
    if (!m_statement)
        return false;
    if (!m_statement->moveNext()) {
        m_statement.reset();
        return false;
    }
    m_current = readRow();
    return true;
}

dp::FeaturePtr SqliteCursor::readRow() const
{
    const int columns = qMin(m_statement->columnCount(), m_schema.count());
    QVector<QVariant> values(m_schema.count());
    for (int i = 0; i < columns; ++i) {
        const dp::AttributeDefinition &attribute = m_schema.attribute(i);
        const QVariant stored = m_statement->read(i);
        if (const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(&attribute))
            values[i] = QVariant::fromValue(
                m_database->readGeometry(stored, geometry->formatGeometry(), geometry->coordSystem()));
        else if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&attribute))
            values[i] = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(stored.toString());
        else
            values[i] = stored;
    }
    const dp::FeatureId id = values.value(m_idIndex);
    return std::make_shared<dp::Feature>(m_schema, id, std::move(values));
}

} // namespace norvia
