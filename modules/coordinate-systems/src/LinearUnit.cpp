/*
 * Describes units of length and area and values measured in them. A LinearUnitValue gets its unit
 * from the catalogue of the default OrvexFactory, which is asked for a linear unit first and an
 * area unit second. Ranges of unit codes tell the two kinds apart, and one table of pairs leads
 * from either kind to its counterpart.
 */
#include "norvia/cs/LinearUnit.h"

#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace norvia::cs {

namespace {

// (linear, area) pairs; the rod goes with the rood, not with the square rod.
constexpr std::array<std::pair<int, int>, 13> kUnitPairs{{
    {LinearUnit::Miles, LinearUnit::SquareMiles},
    {LinearUnit::Kilometers, LinearUnit::SquareKilometers},
    {LinearUnit::Inches, LinearUnit::SquareInches},
    {LinearUnit::Feet, LinearUnit::SquareFeet},
    {LinearUnit::Yards, LinearUnit::SquareYards},
    {LinearUnit::Millimeters, LinearUnit::SquareMillimeters},
    {LinearUnit::Centimeters, LinearUnit::SquareCentimeters},
    {LinearUnit::Meters, LinearUnit::SquareMeters},
    {LinearUnit::SurveyFeet, LinearUnit::SquareSurveyFeet},
    {LinearUnit::NauticalMiles, LinearUnit::SquareNauticalMiles},
    {LinearUnit::Links, LinearUnit::SquareLinks},
    {LinearUnit::Chains, LinearUnit::SquareChains},
    {LinearUnit::Rods, LinearUnit::Roods},
}};

std::string unknownUnitMessage(const QString &unit)
{
    return QCoreApplication::translate("norvia::cs::LinearUnit", "Неизвестная единица измерения: %1")
        .arg(unit)
        .toStdString();
}

// A missing factory or catalogue ends in the same UnknownUnitException as a code neither list
// knows, so values can be built only once the factory is set up.
LinearUnit catalogueUnit(LinearUnit::MIUnitCode code)
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    const auto catalogue = factory ? factory->projectionParamsManager() : nullptr;
    if (catalogue) {
        if (const LinearUnit *unit = catalogue->unitByID(code, std::nothrow))
            return *unit;
        if (const LinearUnit *unit = catalogue->areaUnitByID(code, std::nothrow))
            return *unit;
    }
    throw UnknownUnitException(static_cast<int>(code));
}

} // namespace

UnknownUnitException::UnknownUnitException(const QString &unit) : std::logic_error(unknownUnitMessage(unit)) {}

UnknownUnitException::UnknownUnitException(int code)
    : std::logic_error(unknownUnitMessage(QLatin1Char('#') + QString::number(code)))
{
}

LinearUnit::LinearUnit(const QString &name, const QString &description, double conversion)
    : m_description(description)
{
    // Both setters check their argument, so a unit with an empty name or a negative factor cannot
    // be constructed.
    setName(name);
    setConversion(conversion);
}

void LinearUnit::setName(const QString &name)
{
    if (name.isEmpty())
        throw std::invalid_argument("name");
    m_name = name;
}

void LinearUnit::setConversion(double conversion)
{
    // Zero is accepted; the old factor stays when this throws.
    if (conversion < 0)
        throw std::invalid_argument("conversion");
    m_conversion = conversion;
}

// Decided by the localized name being exactly the degree sign, not by the unit code.
bool LinearUnit::isDegree() const { return m_localizedName == QChar(0x00B0); }

// Tests the ends of two ranges, so a new linear code has to fall inside one of them to be
// recognised.
bool LinearUnit::isLinearCode(int code) { return (code >= Miles && code <= NauticalMiles) || (code >= Links && code <= Rods); }

bool LinearUnit::isAreaCode(int code)
{
    return (code >= SquareMiles && code <= SquareNauticalMiles) || code == Acres || code == Hectares
        || (code >= SquareLinks && code <= Roods);
}

bool LinearUnit::isLinear() const { return isLinearCode(m_unitCode); }

bool LinearUnit::isArea() const { return isAreaCode(m_unitCode); }

// A linear unit answers with its own code. Acres and hectares are area units without a pair, so
// they give InvalidUnit.
int LinearUnit::linearUnitCodeForThis() const
{
    if (isLinear())
        return m_unitCode;
    for (const auto &[linear, area] : kUnitPairs)
        if (area == m_unitCode)
            return linear;
    return InvalidUnit;
}

// The reverse look-up: an area unit answers with itself, and Rods gives Roods.
int LinearUnit::areaUnitCodeForThis() const
{
    if (isArea())
        return m_unitCode;
    for (const auto &[linear, area] : kUnitPairs)
        if (linear == m_unitCode)
            return area;
    return InvalidUnit;
}

LinearUnitValue::LinearUnitValue(double valueInUnits, LinearUnit::MIUnitCode code)
    : m_valueInUnits(valueInUnits), m_unit(catalogueUnit(code))
{
}

void LinearUnitValue::set(double valueInUnits, LinearUnit::MIUnitCode code)
{
    // Looked up first, so an unknown code throws before the number changes.
    m_unit = catalogueUnit(code);
    m_valueInUnits = valueInUnits;
}

} // namespace norvia::cs
