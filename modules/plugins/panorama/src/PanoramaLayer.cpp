#include "PanoramaLayer.h"

#include <norvia/render/MapContext.h>

#include <QMutexLocker>
#include <QPainter>

namespace norvia::render {

PanoramaLayer::PanoramaLayer(const std::shared_ptr<PanoramaDataObject> &object, QObject *parent)
    : ReprojectableLayer(object, parent), m_object(object)
{
}

PanoramaLayer::PanoramaLayer(const PanoramaLayer &other)
    : ReprojectableLayer(other), RasterLayerWithProperties(other), m_object(other.m_object)
{
}

Layer *PanoramaLayer::clone() const
{
    return new PanoramaLayer(*this);
}

bool PanoramaLayer::renderInNativeProjection(const MapContext &context) const
{
    if (!m_object)
        return true;
    PanoramaInterface *kitMap = m_object->panoramaInterface();
    QMutexLocker lock(&kitMap->drawMutex);
    PanoramaImageParams painted = m_object->image(context);
    if (painted.image.isNull())
        return true;
    applyRasterLayerProperties(painted.image, rasterLayerProperties());
    const QRectF target = context.mapViewport().mapToDevice(painted.firstRect);
    context.painter()->drawImage(target, painted.image, painted.secondRect);
    return true;
}

} // namespace norvia::render
