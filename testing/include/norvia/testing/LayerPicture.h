#pragma once
// What one layer draws of a scene rectangle into a transparent picture,
// for tests that compare drawings pixel by pixel.

#include <norvia/render/Layer.h>
#include <norvia/render/MapContext.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace norvia::testing {

inline QImage drawLayer(const render::Layer &layer, const QRectF &scene, const cs::CoordSystemPtr &system,
                        const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), scene, system);
    render::MapContext context(&painter, viewport);
    EXPECT_TRUE(layer.render(context));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace norvia::testing
