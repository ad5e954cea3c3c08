/*
 * Reads and writes two TAB settings of a JSON definition, each getter and setter sharing one key,
 * so a value set here reads back.
 */
#include <norvia/tab/provider/TabJson.h>

#include <norvia/tab/provider/TabFileDefinition.h>

namespace norvia {

namespace {
const QString VersionKey = QStringLiteral("TabVersion");
const QString PreserveKey = QStringLiteral("PreserveGeometryCoordinate");
} // namespace

int TabJsonController::tabVersion(const dp::JsonDefinition &definition)
{
    const QJsonValue value = definition.value(VersionKey);
    // A version stored as text, such as "450", is no JSON number and gives the default, as a
    // missing key does.
    return value.isDouble() ? value.toInt() : TabFileDefinition::DefaultTabVersion;
}

void TabJsonController::setTabVersion(dp::JsonDefinition &definition, int version)
{
    definition.setValue(VersionKey, version);
}

bool TabJsonController::preserveGeometryCoordinates(const dp::JsonDefinition &definition)
{
    return definition.value(PreserveKey).toBool(false);
}

void TabJsonController::setPreserveGeometryCoordinates(dp::JsonDefinition &definition, bool preserve)
{
    definition.setValue(PreserveKey, preserve);
}

} // namespace norvia
