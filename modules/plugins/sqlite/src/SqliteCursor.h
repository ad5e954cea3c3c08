#pragma once
// The rows of one prepared statement of a SQLite table, read one per step:
// each step reads the next row into a feature of the table's schema while it
// holds the database mutex (so the step, its error text and SpatiaLite's
// per-connection state are never shared between threads). The statement is
// released once the rows end; the cursor keeps the connection alive, not the
// table. A stored value that is no geometry reads as none, with one warning
// per cursor, so the rows after it still come. A row's feature is reused
// for the next row when nobody else holds it.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/serialization/Serializable.h>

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
    ~SqliteCursor() override;

    dp::FeaturePtr item() const override { return m_current; }
    bool moveNext() override;
    bool atEnd() const override { return !m_statement; }

private:
    enum ColumnKind { Plain, Geometry, Style };

    void readRow();
    serialization::SerializablePtr readGeometry(int column);
    QString keyOfRow(int columns) const;
    void releaseStatement();

    std::shared_ptr<AmbrelDatabaseAccess> m_database;
    std::unique_ptr<dp::SqliteStatementAccess> m_statement;
    dp::TableSchema m_schema;
    int m_idIndex;
    QString m_table;
    QString m_keptAs;
    bool m_warned = false;
    // Per column of the schema, settled once: rows are read without looking at the attributes.
    QVector<ColumnKind> m_kinds;
    QVector<const SqliteGeometryAttributeDefinition *> m_geometries;
    dp::FeaturePtr m_current;
};

} // namespace norvia
