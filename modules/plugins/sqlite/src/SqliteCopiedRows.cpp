#include "SqliteCopiedRows.h"

#include <sqlite3.h>

namespace norvia {

namespace {

constexpr char Text16 = SqliteCopiedRow::Text16;
static_assert(SqliteCopiedRow::TextType == SQLITE_TEXT, "");

void put(std::vector<char> &bytes, const void *data, size_t size)
{
    const char *from = static_cast<const char *>(data);
    bytes.insert(bytes.end(), from, from + size);
}

} // namespace

void copySqliteRow(sqlite3_stmt *statement, const QVector<SqliteColumnKind> &kinds, int columns,
                   std::vector<char> &bytes)
{
    const size_t start = bytes.size();
    bytes.resize(start + sizeof(quint32) * size_t(columns));
    for (int column = 0; column < columns; ++column) {
        const quint32 offset = quint32(bytes.size() - start);
        std::memcpy(bytes.data() + start + sizeof(quint32) * size_t(column), &offset, sizeof offset);
        char type = char(sqlite3_column_type(statement, column));
        if (type == SQLITE_TEXT && kinds[column] != SqliteColumnKind::Plain)
            type = Text16;
        bytes.push_back(type);
        switch (type) {
        case SQLITE_INTEGER: {
            const qint64 value = sqlite3_column_int64(statement, column);
            put(bytes, &value, sizeof value);
            break;
        }
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(statement, column);
            put(bytes, &value, sizeof value);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB:
        case Text16: {
            const void *data = type == SQLITE_TEXT   ? static_cast<const void *>(sqlite3_column_text(statement, column))
                               : type == SQLITE_BLOB ? sqlite3_column_blob(statement, column)
                                                     : sqlite3_column_text16(statement, column);
            const quint32 size = quint32(type == Text16 ? sqlite3_column_bytes16(statement, column)
                                                        : sqlite3_column_bytes(statement, column));
            put(bytes, &size, sizeof size);
            put(bytes, data, size);
            break;
        }
        default:
            break;
        }
    }
}

QVariant SqliteCopiedRow::read(int column) const
{
    switch (*at(column)) {
    case SQLITE_INTEGER:
        return qlonglong(integer(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return QString::fromUtf8(text(column), bytes(column));
    case Text16: {
        QString text16(bytes(column) / 2, Qt::Uninitialized);
        std::memcpy(text16.data(), text(column), size_t(text16.size()) * 2);
        return text16;
    }
    case SQLITE_BLOB:
        return QByteArray(blob(column), bytes(column));
    default:
        return QVariant();
    }
}

} // namespace norvia
