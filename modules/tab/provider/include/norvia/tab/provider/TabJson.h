#pragma once
// The TAB provider's keys of a JSON data-source definition.

#include <norvia/dp/Json.h>

namespace norvia {

class TabJsonController
{
public:
    // "TabVersion"; 800 when missing or not a number.
    static int tabVersion(const dp::JsonDefinition &definition);
    static void setTabVersion(dp::JsonDefinition &definition, int version);
    // "PreserveGeometryCoordinate" (no final s); false when missing.
    static bool preserveGeometryCoordinates(const dp::JsonDefinition &definition);
    static void setPreserveGeometryCoordinates(dp::JsonDefinition &definition, bool preserve);
};

} // namespace norvia
