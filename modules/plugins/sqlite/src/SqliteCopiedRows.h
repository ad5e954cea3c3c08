#pragma once
// Rows of a statement copied out of SQLite, so another thread can make
// features of them while the statement steps on: the offsets of the row's
// columns, then each column as its SQLite type and value. Texts of styles
// and geometries are copied as UTF-16, as the statement's read() gives
// them; other texts as UTF-8.

#include <QVariant>
#include <QVector>

#include <cstring>
#include <vector>

struct sqlite3_stmt;

namespace norvia {

// How a cursor reads a column of its schema, settled once per cursor.
enum class SqliteColumnKind { Plain, Geometry, Style };

// Appends the statement's current row to `bytes`: its first `columns` columns.
void copySqliteRow(sqlite3_stmt *statement, const QVector<SqliteColumnKind> &kinds, int columns,
                   std::vector<char> &bytes);

// One copied row, read as the statement's row would be.
class SqliteCopiedRow
{
public:
    SqliteCopiedRow(const char *row, int columns) : m_row(row), m_columns(columns) {}
    int count() const { return m_columns; }
    int type(int column) const { return *at(column) == Text16 ? TextType : *at(column); }
    qint64 integer(int column) const { return value<qint64>(column); }
    double real(int column) const { return value<double>(column); }
    const char *text(int column) const { return at(column) + 1 + sizeof(quint32); }
    const char *blob(int column) const { return text(column); }
    int bytes(int column) const { return int(value<quint32>(column)); }
    // What the statement's read() gives.
    QVariant read(int column) const;

    // The mark of a text copied as UTF-16, and SQLite's SQLITE_TEXT.
    static constexpr char Text16 = 6;
    static constexpr int TextType = 3;

private:
    const char *at(int column) const
    {
        quint32 offset;
        std::memcpy(&offset, m_row + sizeof(quint32) * size_t(column), sizeof offset);
        return m_row + offset;
    }
    template <class T>
    T value(int column) const
    {
        T read;
        std::memcpy(&read, at(column) + 1, sizeof read);
        return read;
    }

    const char *m_row;
    int m_columns;
};

// Copied rows handed over one at a time, in the statement's order.
class SqliteRowSource
{
public:
    virtual ~SqliteRowSource() = default;
    // Columns of each row.
    virtual int columns() const = 0;
    // The next row, valid until the next call; null after the last. Throws
    // what ended the rows early, after the rows before it.
    virtual const char *next() = 0;
};

} // namespace norvia
