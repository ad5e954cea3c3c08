#pragma once
// The units new maps measure distances and areas in.

#include <norvia/cs/LinearUnit.h>

#include <optional>

namespace norvia::render {

class UnitManager
{
public:
    // Kilometres and square kilometres unless set; the catalogue's rows are
    // read on first use (an invalid unit while it has none).
    cs::LinearUnit defaultDistanceUnit() const;
    cs::LinearUnit defaultAreaUnit() const;
    void setDefaultDistanceUnit(const cs::LinearUnit &unit) { m_distance = unit; }
    void setDefaultAreaUnit(const cs::LinearUnit &unit) { m_area = unit; }

private:
    std::optional<cs::LinearUnit> m_distance;
    std::optional<cs::LinearUnit> m_area;
};

} // namespace norvia::render
