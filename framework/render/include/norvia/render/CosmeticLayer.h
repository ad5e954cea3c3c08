#pragma once
// A map's own drawing: features that belong to no table, each a geometry
// with its style. A feature without a style is kept but not drawn.

#include <norvia/render/Layer.h>
#include <norvia/render/Style.h>

#include <QList>

namespace norvia::render {

struct CosmeticFeature
{
    geometry::GeometryPtr geometry;
    StylePtr style;
};

class CosmeticLayer : public Layer
{
    Q_OBJECT
public:
    explicit CosmeticLayer(cs::CoordSystemPtr coordSystem = {}, QObject *parent = nullptr);
    ~CosmeticLayer() override;

    // Geometries and styles are copied too: the copy draws on its own.
    CosmeticLayer *clone() const override;
    static QString defaultNameText();
    QString defaultName() const override { return defaultNameText(); }
    // The layer's own system, else that of its first feature.
    cs::CoordSystemPtr coordSystem() const override;
    QRectF boundingRect() const override;
    bool canBeEditable(int operation) const override;

    const QList<CosmeticFeature> &features() const { return m_features; }
    // A feature without a geometry is refused (std::invalid_argument).
    void addFeature(const CosmeticFeature &feature);
    void clear();

protected:
    CosmeticLayer(const CosmeticLayer &other);
    void render_impl(const MapContext &ctx) const override;

private:
    cs::CoordSystemPtr m_coordSystem;
    QList<CosmeticFeature> m_features;
};

} // namespace norvia::render
