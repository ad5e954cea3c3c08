#include "SqliteCursor.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteGeometryCodec.h"

#include <norvia/Logger.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QCoreApplication>

#include <mutex>

#include <sqlite3.h>

namespace norvia {

namespace {

// What the statement's read() gives, text straight from SQLite's UTF-8: its UTF-16 form is a conversion more.
QVariant readPlain(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QVariant();
    }
}

// ASCII text into the string the last row's value left, when nobody else
// holds it: its buffer is reused instead of a new one a row. False for other text.
bool reuseForAscii(QVariant &value, const char *text, int size)
{
    if (value.userType() != QMetaType::QString)
        return false;
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    auto *string = static_cast<QString *>(value.data());
    if (!string->isDetached())
        return false;
    string->resize(size);
    QChar *out = string->data();
    for (int i = 0; i < size; ++i)
        out[i] = QLatin1Char(text[i]);
    return true;
}

// A plain column into the value the last row's left there.
void storePlain(sqlite3_stmt *statement, int column, QVariant &value)
{
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT &&
        reuseForAscii(value, reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                      sqlite3_column_bytes(statement, column)))
        return;
    value = readPlain(statement, column);
}

// A geometry into the value the last row's left there: the pointer it holds
// is replaced in place. Making or dropping a QVariant of a user type takes
// the meta-type registry's lock, which threads reading rows then share.
void storeGeometry(QVariant &value, serialization::SerializablePtr read)
{
    static const int type = qMetaTypeId<serialization::SerializablePtr>();
    if (value.userType() == type && value.isDetached())
        *static_cast<serialization::SerializablePtr *>(value.data()) = std::move(read);
    else
        value = QVariant::fromValue(std::move(read));
}

} // namespace

SqliteCursor::SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database,
                           std::unique_ptr<dp::SqliteStatementAccess> statement, dp::TableSchema schema, int idIndex,
                           QString table, QString keptAs)
    : m_database(std::move(database)), m_statement(std::move(statement)), m_schema(std::move(schema)), m_idIndex(idIndex),
      m_table(std::move(table)), m_keptAs(std::move(keptAs))
{
    m_kinds.resize(m_schema.count());
    m_geometries.resize(m_schema.count());
    for (int i = 0; i < m_schema.count(); ++i) {
        const dp::AttributeDefinition &attribute = m_schema.attribute(i);
        if (const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(&attribute)) {
            m_kinds[i] = Geometry;
            m_geometries[i] = geometry;
        } else if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&attribute)) {
            m_kinds[i] = Style;
        } else {
            m_kinds[i] = Plain;
        }
    }
}

SqliteCursor::~SqliteCursor()
{
    // The statement goes under the mutex too: finalising touches the connection.
    std::lock_guard<std::recursive_mutex> lock(m_database->databaseMutex());
    releaseStatement();
}

void SqliteCursor::releaseStatement()
{
    if (m_statement && !m_keptAs.isEmpty())
        m_database->keepStatement(m_keptAs, std::move(m_statement));
    m_statement.reset();
}

bool SqliteCursor::moveNext()
{
    std::lock_guard<std::recursive_mutex> lock(m_database->databaseMutex());
    if (!m_statement) {
        m_current.reset();
        return false;
    }
    if (!m_statement->moveNext()) {
        releaseStatement();
        m_current.reset();
        return false;
    }
    readRow();
    return true;
}

QString SqliteCursor::keyOfRow(int columns) const
{
    return m_idIndex >= 0 && m_idIndex < columns ? m_statement->read(m_idIndex).toString() : QString();
}

serialization::SerializablePtr SqliteCursor::readGeometry(int column)
{
    sqlite3_stmt *statement = m_statement->handle();
    const SqliteGeometryAttributeDefinition &geometry = *m_geometries[column];
    serialization::SerializablePtr read;
    try {
        if (sqlite3_column_type(statement, column) == SQLITE_BLOB &&
            geometry.formatGeometry() != SqliteGeometryAttributeDefinition::FormatWkt &&
            geometry.formatGeometry() != SqliteGeometryAttributeDefinition::FormatNone)
            read = SqliteGeometryCodec::decodeBlob(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                                   sqlite3_column_bytes(statement, column), geometry.formatGeometry(),
                                                   geometry.coordSystem());
        else
            read = m_database->readGeometry(m_statement->read(column), geometry.formatGeometry(), geometry.coordSystem());
    } catch (const std::runtime_error &) {
        if (!m_warned)
            LOG_WARNING("%s", qPrintable(QCoreApplication::translate("SqliteCursor",
                                                                     "Таблица '%1': геометрия записи '%2' не читается, запись прочитана без геометрии")
                                             .arg(m_table, keyOfRow(qMin(m_statement->columnCount(), m_schema.count())))));
        m_warned = true;
    }
    return read;
}

void SqliteCursor::readRow()
{
    sqlite3_stmt *statement = m_statement->handle();
    const int columns = qMin(sqlite3_column_count(statement), m_schema.count());
    // The last row's feature takes this one unless someone still holds it: the
    // columns read overwrite their values, those the statement lacks are emptied.
    if (!m_current || m_current.use_count() > 1)
        m_current = std::make_shared<dp::Feature>(m_schema, dp::FeatureId());
    else if (m_current->isModified())
        m_current->resetModified();
    QVariant *values = m_current->valuesToDecodeInto();
    for (int i = columns; i < m_current->count(); ++i)
        values[i].clear();
    for (int i = 0; i < columns; ++i) {
        switch (m_kinds[i]) {
        case Geometry:
            storeGeometry(values[i], readGeometry(i));
            break;
        case Style:
            values[i] = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(m_statement->read(i).toString());
            break;
        default:
            storePlain(statement, i, values[i]);
        }
    }
    m_current->setId(m_idIndex >= 0 && m_idIndex < m_current->count() ? values[m_idIndex] : dp::FeatureId());
}

} // namespace norvia
