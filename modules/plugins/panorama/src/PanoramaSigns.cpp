// The classifier sign of a kit object's kind, painted by the kit as an
// example into a square picture.

#include <norvia/panorama/PanoramaInterface.h>

#include <QBitmap>

#include <cmath>
#include <vector>

namespace norvia {

// A scratch object is put on the object with this key, and its code and local look up the drawing
// function and parameters in the classifier. A missing map, a size of zero or less, an unknown key
// or a failed painting all give a null pixmap.
QPixmap PanoramaInterface::getObjectIcon(long key, int size) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    if (!m_mapHandle || size <= 0)
        return {};
    const HOBJ object = mapCreateSiteObject(m_mapHandle, m_mapHandle, 0x7FFD7FFD, 0);
    if (!object)
        return {};
    QPixmap icon;
    if (mapSeekSiteObject(m_mapHandle, m_mapHandle, object, int(key))) {
        QImage image(size, size, QImage::Format_RGB32);
        // The description points at the image's own pixels, so the kit paints straight into it. At
        // 32 bits a pixel, rows have no padding, hence size * 4 bytes each.
        XIMAGEDESC description{reinterpret_cast<char *>(image.bits()), size, size, 32, 4, size * 4};
        const int local = mapObjectLocal(object);
        const HMAP rsc = mapGetRscIdent(m_mapHandle, m_mapHandle);
        const int code = mapObjectCode(object);
        // A negative count would turn into a huge size_t, so it is cut to zero first.
        std::vector<std::uint32_t> palette(std::size_t(std::max(0, mapGetSiteColorsCount(m_mapHandle, m_mapHandle))));
        mapGetSitePalette(m_mapHandle, m_mapHandle, palette.data(), int(palette.size()));
        const int function = mapGetRscObjectFunction(rsc, code);
        const char *parameters = mapGetRscObjectParameters(rsc, code);
        IMAGESIZE sign{};
        mapGetRscImageSize(rsc, code, &sign, 0, 0);
        const int length = std::max(sign.Width, sign.Height);
        // The sign fills the square: its length in pixels at 100 % made `size`.
        const double pixels = mapScreenMeter2Pixel(length * 1e-6);
        // With size 64 and a sign 32 pixels long at 100 %, the scale is 64 * 100 / 32 = 200. A
        // sign without length keeps 100.
        mapSetRscExampleScale(rsc, length && pixels > 0 ? int(std::lround(size * 100 / pixels)) : 100);
        const RECT square{0, 0, size, size};
        if (function && mapPaintExampleObjectByFuncToXImage(m_mapHandle, &description, &square, function, parameters,
                                                            int(palette.size()), palette.data(), 0, local)) {
            icon = QPixmap::fromImage(image);
            // The map's background is let through.
            icon.setMask(icon.createMaskFromColor(getBackColor(), Qt::MaskInColor));
        }
    }
    mapFreeObject(object);
    return icon;
}

} // namespace norvia
