/*
 * Packs a statement's current row into a flat byte buffer and turns single packed columns back
 * into QVariants. The writer walks the columns twice, first to settle types, data pointers and the
 * total size, then to write, so both passes must agree on the size of each type. The reader finds
 * a column through the offset table at the row's head. The bytes stand apart from the statement,
 * so they stay readable after it steps on.
 */
#include "SqliteCopiedRows.h"

#include <sqlite3.h>

namespace norvia {

namespace {

// 6 lies outside SQLite's own type codes, 1 to 5, so the mark shares one byte with them.
constexpr char Text16 = SqliteCopiedRow::Text16;
static_assert(SqliteCopiedRow::TextType == SQLITE_TEXT, "");

// Goes through memcpy because a value after a type byte may lie at an unaligned address.
template <class T>
char *put(char *at, const T &value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

} // namespace

void copySqliteRow(sqlite3_stmt *statement, const QVector<SqliteColumnKind> &kinds, int columns,
                   std::vector<char> &bytes)
{
    // Each column's type and bytes first, so the row grows once.
    constexpr int Few = 32;
    char typesHere[Few];
    const void *dataHere[Few];
    quint32 sizesHere[Few];
    std::vector<char> typesMore;
    std::vector<const void *> dataMore;
    std::vector<quint32> sizesMore;
    if (columns > Few) {
        typesMore.resize(size_t(columns));
        dataMore.resize(size_t(columns));
        sizesMore.resize(size_t(columns));
    }
    char *types = columns > Few ? typesMore.data() : typesHere;
    const void **data = columns > Few ? dataMore.data() : dataHere;
    quint32 *sizes = columns > Few ? sizesMore.data() : sizesHere;
    // An integer, the text "ab" as UTF-8 and a NULL take 12 bytes of offsets, then 9, 7 and 1: the
    // columns start at 12, 21 and 28, and the total is 29.
    size_t total = sizeof(quint32) * size_t(columns);
    for (int column = 0; column < columns; ++column) {
        // Asked before the value is fetched, since SQLite leaves the type undefined after a
        // conversion such as the one to UTF-16.
        char type = char(sqlite3_column_type(statement, column));
        if (type == SQLITE_TEXT && kinds[column] != SqliteColumnKind::Plain)
            type = Text16;
        types[column] = type;
        switch (type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            total += 1 + 8;
            break;
        case SQLITE_TEXT:
            data[column] = sqlite3_column_text(statement, column);
            sizes[column] = quint32(sqlite3_column_bytes(statement, column));
            total += 1 + sizeof(quint32) + sizes[column];
            break;
        case SQLITE_BLOB:
            data[column] = sqlite3_column_blob(statement, column);
            sizes[column] = quint32(sqlite3_column_bytes(statement, column));
            total += 1 + sizeof(quint32) + sizes[column];
            break;
        case Text16:
            data[column] = sqlite3_column_text16(statement, column);
            sizes[column] = quint32(sqlite3_column_bytes16(statement, column));
            total += 1 + sizeof(quint32) + sizes[column];
            break;
        default:
            total += 1;
        }
    }
    const size_t start = bytes.size();
    bytes.resize(start + total);
    char *row = bytes.data() + start;
    char *at = row + sizeof(quint32) * size_t(columns);
    for (int column = 0; column < columns; ++column) {
        // Offsets count from the row's own start, so they hold when the buffer grows and moves.
        put(row + sizeof(quint32) * size_t(column), quint32(at - row));
        *at++ = types[column];
        switch (types[column]) {
        case SQLITE_INTEGER:
            at = put(at, qint64(sqlite3_column_int64(statement, column)));
            break;
        case SQLITE_FLOAT:
            at = put(at, sqlite3_column_double(statement, column));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
        case Text16:
            at = put(at, sizes[column]);
            // SQLite gives a null pointer for an empty blob, which memcpy must not get.
            if (sizes[column])
                std::memcpy(at, data[column], sizes[column]);
            at += sizes[column];
            break;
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
        // The stored size is in bytes, two to a UTF-16 unit: 6 bytes make a string of 3.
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
