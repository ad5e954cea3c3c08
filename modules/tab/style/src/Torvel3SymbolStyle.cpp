/*
 * Draws numbered vector symbols in a chosen colour and point size. The extension at the end waits
 * for the Core service and then has the manager read the picture files, which are stored as raw
 * bytes by number behind a mutex. A style holds a number, not a picture: drawPoint() asks the
 * manager for it at each draw, then scales it and paints it with the style's pen and brush. The
 * rest converts the style to and from table definitions, archives and text.
 */
#include <norvia/style/Torvel3SymbolStyle.h>

#include "StyleResources.h"

#include <norvia/Core.h>
#include <norvia/PathSettings.h>
#include <norvia/di/HasDependencies.h>
#include <norvia/render/Context.h>
#include <norvia/serialization/Values.h>

#include <QPainter>

#include <algorithm>
#include <limits>

namespace norvia {

namespace {

// The two size setters go through this, while the constructors and load() store the size as they
// get it.
int clampedPointSize(int size)
{
    return std::clamp(size, Torvel3SymbolStyle::MinPointSize, Torvel3SymbolStyle::MaxPointSize);
}

} // namespace

// Symbol manager ---------------------------------------------------------------

Torvel3SymbolManager &Torvel3SymbolManager::instance()
{
    static Torvel3SymbolManager manager;
    return manager;
}

void Torvel3SymbolManager::loadSymbols(const QDir &folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.pic")});
    dir.setFilter(QDir::Files | QDir::Readable);
    const QFileInfoList entries = dir.entryInfoList();
    // The folder is listed before the lock is taken. The table and the range then change under one
    // lock, so a reader never sees a half-loaded set.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Starting values that the first file replaces: files 33 to 35 give 33 and 35. With no files
    // firstSymbol() stays far above lastSymbol(), so a loop from one to the other runs zero times.
    m_first = std::numeric_limits<int>::max();
    m_last = 0;
    for (const QFileInfo &entry : entries) {
        QPicture picture;
        // A file that can't be loaded is kept as empty bytes. Its number still widens the range,
        // and symbol() returns a null picture for it.
        const QByteArray data = picture.load(entry.absoluteFilePath()) ? QByteArray(picture.data(), int(picture.size()))
                                                                       : QByteArray();
        const int number = entry.baseName().toInt(nullptr, 10);
        m_first = std::min(m_first, number);
        m_last = std::max(m_last, number);
        m_pictures.insert(number, data);
    }
}

QPicture Torvel3SymbolManager::symbol(int number) const
{
    QPicture picture;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_pictures.constFind(number);
    // setData() copies the bytes, so the returned picture stays usable after the lock is released,
    // even if the table is loaded again.
    if (it != m_pictures.constEnd() && !it->isEmpty())
        picture.setData(it->constData(), uint(it->size()));
    return picture;
}

int Torvel3SymbolManager::firstSymbol() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first - 1;
}

int Torvel3SymbolManager::lastSymbol() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

// Symbol style -------------------------------------------------------------------

Torvel3SymbolStyle::Torvel3SymbolStyle() : Torvel3SymbolStyle(12, 36, Qt::black) {}

Torvel3SymbolStyle::Torvel3SymbolStyle(int pointSize, int symbol, const QColor &color)
    : m_pointSize(pointSize), m_symbol(symbol), m_color(color)
{
}

// The number here is one higher than in the table definition: symbolNo 34 becomes 35, and
// getTorvelStyle() turns it back into 34. QColor made from a QRgb ignores the alpha bits, so the
// colour is opaque.
Torvel3SymbolStyle::Torvel3SymbolStyle(const mimap::TABSymbolDef &symbol)
    : Torvel3SymbolStyle(symbol.pointSize, quint16(symbol.symbolNo + 1), QColor(QRgb(symbol.rgbColor)))
{
}

QString Torvel3SymbolStyle::class_id() const
{
    return QStringLiteral("Torvel3SymbolStyle");
}

Torvel3SymbolStyle *Torvel3SymbolStyle::clone() const
{
    return new Torvel3SymbolStyle(*this);
}

// A size out of range is clamped and still reported as accepted.
bool Torvel3SymbolStyle::setPointSize(int size)
{
    m_pointSize = clampedPointSize(size);
    return true;
}

render::UnitSize Torvel3SymbolStyle::unitSize() const
{
    return render::UnitSize(render::Unit::point(), m_pointSize);
}

// Just the height counts. It is rounded to whole points before clamping, so 11.6 points become 12.
void Torvel3SymbolStyle::setUnitSize(const render::UnitSize &size)
{
    m_pointSize = clampedPointSize(qRound(size.convertedTo(render::Unit::point()).height()));
}

bool Torvel3SymbolStyle::isEqual_impl(const render::Style *other) const
{
    const auto *symbol = dynamic_cast<const Torvel3SymbolStyle *>(other);
    return symbol && m_pointSize == symbol->m_pointSize && m_symbol == symbol->m_symbol && m_color == symbol->m_color;
}

mimap::TABSymbolDef Torvel3SymbolStyle::getTorvelStyle() const
{
    mimap::TABSymbolDef def;
    def.refCount = 0;
    def.style = 0;
    // The mask removes the alpha byte: opaque red, 0xFFFF0000, is stored as 0xFF0000.
    def.rgbColor = int32_t(m_color.rgb() & 0xFFFFFF);
    def.symbolNo = int16_t(m_symbol - 1);
    def.pointSize = int16_t(m_pointSize);
    return def;
}

QString Torvel3SymbolStyle::toOgrString() const
{
    return QStringLiteral("SYMBOL(c:%1,s:%2pt,id:\"torvel-sym-35\")").arg(m_color.name()).arg(m_pointSize);
}

void Torvel3SymbolStyle::drawPoint(QPointF point, const render::Context &ctx) const
{
    // Numbers outside the drawable range paint nothing, even when a picture with that number has
    // been loaded.
    if (m_symbol < FirstDrawable || m_symbol > LastDrawable)
        return;
    QPicture picture = Torvel3SymbolManager::instance().symbol(m_symbol);
    QPainter *painter = ctx.painter();
    if (picture.isNull() || !painter)
        return;
    // The transform and the antialiasing hint are noted here and put back at the end, so the
    // caller's next drawing is not affected by them.
    const QTransform transform = painter->transform();
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    const double dpiScale = ctx.dpiScale();
    const double deviceDpi = render::Context::deviceDpi(painter->device());
    double dpi;
    // Chooses the resolution at which points become drawing units. For ScaledReference, a picture
    // of 96 dpi and a scale of 1.5 give 144.
    switch (ctx.resolutionMode()) {
    case render::Context::DeviceResolution:
        dpi = ctx.dpi() * deviceDpi / picture.logicalDpiX();
        break;
    case render::Context::ScaledReference:
        dpi = picture.logicalDpiX() * dpiScale;
        break;
    case render::Context::ContextResolution:
        dpi = ctx.dpi();
        break;
    default:
        dpi = deviceDpi * dpiScale;
    }
    const render::Unit &pt = render::Unit::point();
    // One picture unit is 0.007 of the symbol size: the 100-unit box spans 0.7 of it.
    const double k = 7.0 * pt.toDeviceUnits(m_pointSize, dpi) / 10.0 / 100.0;
    QTransform place;
    // The symbol is scaled first and moved second, because each QTransform call applies before the
    // earlier ones. Swapping the two calls would multiply the position by k as well.
    place.translate(point.x(), point.y());
    place.scale(k, k);
    // The true combines this with the painter's present transform, so the point is read in the
    // painter's current coordinates.
    painter->setTransform(place, true);
    if (!antialiased)
        painter->setRenderHint(QPainter::Antialiasing, true);
    // The pen grows with the symbol: when the point size comes to 16 device units, the width is 1
    // + 16 * 0.0625 = 2.
    QPen pen(QBrush(m_color, Qt::SolidPattern), 1.0 + pt.toDeviceUnits(m_pointSize, ctx.dpi()) * 0.0625, Qt::SolidLine,
             Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(ctx.isCosmetic());
    painter->setPen(pen);
    painter->setBrush(QBrush(m_color, Qt::SolidPattern));
    painter->drawPicture(0, 0, picture);
    if (!antialiased)
        painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setTransform(transform);
}

void Torvel3SymbolStyle::save(serialization::OutputArchive &archive, quint16) const
{
    // The keys and their numbers must stay the same as in load().
    serialization::saveItem(archive, serialization::ItemKey("size", 0), m_pointSize);
    serialization::saveItem(archive, serialization::ItemKey("symbol", 1), m_symbol);
    serialization::saveNestedItem(archive, serialization::ItemKey("color", 2), m_color);
}

void Torvel3SymbolStyle::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, serialization::ItemKey("size", 0), m_pointSize);
    serialization::loadItem(archive, serialization::ItemKey("symbol", 1), m_symbol);
    serialization::loadNestedItem(archive, serialization::ItemKey("color", 2), m_color);
}

// Extension ------------------------------------------------------------------------

Torvel3SymbolStyleExtension::Torvel3SymbolStyleExtension() : StyleExtensionTemplateBase(QObject::tr("Символы Torvel 3.0"))
{
    // The symbols are loaded from this callback because their folder is found through the path
    // settings of Core. A service of another type is ignored.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [](QObject *service) {
                                           const auto *core = qobject_cast<Core *>(service);
                                           if (!core)
                                               return;
                                           const QDir styles(style_detail::styleResourcePath(*core->pathSettings()));
                                           Torvel3SymbolManager::instance().loadSymbols(
                                               QDir(styles.absoluteFilePath(QStringLiteral("V3Compatible"))));
                                       });
}

} // namespace norvia
