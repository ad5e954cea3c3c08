#include "SqliteCursor.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteCopiedRows.h"
#include "SqliteGeometryCodec.h"

#include <norvia/Logger.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace norvia {

namespace {

// Rows a cursor steps itself before a thread of its own reads ahead: a map
// window's few hundred rows never start one.
constexpr quint64 ReadAheadAfter = 4096;
// Rows (and bytes: rows of big shapes fill a batch early) copied under one
// hold of the database mutex, and batches copied ahead at most.
constexpr size_t BatchRows = 512;
constexpr size_t BatchBytes = size_t(1) << 20;
constexpr size_t BatchesAhead = 4;

// The statement's current row.
class StatementRow
{
public:
    explicit StatementRow(const dp::SqliteStatementAccess &statement)
        : m_access(statement), m_statement(statement.handle())
    {
    }
    int count() const { return sqlite3_column_count(m_statement); }
    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    // UTF-8 of a text, bytes of a blob, with their size.
    const char *text(int column) const { return reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)); }
    const char *blob(int column) const { return static_cast<const char *>(sqlite3_column_blob(m_statement, column)); }
    int bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }
    // What the statement's read() gives.
    QVariant read(int column) const { return m_access.read(column); }

private:
    const dp::SqliteStatementAccess &m_access;
    sqlite3_stmt *m_statement;
};

// What the statement's read() gives, text straight from SQLite's UTF-8: its UTF-16 form is a conversion more.
template <class Row>
QVariant readPlain(const Row &row, int column)
{
    switch (row.type(column)) {
    case SQLITE_INTEGER:
        return qlonglong(row.integer(column));
    case SQLITE_FLOAT:
        return row.real(column);
    case SQLITE_TEXT: {
        const char *text = row.text(column);
        return QString::fromUtf8(text, row.bytes(column));
    }
    case SQLITE_BLOB: {
        const char *blob = row.blob(column);
        return QByteArray(blob, row.bytes(column));
    }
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
template <class Row>
void storePlain(const Row &row, int column, QVariant &value)
{
    if (row.type(column) == SQLITE_TEXT) {
        const char *text = row.text(column);
        if (reuseForAscii(value, text, row.bytes(column)))
            return;
    }
    value = readPlain(row, column);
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

// Feature::isModified() counts the bits; a row only asks whether any is set.
bool anyModified(const dp::Feature &feature)
{
    for (int i = 0; i < feature.count(); ++i)
        if (feature.isModified(i))
            return true;
    return false;
}

} // namespace

// Steps the statement on a thread of its own, a batch of rows per hold of
// the database mutex, and copies the rows for the cursor's thread.
class SqliteCursor::ReadAhead : public SqliteRowSource
{
public:
    ReadAhead(AmbrelDatabaseAccess &database, dp::SqliteStatementAccess &statement,
              const QVector<SqliteColumnKind> &kinds, int columns)
        : m_database(database), m_statement(statement), m_kinds(kinds), m_columns(columns)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ReadAhead() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_roomLeft.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    int columns() const override { return m_columns; }

    const char *next() override
    {
        if (m_next < m_taken.rows.size())
            return m_taken.bytes.data() + m_taken.rows[m_next++];
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_taken.rows.empty()) {
            m_taken.rows.clear();
            m_taken.bytes.clear();
            m_free.push_back(std::move(m_taken));
            m_taken = Batch();
            m_roomLeft.notify_one();
        }
        m_filled.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty()) {
            if (m_failure)
                std::rethrow_exception(std::exchange(m_failure, nullptr));
            return nullptr;
        }
        m_taken = std::move(m_full.front());
        m_full.pop_front();
        m_next = 1;
        return m_taken.bytes.data() + m_taken.rows[0];
    }

private:
    struct Batch
    {
        std::vector<char> bytes;
        std::vector<size_t> rows;
    };

    void run()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_roomLeft.wait(lock, [this] { return m_stopping || m_full.size() < BatchesAhead; });
                if (m_stopping)
                    return;
                if (!m_free.empty()) {
                    batch = std::move(m_free.back());
                    m_free.pop_back();
                }
            }
            bool ended = false;
            std::exception_ptr failure;
            try {
                const std::lock_guard<std::recursive_mutex> hold(m_database.databaseMutex());
                while (batch.rows.size() < BatchRows && batch.bytes.size() < BatchBytes) {
                    if (!m_statement.moveNext()) {
                        ended = true;
                        break;
                    }
                    batch.rows.push_back(batch.bytes.size());
                    copySqliteRow(m_statement.handle(), m_kinds, m_columns, batch.bytes);
                }
            } catch (...) {
                failure = std::current_exception();
                ended = true;
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (!batch.rows.empty())
                    m_full.push_back(std::move(batch));
                m_ended = ended;
                m_failure = failure;
            }
            m_filled.notify_one();
            if (ended)
                return;
        }
    }

    AmbrelDatabaseAccess &m_database;
    dp::SqliteStatementAccess &m_statement;
    const QVector<SqliteColumnKind> m_kinds;
    const int m_columns;
    // The cursor thread's batch and its next row.
    Batch m_taken;
    size_t m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_roomLeft;
    std::deque<Batch> m_full;
    std::vector<Batch> m_free;
    bool m_ended = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

SqliteCursor::SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database,
                           std::unique_ptr<dp::SqliteStatementAccess> statement, dp::TableSchema schema, int idIndex,
                           QString table, QString keptAs)
    : m_database(std::move(database)), m_statement(std::move(statement)), m_schema(std::move(schema)), m_idIndex(idIndex),
      m_table(std::move(table)), m_keptAs(std::move(keptAs)), m_kinds(columnKinds(m_schema))
{
    m_geometries.resize(m_schema.count());
    for (int i = 0; i < m_schema.count(); ++i)
        if (m_kinds[i] == SqliteColumnKind::Geometry)
            m_geometries[i] = static_cast<const SqliteGeometryAttributeDefinition *>(&m_schema.attribute(i));
}

SqliteCursor::SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database, std::unique_ptr<SqliteRowSource> rows,
                           dp::TableSchema schema, int idIndex, QString table)
    : SqliteCursor(std::move(database), std::unique_ptr<dp::SqliteStatementAccess>(), std::move(schema), idIndex,
                   std::move(table))
{
    m_ahead = std::move(rows);
}

QVector<SqliteColumnKind> SqliteCursor::columnKinds(const dp::TableSchema &schema)
{
    QVector<SqliteColumnKind> kinds(schema.count(), SqliteColumnKind::Plain);
    for (int i = 0; i < schema.count(); ++i) {
        const dp::AttributeDefinition &attribute = schema.attribute(i);
        if (dynamic_cast<const SqliteGeometryAttributeDefinition *>(&attribute))
            kinds[i] = SqliteColumnKind::Geometry;
        else if (dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&attribute))
            kinds[i] = SqliteColumnKind::Style;
    }
    return kinds;
}

SqliteCursor::~SqliteCursor()
{
    // The reading thread stops (within its batch) before the statement goes.
    m_ahead.reset();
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

void SqliteCursor::endRows()
{
    m_ahead.reset();
    std::lock_guard<std::recursive_mutex> lock(m_database->databaseMutex());
    releaseStatement();
    m_current.reset();
}

bool SqliteCursor::moveNext()
{
    if (m_ahead) {
        if (const char *row = m_ahead->next()) {
            readRow(SqliteCopiedRow(row, m_ahead->columns()));
            return true;
        }
        endRows();
        return false;
    }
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
    const StatementRow row(*m_statement);
    readRow(row);
    if (++m_stepped == ReadAheadAfter)
        m_ahead = std::make_unique<ReadAhead>(*m_database, *m_statement, m_kinds, qMin(row.count(), m_schema.count()));
    return true;
}

template <class Row>
serialization::SerializablePtr SqliteCursor::readGeometry(const Row &row, int column)
{
    const SqliteGeometryAttributeDefinition &geometry = *m_geometries[column];
    // Rows read ahead are decoded without the database mutex; SpatiaLite's reading takes it.
    std::recursive_mutex *spatialite = m_ahead ? &m_database->databaseMutex() : nullptr;
    serialization::SerializablePtr read;
    try {
        if (row.type(column) == SQLITE_BLOB && geometry.formatGeometry() != SqliteGeometryAttributeDefinition::FormatWkt &&
            geometry.formatGeometry() != SqliteGeometryAttributeDefinition::FormatNone) {
            const char *blob = row.blob(column);
            read = SqliteGeometryCodec::decodeBlob(blob, row.bytes(column), geometry.formatGeometry(),
                                                   geometry.coordSystem(), spatialite);
        } else {
            std::unique_lock<std::recursive_mutex> hold;
            if (spatialite)
                hold = std::unique_lock<std::recursive_mutex>(*spatialite);
            read = m_database->readGeometry(row.read(column), geometry.formatGeometry(), geometry.coordSystem());
        }
    } catch (const std::runtime_error &) {
        if (!m_warned) {
            const int columns = qMin(row.count(), m_schema.count());
            const QString key = m_idIndex >= 0 && m_idIndex < columns ? row.read(m_idIndex).toString() : QString();
            LOG_WARNING("%s", qPrintable(QCoreApplication::translate("SqliteCursor",
                                                                     "Таблица '%1': геометрия записи '%2' не читается, запись прочитана без геометрии")
                                             .arg(m_table, key)));
        }
        m_warned = true;
    }
    return read;
}

template <class Row>
void SqliteCursor::readRow(const Row &row)
{
    const int columns = qMin(row.count(), m_schema.count());
    // The last row's feature takes this one unless someone still holds it: the
    // columns read overwrite their values, those the statement lacks are emptied.
    if (!m_current || m_current.use_count() > 1)
        m_current = std::make_shared<dp::Feature>(m_schema, dp::FeatureId());
    else if (anyModified(*m_current))
        m_current->resetModified();
    QVariant *values = m_current->valuesToDecodeInto();
    for (int i = columns; i < m_current->count(); ++i)
        values[i].clear();
    for (int i = 0; i < columns; ++i) {
        switch (m_kinds[i]) {
        case SqliteColumnKind::Geometry:
            storeGeometry(values[i], readGeometry(row, i));
            break;
        case SqliteColumnKind::Style:
            values[i] = render::MapBasicRenditionAttributeDefinition::mbStringToVariant(row.read(i).toString());
            break;
        default:
            storePlain(row, i, values[i]);
        }
    }
    m_current->setId(m_idIndex >= 0 && m_idIndex < m_current->count() ? values[m_idIndex] : dp::FeatureId());
}

} // namespace norvia
