#pragma once
// The layer of a kit map: the kit paints the view under the interface's
// drawing lock; views in another system are mapped by the base.

#include "PanoramaData.h"

#include <norvia/render/RasterLayer.h>

namespace norvia::render {

class PanoramaLayer : public ReprojectableLayer, public RasterLayerWithProperties
{
    Q_OBJECT
public:
    PanoramaLayer(const std::shared_ptr<PanoramaDataObject> &object, QObject *parent);

    std::shared_ptr<PanoramaDataObject> panoramaObject() const { return m_object; }
    Layer *clone() const override;
    bool renderInNativeProjection(const MapContext &context) const override;

private:
    PanoramaLayer(const PanoramaLayer &other);
    std::shared_ptr<PanoramaDataObject> m_object;
};

} // namespace norvia::render
