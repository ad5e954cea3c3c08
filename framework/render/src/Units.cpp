/*
 * Converts lengths and sizes between pixels, points and millimetres, and finds the screen
 * resolution this needs. Conversions go through device units: a value is multiplied by the unit's
 * inches and the dpi, or divided by them on the way back. Each unit exists once and is compared by
 * address. UnitValue and UnitSize pair numbers with such a unit and are saved by the unit's id,
 * which loading resolves again.
 */
#include <norvia/render/Units.h>

#include <norvia/serialization/Serialization.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <cmath>

namespace norvia::render {

namespace {

constexpr double FallbackDpi = 96.0;

QScreen *primaryScreen()
{
    // Screens exist only under a QGuiApplication; a console application, or no application object
    // at all, gives null here.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

double effectiveDpi(double dpi)
{
    // NaN stands for "no dpi given" and selects the logical dpi of the primary screen.
    return std::isnan(dpi) ? defaultScreenLogicalDpi() : dpi;
}

bool sameValue(double a, double b)
{
    // The tolerance is relative, about 1e-12 of the smaller value: 2 and 2 + 1e-13 are equal, 2
    // and 2 + 1e-11 are not. Nothing but zero equals zero. The first test is needed for equal
    // infinities, whose difference is NaN.
    return a == b || std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

namespace {

bool usable(double dpi)
{
    return dpi > 0.0 && std::isfinite(dpi);
}

// The screen height in millimetres that the user stated, for screens that
// report their size wrongly.
double statedDpi(const QScreen &screen)
{
    const auto *settings = serviceLocator.get<TypedSettings>();
    const QSizeF size = settings ? settings->value(DefaultSettingsList::PhysicalScreenSize).toSizeF() : QSizeF();
    // A screen 1080 pixels high and stated as 270 mm gives 1080 / (270 / 25.4) = 101.6 dpi. Zero
    // means that no height was stated, and the caller then goes on to the size the screen reports.
    return size.height() > 0.0 ? screen.size().height() / (size.height() / 25.4) : 0.0;
}

} // namespace

// The settings are read on the GUI thread only; drawing threads get the
// value the GUI thread found last.
double defaultScreenPhysicalDpi()
{
    static std::atomic<double> lastOnGuiThread{0.0};
    QScreen *screen = primaryScreen();
    const bool guiThread = screen && QThread::currentThread() == QCoreApplication::instance()->thread();
    // The initial 0.0 is not usable, so until the GUI thread has made its first call other threads
    // go on to the screen's reported value or the fallback.
    if (!guiThread && usable(lastOnGuiThread.load()))
        return lastOnGuiThread.load();
    double dpi = guiThread ? statedDpi(*screen) : 0.0;
    if (!usable(dpi))
        dpi = screen ? screen->physicalDotsPerInchY() : 0.0;
    if (!usable(dpi))
        dpi = FallbackDpi;
    // Other threads must not store their result, since it leaves out the stated size and would
    // replace the better value.
    if (guiThread)
        lastOnGuiThread.store(dpi);
    return dpi;
}

double defaultScreenLogicalDpi()
{
    QScreen *screen = primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0.0 && std::isfinite(dpi) ? dpi : FallbackDpi;
}

QString mbColorStr(const QColor &color)
{
    const QRgb rgb = color.rgb();
    // Packs the colour as red * 65536 + green * 256 + blue in decimal and drops alpha: (255, 128,
    // 0) becomes "16744448".
    return QString::number(quint32(qRed(rgb)) * 65536u + quint32(qGreen(rgb)) * 256u + quint32(qBlue(rgb)));
}

// Only the pointer to the name is kept, so it must be a string that lives as long as the unit,
// such as a literal. Translation happens in name(), at each call.
Unit::Unit(const char *id, const char *name, double inches)
    : m_id(QString::fromLatin1(id)), m_name(name), m_inches(inches) {}

const Unit &Unit::pixel()
{
    // The function-local static gives the unit one address for the whole run, which the
    // comparisons by pointer depend on.
    static const Unit unit("px", QT_TRANSLATE_NOOP("norvia::render::Unit", "пиксели"), 0.0);
    return unit;
}

const Unit &Unit::point()
{
    static const Unit unit("pt", QT_TRANSLATE_NOOP("norvia::render::Unit", "пункты"), 1.0 / 72.0);
    return unit;
}

const Unit &Unit::millimeter()
{
    static const Unit unit("mm", QT_TRANSLATE_NOOP("norvia::render::Unit", "миллиметры"), 1.0 / 25.4);
    return unit;
}

QList<const Unit *> Unit::units()
{
    return {&pixel(), &point(), &millimeter()};
}

const Unit *Unit::byId(const QString &id)
{
    // The id has to match exactly, including case; an unknown one gives null.
    for (const Unit *unit : units())
        if (unit->id() == id)
            return unit;
    return nullptr;
}

QString Unit::name() const
{
    return QCoreApplication::translate("norvia::render::Unit", m_name);
}

double Unit::toDeviceUnits(double value, double dpi) const
{
    // Device units ignore the dpi. Otherwise 10 mm at 254 dpi become 10 / 25.4 * 254 = 100 pixels.
    return isDeviceUnit() ? value : value * m_inches * effectiveDpi(dpi);
}

double Unit::fromDeviceUnits(double value, double dpi) const
{
    return isDeviceUnit() ? value : value / (m_inches * effectiveDpi(dpi));
}

double Unit::conversion(const Unit &other, double dpi) const
{
    // The same unit gives exactly 1, without the rounding of a trip through device units.
    if (&other == this)
        return 1.0;
    // Between two physical units the dpi cancels out: a millimetre is 72 / 25.4, about 2.83
    // points, at any resolution. It matters only when one side is pixels.
    return other.fromDeviceUnits(toDeviceUnits(1.0, dpi), dpi);
}

// A null unit is replaced by pixels, so the other methods can use m_unit without a check.
UnitValue::UnitValue(const Unit *unit, double value) : m_unit(unit ? unit : &Unit::pixel()), m_value(value) {}

double UnitValue::toDeviceUnits(double dpi) const
{
    return m_unit->toDeviceUnits(m_value, dpi);
}

UnitValue UnitValue::convertedTo(const Unit &unit, double dpi) const
{
    return UnitValue(unit, m_value * m_unit->conversion(unit, dpi));
}

bool UnitValue::operator==(const UnitValue &other) const
{
    // Nothing is converted: 72 points and 25.4 mm are the same length but compare as different.
    return m_unit == other.m_unit && sameValue(m_value, other.m_value);
}

UnitValue operator*(const UnitValue &value, double factor)
{
    return UnitValue(value.unit(), value.value() * factor);
}

UnitSize::UnitSize(const Unit &unit, double width, double height) : m_unit(&unit), m_size(width, height) {}

QSizeF UnitSize::toDeviceUnits(double dpi) const
{
    return {m_unit->toDeviceUnits(width(), dpi), m_unit->toDeviceUnits(height(), dpi)};
}

UnitSize UnitSize::convertedTo(const Unit &unit, double dpi) const
{
    // One factor serves both sides, so the proportions are kept.
    const double k = m_unit->conversion(unit, dpi);
    return UnitSize(unit, width() * k, height() * k);
}

bool UnitSize::isEqual(const UnitSize &other) const
{
    return m_unit == other.m_unit && sameValue(width(), other.width()) && sameValue(height(), other.height());
}

namespace {

// The stored unit, or `current` when the item is absent.
const Unit *loadUnit(serialization::InputArchive &archive, const Unit *current)
{
    QString id = current->id();
    serialization::loadItem(archive, {"unit", 0}, id);
    const Unit *unit = Unit::byId(id);
    // An unknown id is an error instead of a silent change to another unit, which would alter the
    // size.
    if (!unit)
        throw serialization::InputArchiveException(QStringLiteral("Unknown unit \"%1\"").arg(id));
    return unit;
}

} // namespace

void save(serialization::OutputArchive &archive, const UnitValue &value, quint16)
{
    serialization::saveItem(archive, {"unit", 0}, value.unit()->id());
    serialization::saveItem(archive, {"value", 1}, value.value());
}

void load(serialization::InputArchive &archive, UnitValue &value, quint16)
{
    // Unit and number are read into locals and assigned together at the end, so an exception
    // leaves the old value untouched. The item names and numbers have to match those in save.
    const Unit *unit = loadUnit(archive, value.unit());
    double number = value.value();
    serialization::loadItem(archive, {"value", 1}, number);
    value = UnitValue(unit, number);
}

void save(serialization::OutputArchive &archive, const UnitSize &size, quint16)
{
    serialization::saveItem(archive, {"unit", 0}, size.unit()->id());
    serialization::saveItem(archive, {"width", 1}, size.width());
    serialization::saveItem(archive, {"height", 2}, size.height());
}

void load(serialization::InputArchive &archive, UnitSize &size, quint16)
{
    const Unit *unit = loadUnit(archive, size.unit());
    double width = size.width();
    double height = size.height();
    serialization::loadItem(archive, {"width", 1}, width);
    serialization::loadItem(archive, {"height", 2}, height);
    size = UnitSize(*unit, width, height);
}

} // namespace norvia::render
