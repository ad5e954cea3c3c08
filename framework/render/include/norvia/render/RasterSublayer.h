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

    // The text workspaces keep of what the user changed: here the hidden
    // sublayers ("hidden:1,3;", empty when all show); layers add their own parts.
    virtual QString saveSublayerOverrides() const;
    // Hides the sublayers the text names and shows the others; an empty text changes nothing.
    virtual void loadSublayerOverrides(const QString &text);
};

} // namespace norvia::render
