/*
 * Fills polygons with a plain colour or a tiled two-colour pattern. The manager keeps the pattern
 * pictures by number and reads a folder noted by reloadFillStyles() when the pictures are next
 * needed. A style asks the manager for its picture, tints it with its two colours, caches that
 * texture and scales it to the resolution of each drawing. Both draw methods get their brush from
 * brushFor(). Cached texture and screen resolution share one mutex, and each change of colour or
 * pattern must drop the texture.
 */
#include <norvia/style/TorvelFillStyle.h>

#include "ImageInk.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/render/Units.h>
#include <norvia/render/Viewport.h>
#include <norvia/serialization/Values.h>

#include <QCoreApplication>
#include <QPainter>

#include <optional>
#include <QRegExp>

#include <algorithm>

namespace norvia {

namespace {

// The picture in the background colour with its opaque black pixels
// painted in the foreground colour.
QImage tinted(const QImage &picture, const QColor &color, const QColor &bgColor)
{
    // The whole image starts in the background colour, so pixels that the mask leaves out keep it.
    // The format has an alpha channel, which lets a transparent background stay transparent.
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(bgColor);
    style_detail::paintMask(result, style_detail::maskOfColor(picture, qRgba(0, 0, 0, 255), true), color);
    return result;
}

} // namespace

// Fill style manager -------------------------------------------------------

TorvelFillStyleManager &TorvelFillStyleManager::instance()
{
    static TorvelFillStyleManager manager;
    return manager;
}

QPixmap TorvelFillStyleManager::fillStyle(int number) const
{
    const QImage image = fillImage(number);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// Gives a QImage, which unlike QPixmap may be used outside the GUI thread. An unknown number gives
// a null image.
QImage TorvelFillStyleManager::fillImage(int number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pictures().value(number);
}

// The caller must hold m_mutex. This method doesn't lock it, since a std::mutex can't be locked
// twice by one thread. A pending folder is read here and replaces the whole table, after which the
// request is cleared so that it is read once.
const TorvelFillStyleManager::Table &TorvelFillStyleManager::pictures() const
{
    if (m_pending) {
        m_pictures = readFolder(*m_pending);
        m_pending.reset();
    }
    return m_pictures;
}

void TorvelFillStyleManager::addFillStyle(int number, const QString &path)
{
    // The file is read before the lock is taken, so other threads don't wait for the disk.
    const QImage picture(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any pending folder has to be read first. Left for later, it would replace the table and lose
    // the picture added here.
    pictures();
    m_pictures.insert(number, picture);
}

TorvelFillStyleManager::Table TorvelFillStyleManager::readFolder(const QDir &folder)
{
    QDir dir(folder);
    dir.setFilter(QDir::Files);
    // The digits become the number: "pat12.xpm" is stored under 12. exactMatch() needs the whole
    // name to fit, so other files in the folder are passed over.
    const QRegExp name(QStringLiteral("pat(\\d+).xpm"));
    Table table;
    for (const QFileInfo &entry : dir.entryInfoList()) {
        if (name.exactMatch(entry.fileName()))
            table.insert(name.cap(1).toInt(nullptr, 10), QImage(entry.filePath()));
    }
    return table;
}

void TorvelFillStyleManager::loadFillStyles(const QDir &folder)
{
    const Table table = readFolder(folder);
    std::lock_guard<std::mutex> lock(m_mutex);
    // As in addFillStyle(), a pending folder goes first. The new pictures are then merged in and
    // replace those with the same number.
    pictures();
    for (auto it = table.begin(); it != table.end(); ++it)
        m_pictures.insert(it.key(), it.value());
}

// Only notes the folder, so the call is cheap. Until the next access the old table stays, and a
// second call before then replaces the first request.
void TorvelFillStyleManager::reloadFillStyles(const QDir &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = folder;
}

void TorvelFillStyleManager::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A pending folder must be dropped as well, or the next access would fill the table again.
    m_pending.reset();
    m_pictures.clear();
}

QList<int> TorvelFillStyleManager::idList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<int> ids = pictures().keys();
    // Sorted here so that the result doesn't depend on the order in which the table gives its
    // keys.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Fill style -----------------------------------------------------------------

TorvelFillStyle::TorvelFillStyle() : TorvelFillStyle(&TorvelFillStyleManager::instance()) {}

TorvelFillStyle::TorvelFillStyle(TorvelFillStyleManager *manager)
    : TorvelFillStyle(Qt::white, Qt::transparent, NoFill, manager)
{
}

TorvelFillStyle::TorvelFillStyle(int pattern, const QColor &color, const QColor &bgColor)
    : TorvelFillStyle(color, bgColor, pattern, &TorvelFillStyleManager::instance())
{
}

// The manager is held by plain pointer and not deleted by the style, so it has to outlive the
// style and its copies.
TorvelFillStyle::TorvelFillStyle(const QColor &color, const QColor &bgColor, int pattern, TorvelFillStyleManager *manager)
    : m_manager(manager), m_color(color), m_bgColor(bgColor), m_pattern(pattern),
      m_dpiSource(&render::defaultScreenPhysicalDpi)
{
    connectSettings();
}

TorvelFillStyle::TorvelFillStyle(const mimap::TABBrushDef &brush) : TorvelFillStyle()
{
    m_color = QColor(QRgb(brush.rgbFGColor));
    m_bgColor = QColor(QRgb(brush.rgbBGColor));
    // Just the alpha changes and the colour itself is kept, so mitabStyle() can still write it
    // out.
    if (brush.transparentFill != 0)
        m_bgColor.setAlpha(0);
    m_pattern = brush.fillPattern;
}

// Goes through the main constructor, so the copy gets a settings connection of its own and starts
// with empty caches. A copied connection would still point to the other object.
TorvelFillStyle::TorvelFillStyle(const TorvelFillStyle &other)
    : TorvelFillStyle(other.color(), other.bgColor(), other.m_pattern, other.m_manager)
{
}

TorvelFillStyle::~TorvelFillStyle()
{
    // The connected lambda holds this pointer. Without the disconnect, a later change of the
    // setting would call into a destroyed style.
    QObject::disconnect(m_settingsConnection);
}

void TorvelFillStyle::connectSettings()
{
    auto *settings = serviceLocator.get<TypedSettings>();
    // Without settings there is nothing to listen to, and the resolution once read is kept for the
    // life of the style.
    if (!settings)
        return;
    const QString key = settings->list().name(DefaultSettingsList::PhysicalScreenSize);
    // A new physical screen size makes the cached resolution stale. It is only marked invalid
    // here, and physicalDpi() asks for it again at the next drawing.
    m_settingsConnection = QObject::connect(settings->getEmitter(key), &SettingsEmitter::changed, [this] {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_physicalDpiValid = false;
        m_physicalDpi = 0.0;
    });
}

QString TorvelFillStyle::class_id() const
{
    return QStringLiteral("TorvelFillStyle");
}

TorvelFillStyle *TorvelFillStyle::clone() const
{
    return new TorvelFillStyle(*this);
}

// The cached texture doesn't record which colours or pattern it was made from, so each method that
// changes them must call this.
void TorvelFillStyle::clearTexture()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_texture = QImage();
}

void TorvelFillStyle::setColor(const QColor &color)
{
    m_color = color;
    clearTexture();
}

void TorvelFillStyle::setBgColor(const QColor &color)
{
    m_bgColor = color;
    clearTexture();
}

void TorvelFillStyle::setFillStyle(int pattern)
{
    m_pattern = pattern;
    clearTexture();
}

bool TorvelFillStyle::isVisible() const
{
    return PolygonFillStyle::isVisible() && m_pattern != NoFill;
}

// Two solid red fills with different backgrounds are equal.
bool TorvelFillStyle::isEqual_impl(const render::Style *other) const
{
    const auto *fill = dynamic_cast<const TorvelFillStyle *>(other);
    if (!fill || m_color != fill->m_color || m_pattern != fill->m_pattern)
        return false;
    // The background shows only through a pattern picture.
    return m_pattern == NoFill || m_pattern == SolidFill || bgColor() == fill->bgColor();
}

mimap::TABBrushDef TorvelFillStyle::mitabStyle() const
{
    mimap::TABBrushDef brush;
    brush.refCount = 0;
    brush.fillPattern = uint8_t(m_pattern & 0xFF);
    // The definition has just a flag for transparency: alpha 127 is written as transparent and 128
    // as opaque.
    brush.transparentFill = bgColor().alpha() < 128 ? 1 : 0;
    brush.rgbFGColor = int32_t(color().rgb() & 0xFFFFFF);
    brush.rgbBGColor = int32_t(bgColor().rgb() & 0xFFFFFF);
    return brush;
}

QString TorvelFillStyle::toOgrString() const
{
    // A fully transparent background is left out: red with pattern 5 gives
    // BRUSH(fc:#ff0000,id:"torvel-brush-5").
    const QString background = bgColor().alpha() != 0 ? QStringLiteral("bc:%1,").arg(bgColor().name()) : QString();
    return QStringLiteral("BRUSH(fc:%1,%2id:\"torvel-brush-%3\")").arg(color().name(), background).arg(m_pattern);
}

QPixmap TorvelFillStyle::createTexture() const
{
    if (m_pattern == NoFill)
        return QPixmap();
    const QImage picture = m_manager->fillImage(m_pattern);
    return picture.isNull() ? QPixmap() : QPixmap::fromImage(tinted(picture, color(), bgColor()));
}

// The source is asked once and the answer kept until the settings connection marks it invalid.
double TorvelFillStyle::physicalDpi() const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (!m_physicalDpiValid) {
        m_physicalDpi = m_dpiSource();
        m_physicalDpiValid = true;
    }
    return m_physicalDpi;
}

// The texture is kept at the picture's own size, because each drawing may need a different scale.
// The returned QImage shares its data, so it stays valid if another thread clears the cache.
QImage TorvelFillStyle::texture(const QImage &picture) const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_texture.isNull())
        m_texture = tinted(picture, color(), bgColor());
    return m_texture;
}

// Returns null when there is nothing to paint. Otherwise the pointer leads either to the thread's
// solid brush or into made, so made must live until the fill is done, and the pointer shouldn't be
// kept for later. The bounds come as a function because they are worked out only when the pattern
// is anchored to the polygon.
template <class Bounds>
const QBrush *TorvelFillStyle::brushFor(const cs::CoordSystemPtr &system, const Bounds &exteriorBounds,
                                        const render::Context &ctx, std::optional<QBrush> &made) const
{
    if (m_pattern == NoFill || !ctx.painter())
        return nullptr;
    if (m_pattern == SolidFill) {
        // One brush a thread: making one for every polygon cost an allocation,
        // and even an empty one counts references to a brush all threads share.
        thread_local QBrush solid(Qt::SolidPattern);
        if (solid.color() != color())
            solid.setColor(color());
        return &solid;
    }
    const QImage picture = m_manager->fillImage(m_pattern);
    // A pattern without a picture is filled with the plain background colour.
    if (picture.isNull())
        return &made.emplace(bgColor(), Qt::SolidPattern);
    const QImage image = texture(picture);
    // At 192 dpi on a 96 dpi screen k is 2 and an 8x8 tile becomes 16x16. At 4 dpi the 8 pixels
    // come to 0.33, which rounds to 0 and is raised to 1.
    const double k = ctx.dpi() / physicalDpi();
    // A tile never shrinks below one pixel: an empty texture would draw unpredictably.
    const QSize size(std::max(1, qRound(image.width() * k)), std::max(1, qRound(image.height() * k)));
    QBrush &brush = made.emplace(image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const auto anchorToPolygon = [&] {
        const QRectF bounds = exteriorBounds();
        brush.setTransform(QTransform::fromTranslate(bounds.x(), bounds.y()));
    };
    // AnchorToPolygon starts the tiles at the corner of the polygon's bounds, so the pattern moves
    // with the shape. AnchorToOrigin leaves the brush untransformed.
    switch (ctx.patternAnchoring()) {
    case render::Context::AnchorToPolygon: anchorToPolygon(); break;
    case render::Context::AnchorToOrigin: break;
    default:
        if (const render::Viewport *viewport = ctx.viewport()) {
            // The tiles start at the device position of the coordinate system's centre, which is
            // the same for all polygons of that system. Neighbours therefore share one continuous
            // pattern that follows the map when the view moves. Without a system the point (0, 0)
            // is used.
            const QPointF anchor = viewport->mapToDevice(system ? system->rectNumericOrvex().center() : QPointF());
            brush.setTransform(QTransform::fromTranslate(anchor.x(), anchor.y()));
        } else {
            anchorToPolygon();
        }
    }
    return &brush;
}

void TorvelFillStyle::drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const render::Context &ctx) const
{
    // Declared outside the if so that a brush built in it is still alive during the fill.
    std::optional<QBrush> made;
    if (!polygon)
        return;
    if (const QBrush *brush = brushFor(polygon->coordSystem(), [&] { return polygon->boundingRect(); }, ctx, made))
        fillPolygonCommon(polygon, *brush, ctx);
}

void TorvelFillStyle::drawDevicePolygon(const render::DeviceShape &shape, int part, const render::Context &ctx) const
{
    std::optional<QBrush> made;
    // The first ring of the part gives the bounds, so the other rings needn't be measured.
    if (const QBrush *brush = brushFor(shape.coordSystem(), [&] { return shape.ringBounds(shape.firstRing(part)); }, ctx, made))
        fillDevicePolygon(shape, part, *brush, ctx);
}

void TorvelFillStyle::save(serialization::OutputArchive &archive, quint16) const
{
    // The keys and their numbers must match those in load().
    serialization::saveNestedItem(archive, serialization::ItemKey("color", 0), m_color);
    serialization::saveNestedItem(archive, serialization::ItemKey("bgcolor", 1), m_bgColor);
    serialization::saveItem(archive, serialization::ItemKey("pattern", 2), m_pattern);
}

void TorvelFillStyle::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, serialization::ItemKey("color", 0), m_color);
    serialization::loadNestedItem(archive, serialization::ItemKey("bgcolor", 1), m_bgColor);
    serialization::loadItem(archive, serialization::ItemKey("pattern", 2), m_pattern);
    // load() writes the fields directly and not through the setters, so it has to drop the old
    // texture itself.
    clearTexture();
}

// Extension --------------------------------------------------------------------

TorvelFillStyleExtension::TorvelFillStyleExtension() : StyleExtensionTemplateBase(translation()) {}

// The context is spelled out because translate() finds the text by context and source string
// together, so a change to either loses the translation.
QString TorvelFillStyleExtension::translation()
{
    return QCoreApplication::translate("norvia::TorvelFillStyleExtension", "Стиль заливки площадных объектов Torvel");
}

} // namespace norvia
