#pragma once
// The map layer of a tile service. A pass picks the level whose tile
// pixels are at least as fine as the view's, draws the tiles the source
// holds and asks for the missing ones (at most 32 in flight); each arrival
// asks the map to draw again. In draw-once mode (export, printing) a pass
// waits for its tiles, at most 30 s after the last arrival.

#include <norvia/render/RasterLayer.h>
#include <norvia/render/Viewport.h>
#include <norvia/tms/TileAddress.h>
#include <norvia/tms/TmsDataSource.h>

#include <memory>

namespace norvia {

struct TmsDrawImageContext
{
    render::MapViewport viewport;
    QPainter *painter = nullptr;
    int xMin = 0;
    int yMin = 0;
    int xMax = -1;
    int yMax = -1;
    int level = -1;

    QStringList tileList() const;
};

class TmsLayer : public render::ReprojectableLayer, public render::RasterLayerWithProperties
{
    Q_OBJECT
public:
    static constexpr int MaxDeviceSide = 8192;
    static constexpr int DrawOnceWaitMs = 30000;

    TmsLayer(const std::shared_ptr<TmsDataObject> &object, QObject *parent);
    ~TmsLayer() override;

    Layer *clone() const override;
    TmsLayer *fullClone() const;
    cs::CoordSystemPtr coordSystem() const override;
    QRectF boundingRect() const override;
    bool canBeEditable(int) const override { return false; }

    std::shared_ptr<TmsDataSource> dataSource() const;
    // The level for scene units per device pixel, or -1 (nearest: the last level tried).
    int neededLevel(double resolution, int &nearest) const;
    // The view's rectangle snapped to the scale of its level.
    QRectF nearlySceneRect(const render::MapViewport &viewport) const;
    double baseResolution() const { return m_baseResolution; }

    bool drawOnce() const { return m_drawOnce; }
    void setDrawOnce(bool on);

    bool renderInNativeProjection(const render::MapContext &ctx) const override;
    // One pass; true when every tile of the range was drawn.
    bool drawImage(const TmsDrawImageContext &ctx) const;

private slots:
    void sl_downloadedImage(QString quadKey);

private:
    TmsLayer(const TmsLayer &other);
    void initConnection();
    void init();

    std::shared_ptr<TmsDataObject> m_object;
    std::unique_ptr<TileAddrConvertorIface> m_convertor;
    double m_baseResolution = 0;
    bool m_drawOnce = false;
};

} // namespace norvia
