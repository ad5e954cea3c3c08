/*
 * Supplies the default distance and area units: the one that was set, otherwise kilometres or
 * square kilometres.
 */
#include <norvia/render/UnitManager.h>

namespace norvia::render {

namespace {

cs::LinearUnit catalogueUnit(cs::LinearUnit::MIUnitCode code)
{
    try {
        return cs::LinearUnitValue(1.0, code).unit();
    } catch (const cs::UnknownUnitException &) {
        // An unknown code gives a default-constructed unit, so callers see no exception.
        return {};
    }
}

} // namespace

cs::LinearUnit UnitManager::defaultDistanceUnit() const
{
    return m_distance ? *m_distance : catalogueUnit(cs::LinearUnit::Kilometers);
}

cs::LinearUnit UnitManager::defaultAreaUnit() const
{
    return m_area ? *m_area : catalogueUnit(cs::LinearUnit::SquareKilometers);
}

} // namespace norvia::render
