#pragma once
// Readers turn the bytes of a tile reply into tile pictures: the tile
// itself, or the tile and the finer tiles cut out of it.

#include <QImage>
#include <QObject>
#include <QVector>

namespace norvia {

struct TileImage
{
    QImage image;
    QString quadKey;
};

class TileReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Null when the bytes make no picture.
    virtual QImage image(const QByteArray &data, const QString &quadKey) const = 0;
    // The tile first, then the tiles cut out of it.
    virtual QVector<TileImage> images(const QByteArray &data, const QString &quadKey,
                                      const QStringList &quadKeys) const = 0;
};

// PNG, JPEG and the other formats Qt reads.
class RasterTileReader : public TileReader
{
    Q_OBJECT
public:
    using TileReader::TileReader;

    QImage image(const QByteArray &data, const QString &quadKey) const override;
    // The tile and its four quadrants; empty when the bytes make no picture.
    QVector<TileImage> images(const QByteArray &data, const QString &quadKey,
                              const QStringList &quadKeys) const override;
};

} // namespace norvia
