#pragma once
// The map layer of an OGR table: features draw with their own OGR styles
// unless the layer's style overrides them, and a layer over geometries the
// driver cannot write ("IS_GEOMETRY_FGF") allows no edit. Copies share the
// style provider; the read-only flag is fixed when the layer is made.

#include <norvia/ogr/OgrExport.h>

#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia {

class OgrFeatureStyleProvider;

class NORVIA_OGR_EXPORT OgrTableLayer : public render::OverridenStyleTableLayer
{
    Q_OBJECT
public:
    explicit OgrTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent = nullptr);
    ~OgrTableLayer() override;
    OgrTableLayer *clone() const override;

    bool canBeEditable(int operation) const override;
    bool isGeometryReadOnly() const { return m_geometryReadOnly; }

protected:
    OgrTableLayer(const OgrTableLayer &other);
    const render::FeatureStyleProvider *featureStyleProvider_impl(const render::MapContext &ctx) const override;

private:
    std::shared_ptr<const OgrFeatureStyleProvider> m_styleProvider;
    bool m_geometryReadOnly = false;
};

} // namespace norvia
