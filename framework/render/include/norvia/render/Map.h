#pragma once
// A map: a tree of layers under a root group, a coordinate system and the
// one layer that edits go to.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/render/Labels.h>

#include <QObject>
#include <QPointer>

namespace norvia::render {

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
    // same system and editable layer, outside any parent; the caller owns it.
    Map *clone() const;

    cs::CoordSystemPtr coordSystem() const { return m_coordSystem; }
    void setCoordSystem(cs::CoordSystemPtr system) { m_coordSystem = std::move(system); }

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
    LayerGroup *m_root;
    cs::CoordSystemPtr m_coordSystem;
    QPointer<Layer> m_editable;
    FeatureLabelContainer m_labels;
};

} // namespace norvia::render
