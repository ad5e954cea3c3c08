#pragma once
// A table or view of an Oracle schema as a data object. Its schema comes
// from describing its query; features are told apart by the column of a
// single-column unique index, else by ROWID added to the query, else (views
// over joins, GROUP BY or DISTINCT, which have no ROWID) by their row number,
// and such a view is read-only.
//
// Queries: all rows, an SQL filter, ids (lists of at most 1000 joined by or),
// a window or a polygon (SDO_FILTER, a primary filter, in the column's
// system), each paged with rownum. When Oracle cannot answer SDO_FILTER (no
// spatial index) the rows are filtered here, before the page is taken, and
// counts filter the same way, so a count always equals its selection's
// length. Rows are read into features by column name, so two selects with
// different attributes never share positions. Tables with a key save their
// edits (OracleDatabaseObject); those without one, and numbered views, are read-only.

#include <norvia/oracle/OracleDatabaseObject.h>

#include <norvia/dp/Table.h>

#include <functional>

namespace norvia::geometry {
class Geometry;
}

namespace norvia {

class OracleGeometryAttributeDefinition;

class OracleTable : public dp::EditableTable,
                    public dp::TableImpl<OracleTable, dp::QuerySelectAll, dp::QuerySelectInMbr, dp::QuerySelectInObject,
                                         dp::QuerySelectWithFilter, dp::QuerySelectById>,
                    public OracleDatabaseObject
{
    Q_OBJECT
public:
    // Ids of one "in" list; Oracle takes no more (ORA-01795).
    static constexpr int IdsPerList = 1000;
    // The key of a view without ROWID: its row number.
    inline static const QString RowNumberField = QStringLiteral("ROWNUM_KEY");

    OracleTable(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                const std::shared_ptr<OracleDataSource> &source);
    ~OracleTable() override;

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::AccessMode accessMode() const override;
    bool isSpatial() const override;
    dp::DataObjectDefinitionPtr definition() const override { return dbDefinition(); }
    cs::CoordSystemPtr coordSystem() const override;
    QString internalSqlText() const override { return m_internalSql; }
    dp::AttributeDefinitionPtr getDefinitionOracleField(const dp::TableSchema *schema,
                                                        const QString &name) const override;
    // 1 points, 2 lines, 3 polygons, in the order first met.
    QVector<int> contentTypes() const;
    // The column whose values are the feature ids; empty when there is none.
    QString detectUniqueField() const;

    quint64 count_impl(const dp::QuerySelectAll &query) const;
    quint64 count_impl(const dp::QuerySelectInMbr &query) const;
    quint64 count_impl(const dp::QuerySelectInObject &query) const;
    quint64 count_impl(const dp::QuerySelectWithFilter &query) const;
    quint64 count_impl(const dp::QuerySelectById &query) const;
    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &range) const;
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const;

    // Empty when no condition can be formed.
    QString makeSqlConditionId(const dp::QuerySelectById &query) const;
    QString makeSqlConditionBox(const dp::GeoRect &rect) const;
    QString makeSqlConditionObject(const dp::QuerySelectInObject &query) const;
    // Every row of the query, read whole into features of a schema made from `schema`.
    dp::CursorPtr cursorFromQueryString(const QString &sql, const dp::TableSchema &schema) const;

protected:
    QString defaultName_impl() const override;
    QRectF getMBR_impl() const override;
    // Writes the history through commitChanges; a read-only table throws err::UnsupportedOperation.
    dp::FeatureIdMap save_impl(const dp::SaveInfo &info) override;

private:
    using GeometryTest = std::function<bool(const geometry::Geometry &)>;

    void detectUniqueIndex();
    void extraCheckForUnique();
    const OracleGeometryAttributeDefinition *geometryColumn() const;
    dp::TableSchema requestedSchema(const dp::TableQuery &query) const;
    quint64 countWithCondition(const QString &condition) const;
    dp::CursorPtr selectWithCondition(const QString &condition, const dp::TableQuery &query,
                                      const utils::PageRange &range) const;
    // The rows whose geometry passes the test, then the page of them.
    std::vector<dp::FeaturePtr> filteredRows(const GeometryTest &test, const dp::TableSchema &schema) const;
    GeometryTest windowTest(const dp::GeoRect &rect) const;
    GeometryTest objectTest(const dp::QuerySelectInObject &query) const;
    std::shared_ptr<const geometry::Geometry> inColumnSystem(const dp::QuerySelectInObject &query) const;

    dp::TableSchema m_schema;
    QString m_internalSql;
    bool m_numberedRows = false;
};

} // namespace norvia
