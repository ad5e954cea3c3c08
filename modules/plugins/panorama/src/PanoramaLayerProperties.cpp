#include "PanoramaLayerProperties.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

namespace norvia::render {

PanoramaLayerProperties::PanoramaLayerProperties()
{
    QColor background(224, 224, 224);
    if (const TypedSettings *settings = serviceLocator.get<TypedSettings>()) {
        const QColor stored = settings->value(TypedSettings::Key::MapBackgroundColor).value<QColor>();
        if (stored.isValid())
            background = stored;
    }
    setTransparentColor(background.rgb());
}

std::shared_ptr<LayerProperties> PanoramaLayerProperties::clone() const
{
    return std::make_shared<PanoramaLayerProperties>(*this);
}

void PanoramaLayerProperties::setRasterSettings(const dp::RasterDisplaySettings &settings)
{
    const QColor background = m_raster.transparentColor;
    m_raster = settings;
    if (!m_raster.transparentColor.isValid())
        m_raster.transparentColor = background;
    setTransparentColor(m_raster.transparentColor.rgb());
}

void PanoramaLayerProperties::setViewType(int type)
{
    m_viewType = type;
    if (type == PanoramaPrinterView)
        m_showNodes = false;
}

} // namespace norvia::render
