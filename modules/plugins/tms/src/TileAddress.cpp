/*
 * Converts between quad keys, tile level, column and row, and map coordinates. The free functions
 * pack and unpack keys, and the cache and the data source build on them. One convertor divides a
 * rectangle into 2^level equal columns and rows, the other works in degrees on the spherical
 * Mercator grid; both count rows from the top down. Columns and rows computed from coordinates are
 * not limited to the grid, so a point outside may give -1 or 2^level.
 */
#include <norvia/tms/TileAddress.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/Layer.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace norvia {

namespace {

constexpr double Pi = 3.141592653589793;

// Tiles along one side, 2^level: 8 at level 3. A negative level counts as 0. The double result
// keeps the fraction in column / levelScale(level).
double levelScale(int level)
{
    return std::ldexp(1.0, std::max(level, 0));
}

// floor on the double, kept within int before the cast.
int floorToInt(double value)
{
    const double floored = std::floor(value);
    // The negated comparison also holds for NaN, which so becomes INT_MIN and never reaches the
    // cast.
    if (!(floored > double(INT_MIN)))
        return INT_MIN;
    if (floored > double(INT_MAX))
        return INT_MAX;
    return int(floored);
}

} // namespace

// Each digit holds one bit of x (1) and one of y (2), highest bit first. For "213" the masks are
// 4, 2 and 1, which gives level 3, x 3, y 5. An empty key is level 0, tile 0, 0.
TileAddress QuadKeyToTileXY(const QString &quadKey)
{
    TileAddress address;
    address.level = quadKey.size();
    for (int i = 0; i < quadKey.size(); ++i) {
        const QChar c = quadKey.at(i);
        // The length is tested here, before the shift below, because the mask depends on it.
        if (c < QLatin1Char('0') || c > QLatin1Char('3') || quadKey.size() > TmsMaxLevel)
            throw std::logic_error(QCoreApplication::translate("QObject", "Неверный символ %1").arg(c).toStdString());
        const int mask = 1 << (address.level - 1 - i);
        const int digit = c.unicode() - '0';
        if (digit & 1)
            address.x |= mask;
        if (digit & 2)
            address.y |= mask;
    }
    return address;
}

// Inverse of QuadKeyToTileXY: 3, 3, 5 gives "213". Bits of x and y above the level are dropped,
// and level 0 gives an empty key.
QString TileXYToQuadKey(int level, int x, int y)
{
    QString key;
    for (int i = std::min(level, TmsMaxLevel); i > 0; --i) {
        const int mask = 1 << (i - 1);
        key += QLatin1Char(char('0' + ((x & mask) ? 1 : 0) + ((y & mask) ? 2 : 0)));
    }
    return key;
}

// Halving x and y drops the last digit: the parent of "213" is "21", and that of "2" is the empty
// key.
QString topTileForQuadKey(const QString &quadKey)
{
    if (quadKey.isEmpty())
        return {};
    const TileAddress address = QuadKeyToTileXY(quadKey);
    return TileXYToQuadKey(address.level - 1, address.x / 2, address.y / 2);
}

QString tileTitle(const QString &quadKey)
{
    if (quadKey.isEmpty())
        return {};
    const TileAddress a = QuadKeyToTileXY(quadKey);
    return QStringLiteral("%1-%2-%3").arg(a.level).arg(a.x).arg(a.y);
}

QStringList tileTitles(const QStringList &quadKeys)
{
    QStringList titles;
    for (const QString &key : quadKeys)
        titles << tileTitle(key);
    return titles;
}

QRectF worldRect3857()
{
    return QRectF(-20037508.3428, -20037508.3428, 40075016.6856, 40075016.6856);
}

TileAddrConvertorIface::~TileAddrConvertorIface() = default;

TileAddrConvertor::TileAddrConvertor(const QRectF &rect) : m_rect(rect)
{
}

TileAddrConvertor::TileAddrConvertor(const render::Layer *layer)
{
    if (const cs::CoordSystemPtr system = layer->coordSystem())
        m_rect = system->rectNumericOrvex();
    LOG_TRACE() << QStringLiteral("Rect for TMS layer '%1': %2").arg(layer->name(), utils::toString(m_rect));
}

// Left edge of the column, clamped to the rectangle. With x 0 and width 800, column 3 of level 3
// lies at 300 and column 9 at 800.
double TileAddrConvertor::xForColumn(int column, int level) const
{
    const double v = m_rect.x() + column / levelScale(level) * m_rect.width();
    return v < m_rect.x() ? m_rect.x() : std::min(v, m_rect.x() + m_rect.width());
}

// Row 0 touches the upper edge, y + height, since rows grow downwards while y grows upwards.
double TileAddrConvertor::yForRow(int row, int level) const
{
    const double v = m_rect.y() + m_rect.height() - row / levelScale(level) * m_rect.height();
    return v < m_rect.y() ? m_rect.y() : std::min(v, m_rect.y() + m_rect.height());
}

int TileAddrConvertor::columnForX(double x, int level) const
{
    return floorToInt(levelScale(level) * (x - m_rect.x()) / m_rect.width());
}

int TileAddrConvertor::rowForY(double y, int level) const
{
    return floorToInt(levelScale(level) * (m_rect.y() + m_rect.height() - y) / m_rect.height());
}

TileAddrConvertorEarth::TileAddrConvertorEarth(const cs::CoordSystemPtr &layerSystem)
{
    const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857();
    // No transform is made when the layer already uses this Mercator system; the rect methods then
    // skip that step.
    if (layerSystem && mercator && !layerSystem->isEqual(mercator, cs::CoordSystem::CheckInternalRect))
        m_transform = std::make_shared<cs::CoordTransform>(layerSystem, mercator);
}

TileAddrConvertorEarth::~TileAddrConvertorEarth() = default;

double TileAddrConvertorEarth::resolution(int pixels) const
{
    return 2 * Pi * cs::CoordSystem::EARTH_SPHERE_RADIUS / pixels;
}

double TileAddrConvertorEarth::xForColumn(int column, int level) const
{
    return column / levelScale(level) * 360.0 - 180.0;
}

// Inverse Mercator, atan(sinh(t)), turned into degrees. Row 0 gives about 85.05, and row 1 of
// level 1 gives 0.
double TileAddrConvertorEarth::yForRow(int row, int level) const
{
    const double t = Pi - 2 * Pi * row / levelScale(level);
    return std::atan((std::exp(t) - std::exp(-t)) * 0.5) * 57.29577951308232;
}

int TileAddrConvertorEarth::columnForX(double longitude, int level) const
{
    return floorToInt((longitude + 180.0) / 360.0 * levelScale(level));
}

// Latitude 0 at level 3 gives row 4. Near the poles the logarithm grows without bound, and
// floorToInt keeps the result within int.
int TileAddrConvertorEarth::rowForY(double latitude, int level) const
{
    const double phi = latitude * Pi / 180.0;
    return floorToInt((1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / Pi) * 0.5 * levelScale(level));
}

QRectF TileAddrConvertorEarth::rectForward(const QRectF &rect, const cs::CoordSystemPtr &system) const
{
    QRectF out;
    if (!system || !system->forward(rect, out))
        return {};
    QReadLocker locker(&m_lock);
    if (!m_transform)
        return out;
    QRectF out2;
    return m_transform->forward(out, out2) ? out2 : QRectF();
}

QRectF TileAddrConvertorEarth::rectInverse(const QRectF &rect, const cs::CoordSystemPtr &system) const
{
    // If the transform is absent or fails, the rectangle goes on to the system unchanged.
    QRectF tried = rect;
    {
        QReadLocker locker(&m_lock);
        QRectF t;
        if (m_transform && m_transform->inverse(rect, t))
            tried = t;
    }
    QRectF degrees;
    if (system && system->inverse(tried, degrees))
        return degrees;
    LOG_ERROR() << QCoreApplication::translate("QObject", "Ошибка обратного преобразования прямоугольника %1")
                       .arg(utils::toString(tried));
    // Fallback of nearly the whole world: latitudes from -89.9 to 89.9.
    return QRectF(-180, -89.9, 360, 179.8);
}

} // namespace norvia
