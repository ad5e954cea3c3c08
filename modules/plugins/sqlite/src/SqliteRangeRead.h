#pragma once
// A whole table read in parts over read-only connections of the data
// source's file (SqliteReadConnection), each stepped on a thread of its own:
// the row ids between the first and the last are cut into slices dealt
// round the connections, and the rows come back slice after slice, in row id
// order, as one scan of the table gives them. Each part copies a few batches
// ahead of the caller.
//
// One state of the file for all: the first connection takes its shared lock
// before the others begin, and in a rollback-journal file nobody commits
// while a shared lock is held, so every part sees what the first saw. A
// file in WAL mode (where readers do not hold writers back), a file locked
// for writing, or one the connections cannot open or read as the caller's
// connection does gives no reader: the caller then reads on its own
// connection.
//
// The parts' shared locks would keep a writer of the same file waiting:
// finishAhead() reads what is left into memory and lets the connections go.

#include "SqliteCopiedRows.h"

#include <QString>

#include <memory>

namespace norvia {

class AmbrelDatabaseAccess;

class SqliteRangeRead : public SqliteRowSource
{
public:
    struct Plan
    {
        // The caller's connection, which hands out the others; its writes make the reader finish ahead (see there).
        AmbrelDatabaseAccess *database = nullptr;
        // The table's rows with the row id between ?1 and ?2, in row id order.
        QString sliceSql;
        // One row: the least and the greatest row id.
        QString boundsSql;
        QVector<SqliteColumnKind> kinds;
        int connections = 4;
    };
    // Null when the file cannot be read so (see above).
    static std::unique_ptr<SqliteRangeRead> start(const Plan &plan);
    ~SqliteRangeRead() override;
    SqliteRangeRead(const SqliteRangeRead &) = delete;
    SqliteRangeRead &operator=(const SqliteRangeRead &) = delete;

    int columns() const override;
    const char *next() override;
    // Copies every row not yet copied and closes the connections; the rows
    // still come from next() as before. False when they were closed already.
    bool finishAhead();

private:
    class Parts;
    SqliteRangeRead(AmbrelDatabaseAccess &database, std::unique_ptr<Parts> parts);
    AmbrelDatabaseAccess &m_database;
    std::unique_ptr<Parts> m_parts;
};

} // namespace norvia
