/*
 * Turns a coordinate system into its text name and back, pairing a null system with an empty
 * string both ways.
 */
#include <norvia/gui/mxp/CoordSystemNames.h>

#include <norvia/cs/CoordSystemText.h>

namespace norvia::gui::mxp {

QString csToString(const cs::CoordSystemPtr &system)
{
    return system ? cs::csInternalToString(system) : QString();
}

cs::CoordSystemPtr orvexFromSrsName(const QString &srsName)
{
    if (srsName.isEmpty())
        return nullptr;
    return cs::csStringToInternal(srsName);
}

} // namespace norvia::gui::mxp
