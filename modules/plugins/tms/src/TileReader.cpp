/*
 * Decodes raster tile bytes into one picture, or into the picture plus its four quarters keyed as
 * child tiles.
 */
#include <norvia/tms/TileReader.h>

#include <norvia/tms/TileAddress.h>

#include <cmath>

namespace norvia {

QImage RasterTileReader::image(const QByteArray &data, const QString &) const
{
    return QImage::fromData(data);
}

QVector<TileImage> RasterTileReader::images(const QByteArray &data, const QString &quadKey, const QStringList &) const
{
    const QImage picture = QImage::fromData(data);
    if (picture.isNull())
        return {};
    const TileAddress a = QuadKeyToTileXY(quadKey);
    const int hw = int(std::lround(picture.width() / 2.0));
    const int hh = int(std::lround(picture.height() / 2.0));
    // The parent comes first, and handleData tests that entry. The quarters follow whichever
    // children were asked for; a 256 pixel side gives quarters of 128.
    QVector<TileImage> result{{picture, quadKey}};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            result.append({picture.copy(dx * hw, dy * hh, hw, hh),
                           TileXYToQuadKey(a.level + 1, 2 * a.x + dx, 2 * a.y + dy)});
    return result;
}

} // namespace norvia
