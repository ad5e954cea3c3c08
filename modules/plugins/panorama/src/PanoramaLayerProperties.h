#pragma once
// What the user sets on a kit map's layer: the layer's zoom range and
// opacity, the raster settings (greyscale, the background colour, which is
// also the transparent colour, and whether it is transparent, as it is at
// first), the kit's view type and whether nodes are shown. Workspaces keep
// the last two as the text "viewtype:N;", N = view type × 2 + nodes.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/dp/RasterDataObject.h>
#include <norvia/render/LayerProperties.h>

#include <QRgb>

namespace norvia::render {

class PanoramaLayerProperties : public LayerProperties
{
public:
    // The background from setting 59 (MapBackgroundColor), (224, 224, 224) without settings.
    PanoramaLayerProperties();
    std::shared_ptr<LayerProperties> clone() const override;

    const dp::RasterDisplaySettings &rasterSettings() const { return m_raster; }
    // Takes a TAB file's settings; an invalid colour keeps the default background.
    void setRasterSettings(const dp::RasterDisplaySettings &settings);

    bool grayscale() const { return m_raster.grayscale; }
    void setGrayscale(bool grayscale) { m_raster.grayscale = grayscale; }
    QRgb transparentColor() const { return m_raster.transparentColor.rgb(); }
    // Opaque whatever the alpha given.
    void setTransparentColor(QRgb color) { m_raster.transparentColor = QColor(qRgb(qRed(color), qGreen(color), qBlue(color))); }
    bool useTransparentColor() const { return m_raster.useTransparentColor; }
    void setUseTransparentColor(bool use) { m_raster.useTransparentColor = use; }

    int viewType() const { return m_viewType; }
    // The printer view shows no nodes.
    void setViewType(int type);
    bool showNodes() const { return m_showNodes; }
    void setShowNodes(bool show) { m_showNodes = show; }

    QString extendedAttributes() const override;
    // Takes the text's view type and nodes as they are (a printer view may keep its nodes).
    void setExtendedAttributes(const QString &text) override;

private:
    dp::RasterDisplaySettings m_raster;
    int m_viewType = PanoramaNormalView;
    bool m_showNodes = false;
};

} // namespace norvia::render
