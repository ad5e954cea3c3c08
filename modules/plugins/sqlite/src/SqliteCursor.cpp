#include "SqliteCursor.h"

#include "AmbrelDatabaseAccess.h"

#include <norvia/Logger.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QCoreApplication>

#include <mutex>

namespace norvia {

SqliteCursor::SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database,
                           std::unique_ptr<dp::SqliteStatementAccess> statement, dp::TableSchema schema, int idIndex,
                           QString table)
    : m_database(std::move(database)), m_statement(std::move(statement)), m_schema(std::move(schema)), m_idIndex(idIndex),
      m_table(std::move(table))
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

QString SqliteCursor::keyOfRow(int columns) const
{
    return m_idIndex >= 0 && m_idIndex < columns ? m_statement->read(m_idIndex).toString() : QString();
}

dp::FeaturePtr SqliteCursor::readRow()
{
    const int columns = qMin(m_statement->columnCount(), m_schema.count());
    QVector<QVariant> values(m_schema.count());
    for (int i = 0; i < columns; ++i) {
        const dp::AttributeDefinition &attribute = m_schema.attribute(i);
        const QVariant stored = m_statement->read(i);
        if (const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(&attribute)) {
            serialization::SerializablePtr read;
            try {
                read = m_database->readGeometry(stored, geometry->formatGeometry(), geometry->coordSystem());
            } catch (const std::runtime_error &) {
                if (!m_warned)
                    LOG_WARNING("%s", qPrintable(QCoreApplication::translate("SqliteCursor",
                                                                             "Таблица '%1': геометрия записи '%2' не читается, запись прочитана без геометрии")
                                                     .arg(m_table, keyOfRow(columns))));
                m_warned = true;
            }
            values[i] = QVariant::fromValue(read);
        } else if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&attribute))
            values[i] = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(stored.toString());
        else
            values[i] = stored;
    }
    const dp::FeatureId id = values.value(m_idIndex);
    return std::make_shared<dp::Feature>(m_schema, id, std::move(values));
}

} // namespace norvia
