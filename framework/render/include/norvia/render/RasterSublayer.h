#pragma once
// Raster layers drawn from parts of their own (a kit map's layers) show
// each part as a sublayer: a row under the layer that the user shows or
// hides. Sublayers are children of their layer and go with it; hiding one
// is the layer's business (it hears visibilityChanged).

#include <norvia/render/MapItem.h>

#include <QList>

namespace norvia::render {

class RasterSublayer : public MapItem
{
    Q_OBJECT
public:
    RasterSublayer(int index, const QString &name, QObject *layer);
    // The part's number in its layer.
    int index() const { return m_index; }

private:
    int m_index;
};

class RasterLayerWithSublayers
{
public:
    virtual ~RasterLayerWithSublayers();
    virtual QList<RasterSublayer *> sublayers() const = 0;
};

} // namespace norvia::render
