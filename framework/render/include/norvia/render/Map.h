#pragma once
// A map: a tree of layers under a root group, a coordinate system and the
// one layer that edits go to.

#include <norvia/dp/GeoRect.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/render/Labels.h>
#include <norvia/render/MapProperties.h>

#include <QObject>
#include <QPointer>

namespace norvia::render {

class CosmeticLayer;
class Layer;
class LayerGroup;

class Map : public QObject
{
    Q_OBJECT
public:
    explicit Map(QObject *parent = nullptr);
    ~Map() override;

    LayerGroup *rootGroup() const { return m_root; }
    // Every layer, top first.
    QList<Layer *> layers() const;
    // Puts the layer on top of the root group; the map owns it.
    void addLayer(Layer *layer);
    // A map of copies of the layers and groups in the same tree, with the
    // same system, units and editable layer, outside any parent; the caller owns it.
    Map *clone() const;
    // The same with the custom labels under the copies of their layers:
    // everything a drawing of the map reads, so it may draw on another thread.
    Map *cloneForRendering() const;

    cs::CoordSystemPtr coordSystem() const { return m_coordSystem; }
    void setCoordSystem(cs::CoordSystemPtr system) { m_coordSystem = std::move(system); }
    // The system the map is best shown in: its own, else that of the top
    // visible layer with one, else of any layer with one; null for none.
    cs::CoordSystemPtr findBestOrvex() const;
    // The extent of the visible layers in the system (each layer's bounds
    // moved into it); the system null: the layers' bounds as they are.
    dp::GeoRect boundingRect(const cs::CoordSystemPtr &system) const;

    // The units lengths and areas of the map's objects are given in;
    // invalid units leave the choice to whoever shows the map.
    MapProperties *mapProperties() { return &m_properties; }
    const MapProperties *mapProperties() const { return &m_properties; }

    // The first cosmetic layer of the tree, top first; null for none.
    CosmeticLayer *cosmeticLayer() const;

    // The custom labels of the map's layers' features; the layer asks for
    // the redraw after a change.
    FeatureLabelContainer &labelContainer() { return m_labels; }
    const FeatureLabelContainer &labelContainer() const { return m_labels; }

    Layer *editableLayer() const { return m_editable; }
    // A layer of another map, or none, leaves the map without one.
    void setEditableLayer(Layer *layer);

signals:
    void editableLayerChanging(norvia::render::Layer *layer);
    void editableLayerChanged(norvia::render::Layer *layer);

private:
    Map *copyOf(QHash<const Layer *, const Layer *> &copies) const;

    LayerGroup *m_root;
    cs::CoordSystemPtr m_coordSystem;
    QPointer<Layer> m_editable;
    FeatureLabelContainer m_labels;
    MapProperties m_properties;
};

} // namespace norvia::render
