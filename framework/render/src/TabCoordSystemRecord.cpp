/*
 * Writes a coordinate system into a TAB file parser, first as an Orvex clause with optional bounds
 * and affine transform, then as metadata holding the system's source text.
 */
#include <norvia/render/TabCoordSystemRecord.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordSystemText.h>
#include <norvia/dp/TabFileParser.h>

namespace norvia::render {

void orvexToMetadata(const cs::CoordSystemPtr &system, dp::TabFileParser &parser)
{
    dp::TabOrvexParams params;
    if (system) {
        params.clause = system->prjStr();
        // Bounds and affine transform are passed on for non-earth systems alone. A null system
        // sends default parameters.
        if (system->isNonEarth()) {
            params.bounds = system->rectNumericOrvex();
            if (const QTransform *affine = system->affineTransform())
                params.affine = *affine;
        }
    }
    parser.setCoordSystemParams(params);

    dp::TabMetadata items = parser.metadata();
    const cs::CoordSystem::SourceType kind = system ? system->sourceData().type : cs::CoordSystem::Unknown;
    const QString kindName = cs::sourceTypeToString(kind);
    // Only kinds that csStringToInternal rebuilds at reopening are worth a record.
    if (kind != cs::CoordSystem::Prj && kindName != QLatin1String("unknown")) {
        items.setValue(dp::TabMetaKey::CoordSysText, system->sourceData().text.trimmed());
        items.setValue(dp::TabMetaKey::CoordSysType, kindName);
        // Items already in the metadata would survive a save, so an empty description is removed
        // rather than skipped.
        if (system->description().isEmpty())
            items.remove(dp::tabMetaName(dp::TabMetaKey::CoordSysDescription));
        else
            items.setValue(dp::TabMetaKey::CoordSysDescription, system->description());
    } else {
        // Clears what an earlier system may have left, so reopening does not find a text that
        // contradicts the clause.
        for (const auto key : {dp::TabMetaKey::CoordSysText, dp::TabMetaKey::CoordSysType,
                               dp::TabMetaKey::CoordSysDescription})
            items.remove(dp::tabMetaName(key));
    }
    parser.setMetadata(items);
}

} // namespace norvia::render
