#pragma once
// A text object of the TAB family as the views' text measures read it.

#include <QString>

#include <memory>

namespace norvia::geometry {
class Geometry;
class TextImpl;
} // namespace norvia::geometry

namespace norvia::python::mi::geometry {

class ShadowText
{
public:
    // Any geometry; only a text object has the text parts.
    explicit ShadowText(std::shared_ptr<norvia::geometry::Geometry> geometry);

    // std::runtime_error when the geometry is no text object.
    std::shared_ptr<norvia::geometry::TextImpl> innerObj_typed() const;
    QString text() const;

private:
    std::shared_ptr<norvia::geometry::Geometry> m_geometry;
};

} // namespace norvia::python::mi::geometry
