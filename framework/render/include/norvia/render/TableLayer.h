#pragma once
// The layer of a table: it queries the table for the viewed rectangle and
// draws every feature's geometry with the style its provider gives.

#include <norvia/dp/Table.h>
#include <norvia/render/FeatureStyleProvider.h>
#include <norvia/render/HasStyles.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerProperties.h>

#include <QPointer>

namespace norvia::render {

class LayerGroup;
class ThematicLayer;

class TableLayer : public Layer, public HasStyles
{
    Q_OBJECT
public:
    explicit TableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent = nullptr);
    ~TableLayer() override;

    TableLayer *clone() const override;
    QString defaultName() const override;
    cs::CoordSystemPtr coordSystem() const override;
    QRectF boundingRect() const override;
    // Objects of a table opened for writing can be changed (operation 2).
    bool canBeEditable(int operation) const override;

    const std::shared_ptr<dp::Table> &table() const { return m_table; }
    // The hot link: the field whose value the hot-link tool opens; empty for none.
    QString hotLink() const { return m_hotLink; }
    void setHotLink(const QString &hotLink) { m_hotLink = hotLink; }
    dp::TableSchema tableSchema() const;
    // The attribute whose geometries are drawn: the schema's first geometry attribute.
    virtual QString geometryAttributeName() const;
    // The uniform style's provider while the layer shows one, else the
    // layer's own: every kind of table layer draws through here.
    const FeatureStyleProvider *featureStyleProvider(const MapContext &ctx) const;

    // A copy of the layer's feature settings, to change and give back with setProperties().
    std::shared_ptr<FeatureLayerProperties> featureLayerProperties() const;

    // The uniform style while it is shown; null otherwise.
    StylePtr overridenStyle() const;
    // Shows the style uniformly; null ends that and keeps the provider's style.
    void setOverridenStyle(const StylePtr &style);
    // The provider of the uniform style; null while none is shown.
    const FeatureStyleProvider *overridenStyleProvider() const;

    // The layer's own thematic maps, drawn over its features, the first
    // last (on top); the layer owns the group. Made at the first call.
    LayerGroup *thematicLayerGroup() const;
    // Puts the thematic map first, as this layer's.
    void prependLayer(ThematicLayer *layer);

protected:
    TableLayer(const TableLayer &other);
    // A layer made without a table takes one once.
    void adoptTable(const std::shared_ptr<dp::Table> &table);

    // The layer's own simple provider unless a kind of layer knows better.
    virtual const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const;
    // The styles of the table's original object, when it knows them.
    StyleWithDataList usedStyles_impl() const override;
    void render_impl(const MapContext &ctx) const override;

private:
    void followTable();

    std::shared_ptr<dp::Table> m_table;
    std::shared_ptr<const SimpleFeatureStyleProvider> m_styleProvider;
    QString m_hotLink;
    mutable QPointer<LayerGroup> m_thematics;
};

} // namespace norvia::render
