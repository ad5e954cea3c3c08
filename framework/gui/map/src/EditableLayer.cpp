/*
 * Finds the table behind a map's editable layer and adds a new feature to it. The insertion builds
 * a transient feature from the table's schema, fills in the geometry, the style and then the named
 * attributes, and hands it to the table as the last step, so a failure before that leaves the
 * table untouched. Having nothing to insert into gives an invalid id, whereas errors during the
 * work are rethrown with the layer's name around the original exception.
 */
#include <norvia/gui/EditableLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/Map.h>
#include <norvia/render/StoredKinds.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/Exceptions.h>

#include <stdexcept>

namespace norvia::gui {

std::shared_ptr<dp::TransactionalTable> editableTableOf(const render::Layer *layer)
{
    const auto *tableLayer = qobject_cast<const render::TableLayer *>(layer);
    // Null comes back for a layer that is not a table layer or refuses editing, and below for a
    // table that is not transactional or is read-only.
    if (!tableLayer || !tableLayer->canBeEditable(2))
        return nullptr;
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(tableLayer->table());
    return table && !table->isReadOnly() ? table : nullptr;
}

std::shared_ptr<dp::TransactionalTable> editableTableOf(const render::Map *map)
{
    return map ? editableTableOf(map->editableLayer()) : nullptr;
}

dp::FeatureId EditableLayerInsert::insertSafely(render::Map *map, const geometry::GeometryPtr &geometry,
                                                const render::StylePtr &style, const render::StyleService *styles,
                                                const QVariantMap &attributes, QStringList *lacking)
{
    const std::shared_ptr<dp::TransactionalTable> table = editableTableOf(map);
    if (!table || !geometry)
        return {};
    // A non-null table implies that the map and its editable layer exist. The name is read outside
    // the try block because the handler needs it too.
    const QString layerName = map->editableLayer()->name();
    try {
        const dp::TableSchema schema = table->tableSchema();
        auto feature = std::make_shared<dp::Feature>(schema, dp::makeTransientFeatureId());
        int geometryAt = -1;
        int styleAt = -1;
        const dp::GeometryAttributeDefinition *geometryAttribute = nullptr;
        for (int i = 0; i < schema.count(); ++i) {
            const dp::AttributeDefinition *attribute = &schema.attribute(i);
            // The first geometry column and the first rendition column are used; further ones of
            // either kind are left unset.
            if (auto *typed = dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute); typed && !geometryAttribute) {
                geometryAttribute = typed;
                geometryAt = i;
            } else if (styleAt < 0 && dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute)) {
                styleAt = i;
            }
        }
        if (!geometryAttribute)
            throw err::UnsupportedOperation(tr("Слой %1 не содержит геометрии").arg(layerName));
        // Refused before anything is journaled: the file stays as it was.
        const auto *kinds = dynamic_cast<const render::StoredKinds *>(geometryAttribute);
        if (kinds && !kinds->holds(*geometry))
            throw err::UnsupportedOperation(
                tr("Объект вида «%1» не может храниться в слое %2").arg(geometry->name(), layerName));
        const cs::CoordSystemPtr system = table->coordSystem();
        geometry::GeometryPtr stored = geometry;
        // Reprojection needs both systems to be known and different; otherwise the caller's
        // geometry object is stored as it is.
        if (system && geometry->coordSystem() && !geometry::Geometry::orvexEqual(geometry->coordSystem(), system))
            stored = geometry::GeometryPtr(geometry->transformed(system));
        feature->setAttribute(geometryAt, QVariant::fromValue(std::shared_ptr<serialization::Serializable>(stored)), true);
        render::StylePtr own = style;
        // An explicit style wins. The fallback is chosen from the stored geometry, after
        // reprojection, and stays null if there is no style service or no style for new objects.
        if (!own && styles)
            if (const auto collection = styles->newObjectStyle())
                own = collection->style(geometry::GeometryConstPtr(stored));
        // The feature gets a clone, so it does not share the style object with the caller or the
        // collection.
        if (styleAt >= 0 && own)
            feature->setAttribute(styleAt, QVariant::fromValue(std::shared_ptr<serialization::Serializable>(own->clone())),
                                  true);
        for (auto value = attributes.cbegin(); value != attributes.cend(); ++value) {
            const int at = schema.tryIndexOf(value.key());
            // Geometry and style columns were set above and must not be overwritten from the map.
            // Unknown names are collected once in lacking instead of failing: given Name and Foo
            // where the schema has just Name, Name is set and Foo is reported.
            if (at < 0 || at == geometryAt || at == styleAt) {
                if (at < 0 && lacking && !lacking->contains(value.key()))
                    lacking->append(value.key());
                continue;
            }
            feature->setAttribute(at, value.value(), true);
        }
        return table->insertFeature(feature);
    } catch (...) {
        // Must be called while the exception is being handled, since it captures the current one
        // as the nested cause.
        std::throw_with_nested(
            std::runtime_error(tr("Объект не добавлен в слой %1").arg(layerName).toStdString()));
    }
}

} // namespace norvia::gui
