#pragma once
// A rectangle in a JSON definition: [x, y, width, height]; a size: [width, height].

#include <QJsonValue>
#include <QRectF>
#include <QSize>

namespace norvia::dp {

QJsonValue saveQRectFToJson(const QRectF &rect);
// Anything but four numbers reads as the empty rectangle.
QRectF loadQRectFFromJson(const QJsonValue &value);

QJsonValue saveQSizeToJson(const QSize &size);
// Anything but two integral numbers reads as the invalid size.
QSize loadQSizeFromJson(const QJsonValue &value);

} // namespace norvia::dp
