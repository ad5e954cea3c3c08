/*
 * Presents a cosmetic layer's features as a read-only style of table with a geometry and a style
 * column. The rows are built once in the constructor, so features added to the layer later do not
 * appear. They hold the layer's own geometry and style objects, not clones. Row ids run from 1 in
 * layer order, and lookup by id computes the position from that.
 */
#include <norvia/render/CosmeticTable.h>

#include <norvia/render/CosmeticLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/Geometry.h>

namespace norvia::dp {

const QString CosmeticTable::GeometryName = QStringLiteral("geometry");
const QString CosmeticTable::StyleName = QStringLiteral("style");

CosmeticTable::CosmeticTable(const render::CosmeticLayer &layer, cs::CoordSystemPtr system)
    : m_layerName(layer.name().isEmpty() ? layer.defaultName() : layer.name()),
      m_schema({AttributeDefinitionPtr(new GeometryAttributeDefinitionImpl(
                    GeometryName, system ? std::move(system) : layer.coordSystem())),
                AttributeDefinitionPtr(new RenditionAttributeDefinitionImpl(StyleName))}),
      m_bounds(layer.boundingRect())
{
    setTemporary(true);
    setName(m_layerName);
    qint64 id = 0;
    for (const render::CosmeticFeature &feature : layer.features()) {
        const QVector<QVariant> values{QVariant::fromValue(serialization::SerializablePtr(feature.geometry)),
                                       QVariant::fromValue(serialization::SerializablePtr(feature.style))};
        m_rows.append(std::make_shared<Feature>(m_schema, ++id, values));
    }
}

CosmeticTable::~CosmeticTable() = default;

CursorPtr CosmeticTable::select_impl(const QuerySelectAll &, const utils::PageRange &range) const
{
    const utils::PageRange page = range.croppedToSize(quint64(m_rows.size()));
    return std::make_unique<InMemorySequence>(m_rows.mid(int(page.first), int(page.count)));
}

CursorPtr CosmeticTable::select_impl(const QuerySelectById &query, const utils::PageRange &) const
{
    QVector<FeaturePtr> found;
    for (const FeatureId &id : query.ids()) {
        // Id 3 is the row at index 2. Ids outside the table are skipped, and rows come back in the
        // order of the query, repeated when an id is.
        const qint64 row = id.toLongLong() - 1;
        if (row >= 0 && row < m_rows.size())
            found.append(m_rows.at(int(row)));
    }
    return std::make_unique<InMemorySequence>(found);
}

quint64 CosmeticTable::count_impl(const QuerySelectById &query) const
{
    quint64 known = 0;
    // Uses the same range as select_impl(), so a repeated id counts each time here too.
    for (const FeatureId &id : query.ids())
        known += id.toLongLong() >= 1 && id.toLongLong() <= m_rows.size() ? 1 : 0;
    return known;
}

} // namespace norvia::dp
