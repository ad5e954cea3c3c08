#pragma once
// What a map tells the panels that show its objects: the units lengths and
// areas are computed in and the decimals distances are shown with.

#include <norvia/cs/LinearUnit.h>

namespace norvia::render {

class MapProperties
{
public:
    MapProperties() = default;
    MapProperties(const cs::MapCalcUnits &calcUnits, int distanceDigits)
        : m_calcUnits(calcUnits), m_distanceDigits(distanceDigits)
    {
    }

    const cs::MapCalcUnits &mapCalcUnits() const { return m_calcUnits; }
    void setMapCalcUnits(const cs::MapCalcUnits &units) { m_calcUnits = units; }
    const cs::LinearUnit &distanceUnit() const { return m_calcUnits.distanceUnit(); }
    const cs::LinearUnit &areaUnit() const { return m_calcUnits.areaUnit(); }
    void setDistanceUnit(const cs::LinearUnit &unit) { m_calcUnits.setDistanceUnit(unit); }
    void setAreaUnit(const cs::LinearUnit &unit) { m_calcUnits.setAreaUnit(unit); }
    int distanceDigitsAfterPoint() const { return m_distanceDigits; }
    void setDistanceDigitsAfterPoint(int digits) { m_distanceDigits = digits; }

private:
    cs::MapCalcUnits m_calcUnits;
    int m_distanceDigits = 2;
};

} // namespace norvia::render
