#pragma once
// The layer of a kit map: the kit paints the view (with the selection over
// it) under the interface's lock; views in another system are mapped by
// the base. Clicks of the map's selection tools select the kit's objects.

#include "PanoramaData.h"

#include <norvia/render/RasterLayer.h>
#include <norvia/render/RasterSelection.h>

namespace norvia::render {

class PanoramaLayer : public ReprojectableLayer, public RasterLayerWithProperties, public RasterObjectSelection
{
    Q_OBJECT
public:
    PanoramaLayer(const std::shared_ptr<PanoramaDataObject> &object, QObject *parent);

    std::shared_ptr<PanoramaDataObject> panoramaObject() const { return m_object; }
    // A map of objects (not a picture only).
    bool isVector() const;
    // The system the kit draws in: the one set for the view, else the map's.
    cs::CoordSystemPtr renderCoordSystem() const;
    Layer *clone() const override;
    bool renderInNativeProjection(const MapContext &context) const override;

    // The polygon in the layer's system; asks for a redraw of the selection.
    bool selectInObject(const QVector<QPointF> &polygon, RasterSelectionMode mode) override;
    bool hasSelection() const override;
    void clearSelection() override;
    // "object" (the classifier's name of the kind), then the semantics as texts.
    dp::FeaturePtr objectAt(const QVector<QPointF> &polygon) const override;

private:
    PanoramaLayer(const PanoramaLayer &other);
    std::shared_ptr<PanoramaDataObject> m_object;
};

} // namespace norvia::render
