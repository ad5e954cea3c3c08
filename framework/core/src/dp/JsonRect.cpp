/*
 * Converts rectangles and sizes to JSON arrays of numbers and back; a malformed value loads as a
 * default-constructed object instead of raising an error.
 */
#include <norvia/dp/JsonRect.h>

#include <QJsonArray>

namespace norvia::dp {

QJsonValue saveQRectFToJson(const QRectF &rect)
{
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

QRectF loadQRectFFromJson(const QJsonValue &value)
{
    // toArray() gives an empty array for a value that is not an array, so the length test rejects
    // that case too.
    const QJsonArray array = value.toArray();
    if (array.size() != 4)
        return {};
    for (const QJsonValue &number : array) {
        if (!number.isDouble())
            return {};
    }
    return {array[0].toDouble(), array[1].toDouble(), array[2].toDouble(), array[3].toDouble()};
}

QJsonValue saveQSizeToJson(const QSize &size)
{
    return QJsonArray{size.width(), size.height()};
}

QSize loadQSizeFromJson(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    if (array.size() != 2)
        return {};
    for (const QJsonValue &number : array) {
        // toInt() yields 0 for 2.5 or 3e9, so the comparison rejects fractions and numbers outside
        // the int range, while 10.0 passes.
        if (!number.isDouble() || number.toDouble() != double(number.toInt()))
            return {};
    }
    return {array[0].toInt(), array[1].toInt()};
}

} // namespace norvia::dp
