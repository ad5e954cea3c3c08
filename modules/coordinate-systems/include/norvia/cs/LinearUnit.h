#pragma once
// Units of distance, angle and area as the TAB family codes them. The rows
// themselves (names, conversions) come from the projection parameter
// catalogue; kind and pairing of the codes are fixed here.

#include <QString>

#include <stdexcept>

namespace norvia::cs {

// A unit name or code that the catalogue does not know.
class UnknownUnitException : public std::logic_error
{
public:
    explicit UnknownUnitException(const QString &unit);
    explicit UnknownUnitException(int code);
};

class LinearUnit
{
public:
    // Codes of the TAB family; a unit's code is kept as an int so that codes
    // outside this list (read from files) survive.
    enum MIUnitCode {
        InvalidUnit = -1,
        Miles = 0,
        Kilometers = 1,
        Inches = 2,
        Feet = 3,
        Yards = 4,
        Millimeters = 5,
        Centimeters = 6,
        Meters = 7,
        SurveyFeet = 8,
        NauticalMiles = 9,
        Degrees = 13,
        SquareMiles = 14,
        SquareKilometers = 15,
        SquareInches = 16,
        SquareFeet = 17,
        SquareYards = 18,
        SquareMillimeters = 19,
        SquareCentimeters = 20,
        SquareMeters = 21,
        SquareSurveyFeet = 22,
        SquareNauticalMiles = 23,
        Acres = 28,
        Hectares = 29,
        Links = 30,
        Chains = 31,
        Rods = 32,
        SquareLinks = 33,
        SquareChains = 34,
        SquareRods = 35,
        Perches = 36,
        Roods = 37,
    };

    // The invalid unit: empty texts, conversion 0, code -1.
    LinearUnit() = default;
    // Throws std::invalid_argument("name") for an empty name and
    // std::invalid_argument("conversion") for a negative conversion.
    LinearUnit(const QString &name, const QString &description, double conversion);

    const QString &name() const { return m_name; }
    const QString &localizedName() const { return m_localizedName; }
    const QString &description() const { return m_description; }
    // Size of one unit in metres, degrees or square metres.
    double conversion() const { return m_conversion; }
    int unitCode() const { return m_unitCode; }

    void setName(const QString &name);
    void setLocalizedName(const QString &name) { m_localizedName = name; }
    void setConversion(double conversion);
    void setUnitCode(int code) { m_unitCode = code; }

    bool isValid() const { return m_unitCode != InvalidUnit; }
    // Units are the same when their codes are; nothing else is compared.
    bool isEqual(const LinearUnit &other) const { return m_unitCode == other.m_unitCode; }
    bool operator<(const LinearUnit &other) const { return m_conversion < other.m_conversion; }

    // Judged by the localized name "°" alone, whatever the code.
    bool isDegree() const;
    bool isLinear() const;
    bool isArea() const;
    // The linear (area) code of this unit or of its partner; -1 when there is none.
    int linearUnitCodeForThis() const;
    int areaUnitCodeForThis() const;

    static bool isLinearCode(int code);
    static bool isAreaCode(int code);

private:
    QString m_name;
    QString m_localizedName;
    QString m_description;
    double m_conversion = 0.0;
    int m_unitCode = InvalidUnit;
};

// A number in a unit.
class LinearUnitValue
{
public:
    LinearUnitValue() = default;
    LinearUnitValue(double valueInUnits, const LinearUnit &unit) : m_valueInUnits(valueInUnits), m_unit(unit) {}
    // The unit from the catalogue of the default factory, linear units
    // first; throws UnknownUnitException for a code it does not know.
    LinearUnitValue(double valueInUnits, LinearUnit::MIUnitCode code);

    void set(double valueInUnits, const LinearUnit &unit)
    {
        m_valueInUnits = valueInUnits;
        m_unit = unit;
    }
    void set(double valueInUnits, LinearUnit::MIUnitCode code);

    // In metres, degrees or square metres.
    double value() const { return m_valueInUnits * m_unit.conversion(); }
    double valueInUnits() const { return m_valueInUnits; }
    const LinearUnit &unit() const { return m_unit; }

private:
    double m_valueInUnits = 0.0;
    LinearUnit m_unit;
};

// The units in which a map measures distances and areas.
class MapCalcUnits
{
public:
    MapCalcUnits() = default;
    MapCalcUnits(const LinearUnit &distance, const LinearUnit &area) : m_distance(distance), m_area(area) {}

    const LinearUnit &distanceUnit() const { return m_distance; }
    const LinearUnit &areaUnit() const { return m_area; }
    void setDistanceUnit(const LinearUnit &unit) { m_distance = unit; }
    void setAreaUnit(const LinearUnit &unit) { m_area = unit; }

    bool isNull() const { return !m_distance.isValid() && !m_area.isValid(); }
    bool isAnyNull() const { return !m_distance.isValid() || !m_area.isValid(); }

private:
    LinearUnit m_distance;
    LinearUnit m_area;
};

// The calculation units together with the unit of the map's coordinates.
class MapUnits : public MapCalcUnits
{
public:
    MapUnits() = default;
    MapUnits(const LinearUnit &coord, const LinearUnit &distance, const LinearUnit &area)
        : MapCalcUnits(distance, area), m_coord(coord) {}
    MapUnits(const LinearUnit &coord, const MapCalcUnits &calc) : MapCalcUnits(calc), m_coord(coord) {}

    const LinearUnit &coordUnit() const { return m_coord; }
    void setCoordUnit(const LinearUnit &unit) { m_coord = unit; }

    bool isNull() const { return MapCalcUnits::isNull() && !m_coord.isValid(); }
    bool isAnyNull() const { return MapCalcUnits::isAnyNull() || !m_coord.isValid(); }

private:
    LinearUnit m_coord;
};

} // namespace norvia::cs
