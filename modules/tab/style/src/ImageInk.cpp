/*
 * Builds pixel masks by colour and uses them to lay ink over a picture or to cut it out. A mask
 * carries no width or height, so its bits meet the right pixels only in an image of the same size.
 */
#include "ImageInk.h"

#include <QPainter>

namespace norvia::style_detail {

PixelMask maskOfColor(const QImage &image, QRgb rgba, bool matching)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    PixelMask mask(argb.width() * argb.height());
    int i = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            mask[i++] = (line[x] == rgba) == matching;
    }
    return mask;
}

void paintMask(QImage &target, const PixelMask &mask, const QColor &color)
{
    QImage ink(target.size(), QImage::Format_ARGB32);
    const QRgb value = color.rgba();
    int i = 0;
    for (int y = 0; y < ink.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(ink.scanLine(y));
        // Past the mask's end value() gives false, so those pixels stay unpainted.
        for (int x = 0; x < ink.width(); ++x)
            line[x] = mask.value(i++) ? value : 0;
    }
    QPainter painter(&target);
    painter.drawImage(0, 0, ink);
}

void keepMasked(QImage &target, const PixelMask &mask)
{
    // In a format without alpha, writing 0 would give black instead of transparent.
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (int y = 0; y < target.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            if (!mask.value(i++))
                line[x] = 0;
        }
    }
}

} // namespace norvia::style_detail
