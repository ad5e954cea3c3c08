#pragma once
// An image with the viewport that places it: its device rectangle is the
// image's pixel area, its scene rectangle and system say where on the map
// the image lies. Travels in queued signals between threads.

#include <norvia/render/Viewport.h>

#include <QImage>
#include <QMetaType>

namespace norvia::render {

struct ImageCoordSystem
{
    QImage image;
    ViewportImpl viewport;

    bool isNull() const { return image.isNull(); }
};

} // namespace norvia::render

Q_DECLARE_METATYPE(norvia::render::ImageCoordSystem)
Q_DECLARE_METATYPE(norvia::render::ViewportImpl)
