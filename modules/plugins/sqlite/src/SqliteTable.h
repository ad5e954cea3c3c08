#pragma once
// A table, view or free query of a SQLite data source. Its schema comes from
// the columns of its statement: the first catalogued geometry column, a style
// column, the catalogue's columns, text for expressions. The feature id is
// the one unique column; without one it is SQLite's row id, or for views,
// free queries and WITHOUT ROWID tables the row's number, and such an
// object is read-only.
//
// A table of a database with a map catalogue takes its row there: its
// coordinate system and extent win over the database's own, and a style
// column it names holds per-row styles.
//
// Every query is the table's statement as a sub-select with a condition;
// counts are "select count(*)" over the same text, so a count always equals
// its selection's length. Windows on a table with a spatial index narrow the
// rows through the index before the exact envelope test.
//
// A save writes one statement per edit inside one savepoint: it lands whole
// or leaves the file as it was, and the edits stay with the caller for
// another try. Each update and delete must hit exactly one row. New rows
// are reported under the key the database gave or the user typed.

#include <norvia/dp/SqlTable.h>
#include <norvia/dp/Table.h>
#include <norvia/render/HasStyles.h>

#include <mutex>
#include <optional>

namespace norvia::dp {
class SqliteStatementAccess;
class TorvelMapcatalogPointer;
}

namespace norvia {

class SqliteDataSource;
class SqliteGeometryAttributeDefinition;
class SqliteRangeRead;

class SqliteTable : public dp::EditableTable,
                    public dp::TableImpl<SqliteTable, dp::QuerySelectAll, dp::QuerySelectInMbr, dp::QuerySelectInObject,
                                         dp::QuerySelectWithFilter, dp::QuerySelectById>,
                    public dp::SqlTable,
                    public render::HasStyles
{
    Q_OBJECT
public:
    SqliteTable(std::shared_ptr<const dp::NamedObjectDefinition> definition, std::shared_ptr<SqliteDataSource> source);
    ~SqliteTable() override;

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    dp::AccessMode accessMode() const override;
    const QString &sqlText() const { return m_sql; }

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

protected:
    QString defaultName_impl() const override { return m_definition->name(); }
    QRectF getMBR_impl() const override;
    QString makeSqlConditionBox_impl(const dp::GeometryAttributeDefinition *attribute, const QRectF &rect) const override;
    QString makeSqlConditionObject_impl(const dp::GeometryAttributeDefinition *attribute, const QString &wkt) const override;
    QString makeSqlConditionId_impl(const QString &ids) const override;
    dp::FeatureIdMap save_impl(const dp::SaveInfo &info) override;
    render::StyleWithDataList usedStyles_impl() const override;

private:
    void initTableSchema();
    void addRowIdColumn();
    // The geometry column settled with the object definition's and the catalogue's word.
    // A non-earth column with the default bounds takes twice its data's extent.
    void settleGeometry(dp::AttributeDefinitionPtr &attribute, const QString &table) const;
    // A box as SQL terms: numbers, or parameters bound later.
    struct BoxTerms
    {
        QString left, top, right, bottom;
    };
    static BoxTerms termsOf(const QRectF &rect);
    // The window condition of the geometry column; empty for a column of no SQLite geometry.
    QString boxCondition(const dp::GeometryAttributeDefinition *attribute, const BoxTerms &box) const;
    // "<key> in (<index rows meeting the rectangle>) and ", or empty without an index.
    QString indexNarrowing(const BoxTerms &box) const;
    const dp::GeometryAttributeDefinition *geometryAttribute() const;
    QString quoteId(const QString &name) const;
    quint64 countWhere(const QString &condition) const;
    // The save's statements; each throws on failure, inside the open savepoint.
    void updateFeature(const dp::Feature &feature, std::optional<QRectF> &written);
    void deleteFeature(const dp::FeatureId &id);
    dp::FeatureId insertFeature(const dp::Feature &feature, std::optional<QRectF> &written);
    // The attributes a statement writes: the modified ones, else all.
    QVector<int> writtenAttributes(const dp::Feature &feature, bool inserting) const;
    // `storedGeometry`: the row's geometry before the edit, whose heights and measures stay.
    void bindAttributes(dp::SqliteStatementAccess &statement, const dp::Feature &feature, const QVector<int> &indexes,
                        std::optional<QRectF> &written, const QVariant &storedGeometry = QVariant()) const;
    // The stored geometry value of a row when its column has heights or measures; invalid otherwise.
    QVariant storedGeometry(const dp::FeatureId &id, const QVector<int> &indexes) const;
    // The key is the row id or an INTEGER PRIMARY KEY, which SQLite fills itself.
    bool keyIsRowId() const;
    // A GeoPackage's stored extent grows to take in what the save wrote.
    void widenGpkgExtent(const std::optional<QRectF> &written);
    // The whole table read over connections of their own; null where one
    // statement on the source's connection must read it.
    std::unique_ptr<SqliteRangeRead> rangeRead() const;
    // `numbers` are bound to the condition's parameters ?1, ?2...; such a
    // statement is kept for the next selection of the same text.
    dp::CursorPtr selectWhere(const QString &condition, const utils::PageRange &range,
                              const QVector<double> &numbers = {}) const;

    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<SqliteDataSource> m_source;
    QString m_sql;
    std::unique_ptr<dp::TorvelMapcatalogPointer> m_mapcatalogEntry;
    dp::TableSchema m_schema;
    int m_idIndex = -1;
    int m_geometryIndex = -1;
    bool m_numberedRows = false;
    // The spatial index of the geometry column (GeoPackage rtree or SpatiaLite's); empty table without one.
    struct SpatialIndex
    {
        QString key, table, id, minX, maxX, minY, maxY;
    };
    SpatialIndex m_spatialIndex;
    // What saves wrote beyond the extent the table opened with.
    mutable std::mutex m_savedExtentMutex;
    std::optional<QRectF> m_savedExtent;
};

} // namespace norvia
