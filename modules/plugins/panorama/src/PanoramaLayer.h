#pragma once
// The layer of a kit map: the kit paints the view (with the selection over
// it) under the interface's lock, in the view type, node display and
// background of the layer's properties, with its sheets shown or hidden;
// views in another system are mapped by the base. Clicks of the map's
// selection tools select the kit's objects.

#include "PanoramaData.h"
#include "PanoramaLayerProperties.h"

#include <norvia/render/LayerExtension.h>
#include <norvia/render/RasterSublayer.h>

#include <norvia/render/RasterLayer.h>
#include <norvia/render/RasterSelection.h>

namespace norvia::render {

class PanoramaLayer : public ReprojectableLayer,
                      public RasterLayerWithProperties,
                      public RasterObjectSelection,
                      public RasterLayerWithSublayers
{
    Q_OBJECT
public:
    PanoramaLayer(const std::shared_ptr<PanoramaDataObject> &object, QObject *parent);

    std::shared_ptr<PanoramaDataObject> panoramaObject() const { return m_object; }
    // A map of objects (not a picture only).
    bool isVector() const;
    // The system the kit draws in: the one set for the view, else the map's.
    cs::CoordSystemPtr renderCoordSystem() const;
    // The properties now in force (never null).
    std::shared_ptr<const PanoramaLayerProperties> panoramaProperties() const;

    // The map's sheets, numbered 1 to n.
    QList<PanoramaSheetInfo> sheets() const { return m_sheets; }
    // Shows or hides sheet `number` and asks for a redraw; nothing for a number no sheet has.
    void showSheet(int number, bool show);
    // One per kit layer, all shown at first; a hidden one's objects are
    // neither drawn nor selected, and hiding one that holds selected
    // objects lets go of the whole selection.
    QList<RasterSublayer *> sublayers() const override { return m_sublayers; }
    // The base's text, then "sheets:" and the visible sheets as bits (the
    // first sheet the lowest bit) in Base64 without padding, and ";".
    QString saveSublayerOverrides() const override;
    // The sheets a "sheets:" part names visible show, the others are hidden
    // (beyond its bits: shown); asks for no redraw.
    void loadSublayerOverrides(const QString &text) override;
    Layer *clone() const override;
    bool renderInNativeProjection(const MapContext &context) const override;

    // The polygon in the layer's system; asks for a redraw of the selection.
    bool selectInObject(const QVector<QPointF> &polygon, RasterSelectionMode mode) override;
    bool hasSelection() const override;
    void clearSelection() override;
    // The top object's feature as the layer's features are (PanoramaFeatures.h).
    dp::FeaturePtr objectAt(const QVector<QPointF> &polygon) const override;

private:
    PanoramaLayer(const PanoramaLayer &other);
    void addSublayer(int index, const QString &name, bool visible);
    void onSublayerVisibility(RasterSublayer *sublayer, bool visible);

    std::shared_ptr<PanoramaDataObject> m_object;
    QList<PanoramaSheetInfo> m_sheets;
    QList<RasterSublayer *> m_sublayers;
};

// Makes the layers of kit maps, with the display settings of the TAB file
// a map was opened through.
class PanoramaLayerExtension : public LayerExtensionTemplate<PanoramaDataObject>
{
    Q_OBJECT
public:
    explicit PanoramaLayerExtension(QObject *parent = nullptr);
};

} // namespace norvia::render
