/*
 * Shows an OGR table as a map layer, taking feature styles from its style provider and refusing
 * edits when the table's OGR object reports read-only geometry, which is asked once, at
 * construction.
 */
#include <norvia/ogr/OgrTableLayer.h>

#include <norvia/ogr/OgrFeatureStyleProvider.h>
#include <norvia/ogr/OgrTable.h>

namespace norvia {

OgrTableLayer::OgrTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : render::OverridenStyleTableLayer(table, parent),
      m_styleProvider(std::make_shared<const OgrFeatureStyleProvider>(table.get()))
{
    // A null table, or one whose original object is no OgrTable, leaves the flag at its initial
    // value.
    if (const auto *ogr = table ? dynamic_cast<const OgrTable *>(table->originalObject()) : nullptr)
        m_geometryReadOnly = ogr->isGeometryReadOnly();
}

OgrTableLayer::OgrTableLayer(const OgrTableLayer &other) = default;

OgrTableLayer::~OgrTableLayer() = default;

OgrTableLayer *OgrTableLayer::clone() const
{
    return new OgrTableLayer(*this);
}

bool OgrTableLayer::canBeEditable(int operation) const
{
    return !m_geometryReadOnly && render::OverridenStyleTableLayer::canBeEditable(operation);
}

const render::FeatureStyleProvider *OgrTableLayer::featureStyleProvider_impl(const render::MapContext &) const
{
    return m_styleProvider.get();
}

} // namespace norvia
