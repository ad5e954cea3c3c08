// The export side of the OGR provider: tables are written into shapefiles.

#include <norvia/ogr/OgrDataProvider.h>

#include <norvia/ogr/OgrTableSchemaDriver.h>
#include <norvia/ogr/ShpExportTarget.h>
#include <norvia/ogr/ShpJsonDefinitionController.h>

#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Json.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QTextCodec>

#include <stdexcept>

namespace norvia {

// The suffix is tested before the codec, so a destination without the shp suffix is refused
// whatever its settings. A shp path with an empty codec name gives Opening_NeedsSettings, the same
// answer exportFeatures gives for a codec it can't use.
int OgrDataProvider::canAcceptDestination(const dp::JsonDefinition &definition) const
{
    if (!utils::hasSuffix(QFileInfo(dp::JsonController::source(definition)), QStringLiteral("shp")))
        return dp::Opening_Refused;
    return dp::JsonController::codec(definition).isEmpty() ? dp::Opening_NeedsSettings : dp::Opening_Accepted;
}

void OgrDataProvider::adjustJsonDefinitionFromContext(dp::JsonDefinition &definition,
                                                      const dp::ProviderExportContext &context) const
{
    // The target schema of the context wins when it has attributes; an empty one falls back to the
    // source schema, so the names written into the definition come from the table being exported.
    ShpJsonDefinitionController::setAttributeNames(
        definition, *dp::attributeNames<dp::SimpleAttributeDefinition>(context.targetSchema.isEmpty()
                                                                            ? context.sourceSchema
                                                                            : dp::TableSchema(context.targetSchema)));
}

// Copies the cursor's rows one by one into a new shapefile whose schema is the source schema
// normalized by the driver. Only std::invalid_argument becomes Opening_Refused; other exceptions
// pass to the caller, with count already raised by the rows written so far.
dp::OpeningStatus OgrDataProvider::exportFeatures(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                                  dp::JsonDefinition &definition, quint64 &count)
{
    // An empty or unknown codec name gives a null codec. The test comes before the target is made,
    // so asking for settings leaves no files behind.
    QTextCodec *codec = QTextCodec::codecForName(dp::JsonController::codec(definition).toLatin1());
    ShpTableSchemaDriver driver;
    if (!codec || !driver.setTextCodec(codec))
        return dp::Opening_NeedsSettings;
    try {
        const dp::ModifiedTableSchema schema = driver.normalizeSchema(context.sourceSchema);
        const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
        // Only the first geometry attribute is exported as the shape; -1 marks a table without
        // one, whose rows go through writeNull.
        const int geometryIndex = geometries->empty() ? -1 : geometries->front().position;
        ShpExportTarget target(QFileInfo(dp::JsonController::source(definition)),
                               geometries->empty() ? nullptr : geometries->front().definition->coordSystem());
        target.setTextCodec(codec);
        target.setSchema(schema);
        quint64 written = 0;
        {
            while (cursor.moveNext()) {
                const dp::FeaturePtr source = cursor.item();
                QVector<QVariant> values(schema.count());
                for (int i = 0; i < schema.count(); ++i) {
                    // Values are looked up by their place in the source, as normalizing may change
                    // the attributes: if indexInSource(0) is 2, attribute 0 takes source value 2.
                    // An index that is negative or past the end of the source feature leaves an
                    // invalid QVariant.
                    const int from = schema.indexInSource(i);
                    if (from >= 0 && from < source->count())
                        values[i] = source->getAttribute(from);
                }
                const dp::Feature feature(schema, source->id(), values);
                if (geometryIndex < 0) {
                    target.writeNull(feature);
                } else {
                    // A copy, because convert changes the variant in place. If the conversion
                    // fails, object is empty, the cast gives null and the row is still written,
                    // with a null geometry.
                    QVariant value = values[geometryIndex];
                    const auto object = value.convert(dp::serializableMetaType())
                                            ? value.value<serialization::SerializablePtr>()
                                            : serialization::SerializablePtr();
                    target.write(feature, dynamic_cast<const geometry::Geometry *>(object.get()));
                }
                // The caller's total may not start at zero, so written is kept apart from it to
                // tell whether this run saw a row.
                ++count;
                ++written;
            }
        }
        // No feature: the structure alone.
        if (written == 0)
            target.writeSchema();
        target.finish();
        return dp::Opening_Accepted;
    } catch (const std::invalid_argument &) {
        LOG_ERROR() << QCoreApplication::translate("QObject", "Провайдер OGR может экспортировать только в файлы SHP");
        return dp::Opening_Refused;
    }
}

dp::EditableTablePtr OgrDataProvider::exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                                          const dp::JsonDefinition &json, quint64 &count)
{
    // exportFeatures needs a definition it may change, so it works on a copy, and the same copy is
    // then opened. The caller's count is set only after success; a refused export leaves it as it
    // was.
    dp::JsonDefinition definition = json;
    quint64 written = 0;
    if (exportFeatures(cursor, context, definition, written) != dp::Opening_Accepted)
        return nullptr;
    count = written;
    const dp::DataSourcePtr source = openJson(definition);
    // The definition names no layer, which is enough because a shapefile has a single one. The
    // result is null if the source can't be opened or the object isn't editable.
    return source ? std::dynamic_pointer_cast<dp::EditableTable>(
                        source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()))
                  : nullptr;
}

} // namespace norvia
