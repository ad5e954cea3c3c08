#pragma once
// The features of a cosmetic layer as a table, so that they can be exported
// or queried like any other: a geometry column and a style column, ids 1..n
// in the layer's order. The rows are those the layer held when the table was
// made; later drawing on the layer does not reach it.

#include <norvia/dp/Table.h>

namespace norvia::render {
class CosmeticLayer;
}

namespace norvia::dp {

class CosmeticTable : public Table, public TableImpl<CosmeticTable, QuerySelectAll, QuerySelectById>
{
    Q_OBJECT
public:
    static const QString GeometryName;
    static const QString StyleName;

    // The table carries `system` (the layer's own when null) in its geometry
    // column; the geometries keep theirs.
    explicit CosmeticTable(const render::CosmeticLayer &layer, cs::CoordSystemPtr system = {});
    ~CosmeticTable() override;

    TableSchema tableSchema() const override { return m_schema; }
    int geometryIndex() const { return 0; }
    int renditionIndex() const { return 1; }

    CursorPtr select_impl(const QuerySelectAll &query, const utils::PageRange &range) const;
    CursorPtr select_impl(const QuerySelectById &query, const utils::PageRange &range) const;
    quint64 count_impl(const QuerySelectAll &) const { return quint64(m_rows.size()); }
    quint64 count_impl(const QuerySelectById &query) const;

protected:
    QString defaultName_impl() const override { return m_layerName; }
    QRectF getMBR_impl() const override { return m_bounds; }

private:
    QString m_layerName;
    TableSchema m_schema;
    QVector<FeaturePtr> m_rows;
    QRectF m_bounds;
};

} // namespace norvia::dp
