/*
 * Finds a coordinate system for a model and translates units and points between the library and
 * the application. readBestOrvex queries the model with this object as receiver; onCoordSystem
 * records a system in m_system, and failures are kept in m_pending. The caller decides afterwards
 * between rethrowException and logTraceException. If no system is found, one is built from the
 * model's linear units.
 */
#include <norvia/drawings/DwgDgnGeoServices.h>

#include <norvia/drawings/DwgDgnErrors.h>

#include <norvia/Logger.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCoreApplication>
#include <QRectF>

namespace norvia::drawings {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("DwgDgnGeoServices", text);
}

// One replaced unit: library is the code to match and norvia the code returned for it, while the
// two texts serve only the warning. The numbers are those of norviaLinearUnitCode, so 2 stands for
// inches and 7 for metres.
struct Substitute
{
    int library;
    int norvia;
    const char *from;
    const char *to;
};

// Library units the catalogue lacks, by the nearest it has.
const Substitute kSubstitutes[] = {
    {DwgDgn::Units_Microinches, 2, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "микродюймы"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "дюймы")},
    {DwgDgn::Units_Mils, 2, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "тысячные"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "дюймы")},
    {DwgDgn::Units_Angstroms, 5, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "ангстремы"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "миллиметры")},
    {DwgDgn::Units_Nanometers, 5, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "нанометры"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "миллиметры")},
    {DwgDgn::Units_Microns, 5, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "микроны"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "миллиметры")},
    {DwgDgn::Units_Decimeters, 7, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "дециметры"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "метры")},
    {DwgDgn::Units_Decameters, 7, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "декаметры"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "метры")},
    {DwgDgn::Units_Hectometers, 7, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "гектометры"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "метры")},
    {DwgDgn::Units_Gigameters, 1, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "гигаметры"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "километры")},
    {DwgDgn::Units_AstronomicalUnits, 1, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "астрономические единицы"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "километры")},
    {DwgDgn::Units_LightYears, 1, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "световые годы"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "километры")},
    {DwgDgn::Units_Parsecs, 1, QT_TRANSLATE_NOOP("DwgDgnGeoServices", "парсеки"),
     QT_TRANSLATE_NOOP("DwgDgnGeoServices", "километры")},
};

} // namespace

DwgDgnGeoServices::DwgDgnGeoServices() : m_factory(cs::OrvexFactory::defaultOrvexFactory())
{
}

void DwgDgnGeoServices::onCoordSystem(const wchar_t *wkt)
{
    try {
        m_system = m_factory->createFromWkt(QString::fromWCharArray(wkt ? wkt : L""));
    } catch (...) {
        // m_system stays as it was, so readBestOrvex falls back to the units and the reason is
        // kept for the caller.
        m_pending = std::current_exception();
    }
}

void DwgDgnGeoServices::onError()
{
    // Thrown and caught on the spot, since std::current_exception needs an exception being
    // handled. A later failure replaces the one kept before.
    try {
        throw DwgDgnErrorHandler(translated(QT_TRANSLATE_NOOP("DwgDgnGeoServices", "Чтение геоданных")))
            .collect()
            .exception();
    } catch (...) {
        m_pending = std::current_exception();
    }
}

// Tries the system set beforehand, then the model's own, then a non-earth one made from its units.
// The result is false only for the last, although m_system is set then too, so a second call would
// return true.
bool DwgDgnGeoServices::readBestOrvex(DwgDgn::Model &model)
{
    if (m_system)
        return true;
    model.queryCoordSystem(this);
    if (m_system)
        return true;
    m_system = m_factory->createNonEarth(norviaLinearUnitCode(model.linearUnits()), QRectF(0, 0, 0, 0));
    return false;
}

void DwgDgnGeoServices::rethrowException() const
{
    if (m_pending)
        std::rethrow_exception(m_pending);
}

void DwgDgnGeoServices::logTraceException() const
{
    if (!m_pending)
        return;
    // traceFatalError takes no argument, so the kept exception is made the current one again
    // before it is called.
    try {
        std::rethrow_exception(m_pending);
    } catch (...) {
        LOG_ERROR() << qPrintable(ErrorTracer::traceFatalError().join(QLatin1Char('\n')));
    }
}

// Gives a direct match, a replacement from kSubstitutes with a warning, or 7, metres, for a failed
// query or an unknown unit. Decimetres, for example, miss the switch and come back as 7 from the
// table.
int norviaLinearUnitCode(DwgDgn::LinearUnitCode code)
{
    switch (code) {
    case DwgDgn::Units_Inches: return 2;
    case DwgDgn::Units_Feet: return 3;
    case DwgDgn::Units_Miles: return 0;
    case DwgDgn::Units_Millimeters: return 5;
    case DwgDgn::Units_Centimeters: return 6;
    case DwgDgn::Units_Meters: return 7;
    case DwgDgn::Units_Kilometers: return 1;
    case DwgDgn::Units_Yards: return 4;
    case DwgDgn::Units_Error: {
        const QStringList parts =
            DwgDgnErrorHandler(
                translated(QT_TRANSLATE_NOOP("DwgDgnGeoServices", "Ошибка при получении единиц измерения DWG-DGN")))
                .collect()
                .parts();
        LOG_ERROR() << parts;
        return 7;
    }
    default: break;
    }
    for (const Substitute &substitute : kSubstitutes) {
        if (substitute.library == code) {
            LOG_WARNING() << qPrintable(
                translated(QT_TRANSLATE_NOOP("DwgDgnGeoServices",
                                             "DWG-DGN: единицы измерения '%1' не поддерживаются. Заменено на '%2'"))
                    .arg(translated(substitute.from), translated(substitute.to)));
            return substitute.norvia;
        }
    }
    LOG_WARNING() << qPrintable(
        translated(QT_TRANSLATE_NOOP("DwgDgnGeoServices", "Неизвестные единицы измерения DWG-DGN")));
    return 7;
}

QString toString(const TesquoVersion &version)
{
    // The casts print the bytes as numbers: 4, 1, 0 and 12 give 4.1.0.12.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(int(version.bytes[0]))
        .arg(int(version.bytes[1]))
        .arg(int(version.bytes[2]))
        .arg(int(version.bytes[3]));
}

vmath::vec2<double> &operator<<(vmath::vec2<double> &target, const QPointF &point)
{
    target.x = point.x();
    target.y = point.y();
    return target;
}

// Lets a temporary be filled in one expression. Inside, target is an lvalue, so the body calls the
// overload above, and the result is returned by value because the temporary does not outlive the
// expression.
vmath::vec2<double> operator<<(vmath::vec2<double> &&target, const QPointF &point)
{
    return target << point;
}

QPointF &operator<<(QPointF &target, const vmath::vec2<double> &point)
{
    target.setX(point.x);
    target.setY(point.y);
    return target;
}

QPointF operator<<(QPointF &&target, const vmath::vec2<double> &point)
{
    return target << point;
}

} // namespace norvia::drawings
