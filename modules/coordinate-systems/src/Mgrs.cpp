/*
 * Converts a point of a chosen coordinate system into an MGRS string. A projected system is held
 * as a transform to latitude and longitude, while a geographic one needs none and its coordinates
 * are used as degrees. getMGRSString checks the point against the source bounds, transforms it,
 * checks the geographic window and then calls GEOTRANS. A point outside the limits, a failed
 * transform or a conversion error gives an empty string, and the conversion error is also logged.
 */
#include "norvia/cs/Mgrs.h"

#include "norvia/cs/CoordTransform.h"
#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>

#include <CoordinateConversionException.h>
#include <CoordinateType.h>
#include <ErrorMessages.h>
#include <GeodeticCoordinates.h>
#include <MGRS.h>
#include <MGRSorUSNGCoordinates.h>

#include <proj.h>

#include <QCoreApplication>
#include <QRectF>

#include <cstring>
#include <memory>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::Mgrs", text); }

// Given as x, y, width and height: longitude from -180 to 360 and latitude from -90 to 90.
const QRectF kGeographicWindow(-180, -90, 540, 180);

// The error bits of the published routine, from the messages GEOTRANS 3 throws.
int errorCode(const char *message)
{
    using MSP::CCS::ErrorMessages;
    // The exception is matched by its text, so each GEOTRANS message is paired here with the code
    // that errorMsg understands.
    const std::pair<const char *, int> codes[] = {
        {ErrorMessages::latitude, 1},       {ErrorMessages::longitude, 2},         {ErrorMessages::mgrsString, 4},
        {ErrorMessages::precision, 8},      {ErrorMessages::semiMajorAxis, 16},    {ErrorMessages::ellipsoidFlattening, 32},
        {ErrorMessages::easting, 64},       {ErrorMessages::northing, 128},        {ErrorMessages::zone, 256},
        {ErrorMessages::hemisphere, 512},
    };
    for (const auto &[text, code] : codes)
        if (message && std::strcmp(message, text) == 0)
            return code;
    // A null or unknown message gives -1, which makes the caller log the raw text.
    return -1;
}

} // namespace

Mgrs::Mgrs(const CoordSystemPtr &cs) { setCoordSystem(cs); }

Mgrs::~Mgrs() = default;

void Mgrs::setCoordSystem(const CoordSystemPtr &cs)
{
    // The system must not be null. An empty m_transform is the mark of a geographic system for the
    // other methods.
    if (cs->isLatLong())
        m_transform.reset();
    else
        m_transform = std::make_shared<CoordTransform>(cs, OrvexFactory::defaultOrvexFactory()->LatLongCoordSystem());
}

CoordSystemPtr Mgrs::coordSystem() const
{
    // A geographic system passed to setCoordSystem is not kept; the default factory's one is
    // returned in its place.
    return m_transform ? m_transform->sourceCoordSystem() : OrvexFactory::defaultOrvexFactory()->LatLongCoordSystem();
}

QString Mgrs::errorMsg(int code) const
{
    // Takes one code at a time: a sum such as 3 falls through to the unknown code message.
    switch (code) {
    case 1: return tr("Широта не попадает в допустимые пределы (от -90 до 90 градусов)");
    case 2: return tr("Долгота не попадает в допустимые пределы (от -180 до 360 градусов)");
    case 4: return tr("Ошибка строки MGRS: строка слишком длинная, слишком короткая или содержит ошибки");
    case 8: return tr("Точность должна быть между 0 и 5 включительно");
    case 16: return tr("Величина большой полуоси отрицательная или равна нулю");
    case 32: return tr("Обратный коэффициент сжатия не попадает в допустимые пределы (от 250 до 350)");
    case 64:
        return tr("Координата восточного положения не попадает в допустимые пределы (от 100,000 до 900,000 метров для UTM) "
                  "(от 0 до 4,000,000 метров для UPS)");
    case 128:
        return tr("Координата северного положения не попадает в допустимые пределы (от 0 до 10,000,000 метров для UTM) "
                  "(от 0 до 4,000,000 метров для UPS)");
    case 256: return tr("Номер зоны не попадает в допустимые пределы (от 1 до 60)");
    case 512: return tr("Не задано полушарие (должно быть 'N' или 'S')");
    default: return tr("Неизвестный код ошибки %1").arg(code);
    }
}

QString Mgrs::getMGRSString(double x, double y) const
{
    QPointF geo(x, y);
    if (m_transform && m_transform->sourceCoordSystem()) {
        // The bounds are in source units, so this test has to come before the transform overwrites
        // geo.
        if (!m_transform->sourceCoordSystem()->rectNumericOrvex().contains(geo))
            return {};
        if (!m_transform->forward(QPointF(x, y), geo))
            return {};
    }
    if (!kGeographicWindow.contains(geo))
        return {};

    // The axis and flattening below are those of the WGS 84 ellipsoid.
    char code[] = "WE";
    MSP::CCS::MGRS routine(6378137.0, 1.0 / 298.257223563, code);
    // Longitude goes first, and both angles are in radians: 90 degrees becomes about 1.5708.
    MSP::CCS::GeodeticCoordinates point(MSP::CCS::CoordinateType::geodetic, proj_torad(geo.x()), proj_torad(geo.y()));
    try {
        // The returned object belongs to the caller, so it is held by a unique_ptr while its text
        // is copied into the QString.
        const std::unique_ptr<MSP::CCS::MGRSorUSNGCoordinates> result(routine.convertFromGeodetic(&point, m_precision));
        return QString::fromLatin1(result->MGRSString());
    } catch (MSP::CCS::CoordinateConversionException &e) {
        const int errorBits = errorCode(e.getMessage());
        LOG_ERROR().noquote() << tr("mgrs: %1")
                                     .arg(errorBits > 0 ? errorMsg(errorBits) : QString::fromLatin1(e.getMessage()));
        return {};
    }
}

} // namespace norvia::cs
