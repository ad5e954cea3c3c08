/*
 * Keeps a list of features, each a geometry with its own style, and draws them in list order.
 * Adding or clearing features asks for a redraw. When drawing, each geometry is first brought into
 * device coordinates and then handed to its style.
 */
#include <norvia/render/CosmeticLayer.h>

#include <norvia/render/MapContext.h>

#include "DeviceGeometry.h"

#include <stdexcept>

namespace norvia::render {

CosmeticLayer::CosmeticLayer(cs::CoordSystemPtr coordSystem, QObject *parent)
    : Layer(parent), m_coordSystem(std::move(coordSystem))
{
    setName(defaultNameText());
}

CosmeticLayer::CosmeticLayer(const CosmeticLayer &other) : Layer(other), m_coordSystem(other.m_coordSystem)
{
    // Geometries and styles are cloned, so the copy can be drawn or changed apart from the
    // original.
    for (const CosmeticFeature &feature : other.m_features)
        m_features.append({geometry::GeometryPtr(feature.geometry->clone()), clonedStyle(feature.style)});
}

CosmeticLayer::~CosmeticLayer() = default;

CosmeticLayer *CosmeticLayer::clone() const
{
    return new CosmeticLayer(*this);
}

QString CosmeticLayer::defaultNameText()
{
    return tr("Косметический слой");
}

cs::CoordSystemPtr CosmeticLayer::coordSystem() const
{
    // Without a system of its own the layer answers with its first feature's, so the result can
    // change once a feature is added or the layer is cleared.
    if (m_coordSystem || m_features.isEmpty())
        return m_coordSystem;
    return m_features.first().geometry->coordSystem();
}

QRectF CosmeticLayer::boundingRect() const
{
    // A point's rectangle is null, which united() would drop.
    QRectF bounds;
    for (int i = 0; i < m_features.size(); ++i) {
        const QRectF r = m_features.at(i).geometry->boundingRect();
        // Points at (5, 5) and (10, 2) give left 5, top 2, right 10, bottom 5. The first rectangle
        // is taken as it is, or the origin would slip into the bounds.
        bounds = i == 0 ? r : QRectF(QPointF(qMin(bounds.left(), r.left()), qMin(bounds.top(), r.top())),
                                     QPointF(qMax(bounds.right(), r.right()), qMax(bounds.bottom(), r.bottom())));
    }
    return bounds;
}

bool CosmeticLayer::canBeEditable(int operation) const
{
    return operation == 2;
}

void CosmeticLayer::addFeature(const CosmeticFeature &feature)
{
    // The other methods use a feature's geometry without a test and rely on this one.
    if (!feature.geometry)
        throw std::invalid_argument("a cosmetic feature needs a geometry");
    m_features.append(feature);
    needRedraw(0);
}

void CosmeticLayer::clear()
{
    if (m_features.isEmpty())
        return;
    m_features.clear();
    needRedraw(0);
}

void CosmeticLayer::render_impl(const MapContext &ctx) const
{
    const MapViewport &viewport = ctx.mapViewport();
    // One check serves the whole pass and is handed to each conversion.
    detail::SystemCheck systems(viewport.coordSystem());
    for (const CosmeticFeature &feature : m_features) {
        if (ctx.isCanceled())
            return;
        if (!feature.style)
            continue;
        if (const geometry::GeometryConstPtr device = detail::toDevice(*feature.geometry, viewport, systems))
            feature.style->draw(device, ctx);
    }
}

} // namespace norvia::render
