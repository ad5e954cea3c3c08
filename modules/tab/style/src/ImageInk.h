#pragma once
// Pixel masks of pictures and ink painted through them, on QImage so that
// drawing threads can use them (QPixmap and QBitmap belong to the GUI
// thread). A mask is a list of bits, one per pixel, row by row.

#include <QColor>
#include <QImage>
#include <QVector>

namespace norvia::style_detail {

using PixelMask = QVector<bool>;

// The pixels whose ARGB value is exactly `rgba` (after conversion to
// non-premultiplied ARGB), or, with `matching` false, all other pixels.
PixelMask maskOfColor(const QImage &image, QRgb rgba, bool matching);

// Paints `color` over the masked pixels (source over), as a painter does
// when it draws a bitmap with a pen of that colour.
void paintMask(QImage &target, const PixelMask &mask, const QColor &color);

// Clears the pixels outside the mask to transparent.
void keepMasked(QImage &target, const PixelMask &mask);

} // namespace norvia::style_detail
