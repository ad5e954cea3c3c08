/*
 * Changes a transactional table from script records and ids: inserting, updating, deleting, saving
 * and replacing its schema, and describes that schema as JSON. Incoming records are wrapped in a
 * sequence whose converter makes the features, while ids are first resolved to features of the
 * table. A schema change is refused while the table has unsaved edits, so a save or discard has to
 * come before it. The JSON uses the same keys and type texts that attributesOf parses.
 */
#include <norvia/python/core/dp/Edits.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/CompatibleSchema.h>

#include <norvia/dp/TableSchemaDriver.h>

#include <QJsonArray>
#include <QMetaType>

#include <map>

#include <stdexcept>

namespace norvia::python::core::dp {

namespace {

using norvia::dp::FeatureId;
using norvia::dp::FeaturePtr;
using norvia::dp::TransactionalTable;

[[noreturn]] void refuse(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The features with these ids (stored, or new since the last save), in the
// order asked; an id the table lacks is refused.
QList<FeaturePtr> featuresWithIds(const TransactionalTable &table, const QList<FeatureId> &ids)
{
    QList<FeaturePtr> result;
    if (ids.isEmpty())
        return result;
    // Collects the hits by id, because the order in which the table returns them need not be the
    // order asked. The loop below then walks the ids, so an id given twice yields the same feature
    // object twice.
    std::map<FeatureId, FeaturePtr, norvia::dp::FeatureIdLess> found;
    norvia::dp::CursorPtr cursor = table.select(
        norvia::dp::QuerySelectById(ids, *norvia::dp::attributeNames<norvia::dp::AttributeDefinition>(table.tableSchema())));
    // A missing cursor counts as no hits, so the first id is then refused. Features are copied
    // because update writes into the result, which should not be the cursor's own item.
    while (cursor && cursor->moveNext())
        if (const FeaturePtr feature = cursor->item())
            found[feature->id()] = std::make_shared<norvia::dp::Feature>(*feature);
    for (const FeatureId &id : ids) {
        const auto feature = found.find(id);
        if (feature == found.end())
            refuse(QStringLiteral("Table %1 has no feature %2").arg(table.name()).arg(Feature::fromFeatureId(id)));
        result.append(feature->second);
    }
    return result;
}

// A record built by hand has no valid id until one is set, and without it there is no telling
// which feature to change.
FeatureId idOf(const Feature &record)
{
    if (!record.featureId().isValid())
        refuse(QStringLiteral("A record without a feature id cannot change a feature"));
    return record.featureId();
}

norvia::dp::InMemorySequence sequenceOf(const QList<FeaturePtr> &features)
{
    return norvia::dp::InMemorySequence(QVector<FeaturePtr>(features.begin(), features.end()));
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The two functions below work the same way.
const norvia::dp::OperationContext &insertingContext()
{
    static const norvia::dp::OperationContext context(QStringLiteral("Inserting"));
    return context;
}

const norvia::dp::OperationContext &editingContext()
{
    static const norvia::dp::OperationContext context(QStringLiteral("Editing"));
    return context;
}

const norvia::dp::OperationContext &erasingContext()
{
    static const norvia::dp::OperationContext context(QStringLiteral("Erasing"));
    return context;
}

// toFeature starts from an empty id, so an id already set on a record does not reach the table:
// inserting a record read from a table makes a new feature.
void insert(TransactionalTable &table, RecordCursor &records)
{
    callWithTrace([&] {
        const norvia::dp::TableSchema schema = table.tableSchema();
        const QString name = table.name();
        RecordFeatures features(records, [&](const Feature &record) { return record.toFeature(schema, name); });
        table.insertFeatures(features, insertingContext());
    });
}

// For each record the stored feature is fetched and the record's fields are written over it.
// Attributes the record does not mention keep their stored values, so a record with an id and a
// single field is enough. This costs one select per record.
void update(TransactionalTable &table, RecordCursor &records)
{
    callWithTrace([&] {
        const QString name = table.name();
        RecordFeatures features(records, [&](const Feature &record) {
            // One id gives either exactly one feature or an exception, so first() has an element
            // to return.
            const FeaturePtr stored = featuresWithIds(table, {idOf(record)}).first();
            record.writeInto(*stored, name);
            return stored;
        });
        table.modifyFeatures(features, editingContext());
    });
}

// Negative ids stand for features that are new since the last save, and toFeatureId turns them
// back into the table's own ids.
void remove(TransactionalTable &table, const QVector<int> &ids)
{
    callWithTrace([&] {
        QList<FeatureId> featureIds;
        for (int id : ids)
            featureIds.append(Feature::toFeatureId(id));
        // Ids the table lacks are refused before anything goes.
        norvia::dp::InMemorySequence sequence = sequenceOf(featuresWithIds(table, featureIds));
        table.deleteFeatures(sequence, erasingContext());
    });
}

void save(TransactionalTable &table)
{
    callWithTrace([&] { table.saveChanges(); });
}

void setSchema(TransactionalTable &table, const QJsonObject &schema)
{
    callWithTrace([&] {
        if (table.hasChanges())
            refuse(QStringLiteral("Table %1 has unsaved edits: save or discard them before its schema changes")
                       .arg(table.name()));
        const norvia::dp::TableSchemaDriver *driver = table.tableSchemaDriver();
        if (!driver)
            refuse(QStringLiteral("The schema of table %1 cannot change").arg(table.name()));
        // Without "coordsystem", attributesOf makes no geometry attribute. The existing one is
        // carried over further down, so a schema change leaves the coordinate system as it was.
        QJsonObject properties = schema;
        properties.remove(QStringLiteral("coordsystem"));
        const norvia::dp::TableSchema old = table.tableSchema();
        norvia::dp::AttributeList attributes;
        // Names are matched without regard to case: a wanted "name" takes the id of an old "NAME".
        // A renamed column matches nothing and keeps the id its new definition came with, so it
        // does not count as the old column.
        for (norvia::dp::AttributeDefinitionPtr wanted : core::attributesOf(properties, *driver)) {
            // A kept name keeps its column's identity, so that its values move along.
            for (int i = 0; i < old.count(); ++i)
                if (dynamic_cast<const norvia::dp::SimpleAttributeDefinition *>(&old.attribute(i))
                    && old.attribute(i).name().compare(wanted->name(), Qt::CaseInsensitive) == 0)
                    wanted->setId(old.attribute(i).id());
            attributes.append(wanted);
        }
        // Geometry, style and other attributes that are not simple cannot be described by the
        // properties, so they are taken over unchanged. They end up after the simple ones,
        // wherever they stood before.
        for (int i = 0; i < old.count(); ++i)
            if (!dynamic_cast<const norvia::dp::SimpleAttributeDefinition *>(&old.attribute(i)))
                attributes.append(old.attributePtr(i));
        table.modifyTableSchema(norvia::dp::ModifiedTableSchema(attributes, {}));
    });
}

// Writes types in the form attributesOf reads: a double with length 10 and precision 2 becomes
// "double:10.2", and a length or precision of 0 is left out. Attributes that are neither simple
// nor geometry do not appear.
QJsonObject schema(const norvia::dp::Table &table)
{
    QJsonArray properties;
    QJsonObject result;
    const norvia::dp::TableSchema attributes = table.tableSchema();
    for (int i = 0; i < attributes.count(); ++i) {
        const norvia::dp::AttributeDefinition &definition = attributes.attribute(i);
        if (const auto *simple = dynamic_cast<const norvia::dp::SimpleAttributeDefinition *>(&definition)) {
            QString type = QString::fromLatin1(QMetaType::typeName(simple->type()));
            if (simple->length() > 0)
                type += QStringLiteral(":%1").arg(simple->length());
            if (simple->precision() > 0)
                type += QStringLiteral(".%1").arg(simple->precision());
            properties.append(QJsonArray{simple->name(), type});
        } else if (dynamic_cast<const norvia::dp::GeometryAttributeDefinition *>(&definition)) {
            // A table without a coordinate system gets no "coordsystem" key, even though it has a
            // geometry attribute.
            if (const cs::CoordSystemPtr system = table.coordSystem())
                result.insert(QStringLiteral("coordsystem"), system->prjStr());
        }
    }
    result.insert(QStringLiteral("properties"), properties);
    return result;
}

} // namespace norvia::python::core::dp
