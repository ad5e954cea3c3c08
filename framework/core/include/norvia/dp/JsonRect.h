#pragma once
// A rectangle in a JSON definition: [x, y, width, height].

#include <QJsonValue>
#include <QRectF>

namespace norvia::dp {

QJsonValue saveQRectFToJson(const QRectF &rect);
// Anything but four numbers reads as the empty rectangle.
QRectF loadQRectFFromJson(const QJsonValue &value);

} // namespace norvia::dp
