#pragma once
// Tile addresses: level, column x from the west and row y from the north,
// and their quadkeys (one digit 0-3 per level, the quadrant of each level
// in turn). The convertors place the tiles of a level on a map: the plain
// one tiles the numeric bounds of the layer's system, the earth one the
// whole earth in spherical Mercator (columns and rows in degrees).

#include <norvia/geometry/CoordSystemFwd.h>

#include <QReadWriteLock>
#include <QRectF>
#include <QStringList>

#include <memory>

namespace norvia {

namespace cs {
class CoordTransform;
}

namespace render {
class Layer;
}

// The deepest level a key may have: 2^level must fit an int.
constexpr int TmsMaxLevel = 30;

struct TileAddress
{
    int level = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileAddress &other) const { return level == other.level && x == other.x && y == other.y; }
};

// Throws std::logic_error "Неверный символ %1" for a character other than
// 0-3 and for a key deeper than TmsMaxLevel.
TileAddress QuadKeyToTileXY(const QString &quadKey);
// Empty for a level of 0 or less; bits above the level are dropped.
QString TileXYToQuadKey(int level, int x, int y);
// The parent's key; empty for the root.
QString topTileForQuadKey(const QString &quadKey);
// "level-x-y" for logs; empty for the root.
QString tileTitle(const QString &quadKey);
QStringList tileTitles(const QStringList &quadKeys);
QRectF worldRect3857();

class TileAddrConvertorIface
{
public:
    virtual ~TileAddrConvertorIface();
    // Scene units of a pixel of level 0 for tiles of that many pixels.
    virtual double resolution(int pixels) const = 0;
    virtual QRectF rectForward(const QRectF &rect, const cs::CoordSystemPtr &system) const = 0;
    virtual QRectF rectInverse(const QRectF &rect, const cs::CoordSystemPtr &system) const = 0;
    virtual double xForColumn(int column, int level) const = 0;
    virtual double yForRow(int row, int level) const = 0;
    virtual int columnForX(double x, int level) const = 0;
    virtual int rowForY(double y, int level) const = 0;
};

class TileAddrConvertor : public TileAddrConvertorIface
{
public:
    explicit TileAddrConvertor(const QRectF &rect);
    // The numeric bounds of the layer's system.
    explicit TileAddrConvertor(const render::Layer *layer);

    double resolution(int pixels) const override { return m_rect.width() / pixels; }
    QRectF rectForward(const QRectF &rect, const cs::CoordSystemPtr &) const override { return rect; }
    QRectF rectInverse(const QRectF &rect, const cs::CoordSystemPtr &) const override { return rect; }
    double xForColumn(int column, int level) const override;
    double yForRow(int row, int level) const override;
    // Columns and rows outside the rectangle are not clamped: the caller clamps.
    int columnForX(double x, int level) const override;
    int rowForY(double y, int level) const override;

private:
    QRectF m_rect;
};

class TileAddrConvertorEarth : public TileAddrConvertorIface
{
public:
    explicit TileAddrConvertorEarth(const cs::CoordSystemPtr &layerSystem);
    ~TileAddrConvertorEarth() override;

    double resolution(int pixels) const override;
    QRectF rectForward(const QRectF &rect, const cs::CoordSystemPtr &system) const override;
    QRectF rectInverse(const QRectF &rect, const cs::CoordSystemPtr &system) const override;
    double xForColumn(int column, int level) const override;
    double yForRow(int row, int level) const override;
    int columnForX(double longitude, int level) const override;
    int rowForY(double latitude, int level) const override;
    bool hasTransform() const { return bool(m_transform); }

private:
    std::shared_ptr<cs::CoordTransform> m_transform;
    mutable QReadWriteLock m_lock;
};

} // namespace norvia
