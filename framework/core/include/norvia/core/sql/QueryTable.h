#pragma once
// The result of an SQL query as a table of its own: the rows the query gave,
// held in memory, and the query with its dialect, so that a workspace can
// run it again. It never reaches back to the engine that made it: views and
// renderers read it on any thread.

#include <norvia/dp/Table.h>

#include <QString>
#include <QStringList>
#include <QVector>

namespace norvia::sql {

// The dialects a query may be written in, by id.
enum Dialect { NorviaDialect = 0, SqliteDialect = 1 };
// "norvia", "sqlite"; empty for an unknown id.
QString dialectName(int id);
// The id of a dialect's name or number ("sqlite", "1"); -1 when none.
int dialectId(const QString &nameOrId);

struct DialectQuery
{
    QString text;
    int dialectId = NorviaDialect;

    bool operator==(const DialectQuery &other) const { return text == other.text && dialectId == other.dialectId; }
};

class QueryTable : public dp::Table, public dp::TableImpl<QueryTable, dp::QuerySelectAll, dp::QuerySelectById>
{
    Q_OBJECT
public:
    // Ids are the rows' numbers from 1; sources: the catalogue names of the tables the query read.
    QueryTable(const QString &name, dp::TableSchema schema, QVector<QVector<QVariant>> rows, DialectQuery query,
               QStringList sources);
    ~QueryTable() override;

    const DialectQuery &query() const { return m_query; }
    const QStringList &sourceNames() const { return m_sources; }

    dp::TableSchema tableSchema() const override { return m_schema; }

    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const;
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }
    quint64 count_impl(const dp::QuerySelectById &query) const;

protected:
    QString defaultName_impl() const override;

private:
    // The row of an id; -1 when the table has none.
    int rowOf(const dp::FeatureId &id) const;

    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
    DialectQuery m_query;
    QStringList m_sources;
};

} // namespace norvia::sql
