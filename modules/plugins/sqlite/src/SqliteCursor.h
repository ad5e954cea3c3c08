#pragma once
// The rows of one prepared statement of a SQLite table, read one per step:
// each step reads the next row into a feature of the table's schema while it
// holds the database mutex (so the step, its error text and SpatiaLite's
// per-connection state are never shared between threads). The statement is
// released once the rows end; the cursor keeps the connection alive, not the
// table. A stored value that is no geometry reads as none, with one warning
// per cursor, so the rows after it still come. A row's feature is reused
// for the next row when nobody else holds it.
//
// A long selection reads ahead: past its first rows a thread of the cursor
// steps the statement (holding the database mutex a batch of rows at a
// time) and copies the rows' columns, while moveNext makes the features of
// the rows copied before. A failed step reaches the caller after the rows
// before it, as it would have without reading ahead. A whole table may come
// the same way from a reader over connections of its own (SqliteRangeRead).

#include "SqliteCopiedRows.h"

#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/serialization/Serializable.h>

#include <memory>

namespace norvia::dp {
class SqliteStatementAccess;
}

namespace norvia {

class AmbrelDatabaseAccess;
class SqliteGeometryAttributeDefinition;

class SqliteCursor : public dp::Cursor
{
public:
    // `keptAs`: the text under which the statement goes back to the database
    // when its rows are done; empty to let it go.
    SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database, std::unique_ptr<dp::SqliteStatementAccess> statement,
                 dp::TableSchema schema, int idIndex, QString table, QString keptAs = QString());
    // Rows another reader copies, in their order (the statement's own reading ahead in another form).
    SqliteCursor(std::shared_ptr<AmbrelDatabaseAccess> database, std::unique_ptr<SqliteRowSource> rows,
                 dp::TableSchema schema, int idIndex, QString table);
    ~SqliteCursor() override;

    // How each column of the schema is read.
    static QVector<SqliteColumnKind> columnKinds(const dp::TableSchema &schema);

    dp::FeaturePtr item() const override { return m_current; }
    bool moveNext() override;
    bool atEnd() const override { return !m_statement && !m_ahead; }

private:
    class ReadAhead;

    template <class Row>
    void readRow(const Row &row);
    template <class Row>
    serialization::SerializablePtr readGeometry(const Row &row, int column);
    void endRows();
    void releaseStatement();

    std::shared_ptr<AmbrelDatabaseAccess> m_database;
    std::unique_ptr<dp::SqliteStatementAccess> m_statement;
    dp::TableSchema m_schema;
    int m_idIndex;
    QString m_table;
    QString m_keptAs;
    bool m_warned = false;
    // Per column of the schema, settled once: rows are read without looking at the attributes.
    QVector<SqliteColumnKind> m_kinds;
    QVector<const SqliteGeometryAttributeDefinition *> m_geometries;
    dp::FeaturePtr m_current;
    quint64 m_stepped = 0;
    std::unique_ptr<SqliteRowSource> m_ahead;
};

} // namespace norvia
