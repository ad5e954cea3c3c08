#pragma once
// One MAP object as geometry and style, with the error of its reading.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QString>

#include <memory>

namespace norvia::map {

struct GeometryWithRender
{
    std::shared_ptr<geometry::Geometry> geometry;
    std::shared_ptr<render::Style> style;
    QString message;
    int code = 0;
};

} // namespace norvia::map
