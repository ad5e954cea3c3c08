/*
 * Places rasters in geographic space through their binding, and lets a wrapper give an existing
 * raster a different binding. RasterDataObject derives its bounds, coordinate system and transform
 * state from bindingDefinition(), which may be null. RasterWrapper settles on a binding at
 * construction and falls back to the wrapped raster for what that binding lacks.
 */
#include <norvia/dp/RasterDataObject.h>

#include <stdexcept>

namespace norvia::dp {

GeoRect RasterDataObject::geoRect() const
{
    const QRectF pixels(rect());
    const auto binding = bindingDefinition();
    // Without a transform the bounds stay in pixel units.
    if (!binding || !binding->hasTransform())
        return GeoRect(pixels, coordSystem());
    // mapRect() returns the bounding rectangle, so a rotated raster gets bounds larger than its
    // actual outline.
    return GeoRect(binding->transform().mapRect(pixels), coordSystem());
}

cs::CoordSystemPtr RasterDataObject::coordSystem() const
{
    const auto binding = bindingDefinition();
    return binding ? binding->coordSystem() : nullptr;
}

bool RasterDataObject::hasTransform() const
{
    const auto binding = bindingDefinition();
    return binding && binding->hasTransform();
}

HeightDataObjectSupport::~HeightDataObjectSupport() = default;

// The base initializer runs before the body's null check, hence its own guard, and it must read
// wrapped before the move into m_wrapped.
RasterWrapper::RasterWrapper(std::shared_ptr<Raster> wrapped, std::shared_ptr<BindingDefinition> binding)
    : RasterDataObject(wrapped ? wrapped->originalSource() : nullptr), m_wrapped(std::move(wrapped)),
      m_binding(std::move(binding))
{
    if (!m_wrapped)
        throw std::invalid_argument("wrapped");
    // The binding is taken from the argument, then from the wrapped raster, then newly made from
    // its definition, so the methods below can use m_binding without a null check.
    if (!m_binding)
        m_binding = m_wrapped->bindingDefinition();
    if (!m_binding)
        m_binding = std::make_shared<BindingDefinition>(m_wrapped->definition());
    if (const auto *raster = dynamic_cast<const RasterDataObject *>(m_wrapped.get()))
        setRasterProperties(raster->rasterProperties());
}

QSize RasterWrapper::size() const
{
    const auto *raster = dynamic_cast<const RasterDataObject *>(m_wrapped.get());
    // A wrapped raster of another type has no size to offer and yields an invalid QSize.
    return raster ? raster->size() : QSize();
}

cs::CoordSystemPtr RasterWrapper::coordSystem() const
{
    return m_binding->coordSystem() ? m_binding->coordSystem() : m_wrapped->coordSystem();
}

bool RasterWrapper::hasTransform() const { return m_binding->hasTransform() || m_wrapped->hasTransform(); }

} // namespace norvia::dp
