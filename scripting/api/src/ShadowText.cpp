/*
 * Gives scripts the text of a geometry that is a text object.
 */
#include <norvia/python/mi/geometry/ShadowText.h>

#include <norvia/tab/geometry/TextImpl.h>

#include <stdexcept>

namespace norvia::python::mi::geometry {

ShadowText::ShadowText(std::shared_ptr<norvia::geometry::Geometry> geometry) : m_geometry(std::move(geometry)) {}

std::shared_ptr<norvia::geometry::TextImpl> ShadowText::innerObj_typed() const
{
    // The type is checked on each call and not in the constructor, so a wrapper around a null or
    // different geometry fails only here.
    auto text = std::dynamic_pointer_cast<norvia::geometry::TextImpl>(m_geometry);
    if (!text)
        throw std::runtime_error("The geometry is no text object");
    return text;
}

QString ShadowText::text() const
{
    return innerObj_typed()->text();
}

} // namespace norvia::python::mi::geometry
