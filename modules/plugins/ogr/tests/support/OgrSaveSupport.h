#pragma once
// The fixed edit of the save tests: a table of five features with Z and M,
// and one edit of every kind saved through the framework's history.

#include "OgrTestSupport.h"

#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/dp/Cursor.h>
#include <norvia/dp/TransactionalTable.h>

namespace norvia::testing {

// Five features with Z and M, text, integer and real fields.
const QByteArray fiveFeatures = "wkt,name,num,val\n"
                                "\"POINT ZM (1 1 10 100)\",один,1,1.5\n"
                                "\"POINT ZM (2 2 20 200)\",два,2,2.5\n"
                                "\"POINT ZM (3 3 30 300)\",три,3,3.5\n"
                                "\"POINT ZM (4 4 40 400)\",четыре,4,4.5\n"
                                "\"POINT ZM (5 5 50 500)\",пять,5,5.5\n";
const QByteArray fiveTypes = "WKT,String,Integer,Real";

// A geometry value of the table's geometry attribute, as the table reads it.
inline QVariant geometryValue(const OgrTable &table, const char *wkt)
{
    const auto plan = dp::attributePlan<OgrGeometryAttributeDefinition>(table.tableSchema());
    MemoryLayer layer(wkbUnknown);
    handles::OgrFeature feature = layer.newFeature();
    OGR_F_SetGeometryDirectly(feature.get(), geometryFromWkt(wkt).release());
    return plan->front().definition->readValue(feature.get(), OgrReadContext{false, table.codec(), nullptr});
}

inline dp::FeaturePtr stored(const dp::Table &table, qlonglong fid)
{
    const dp::CursorPtr cursor = table.select(dp::QuerySelectById({QVariant(fid)}, *dp::attributeNames<dp::AttributeDefinition>(table.tableSchema())));
    return cursor->moveNext() ? cursor->item() : nullptr;
}

// One edit of every kind: a text, a geometry, a deletion, two inserts.
inline dp::FeatureIdMap editAndSave(OgrTable &table, QList<dp::FeatureId> *insertedIds = nullptr)
{
    const auto transactional = std::make_shared<dp::TransactionalTable>(
        std::static_pointer_cast<dp::EditableTable>(table.shared_from_this()));
    const dp::FeaturePtr first = stored(table, 1);
    first->setAttribute(QStringLiteral("name"), QStringLiteral("новое"));
    transactional->modifyFeature(first);
    const dp::FeaturePtr second = stored(table, 2);
    second->setAttribute(table.tableSchema().attribute(0).name(), geometryValue(table, "POINT (7 8)"));
    transactional->modifyFeature(second);
    transactional->deleteFeature(QVariant(qlonglong(3)));
    for (const char *name : {"вставка1", "вставка2"}) {
        auto feature = std::make_shared<dp::Feature>(table.tableSchema(), dp::FeatureId());
        feature->setAttribute(QStringLiteral("name"), QString::fromUtf8(name));
        feature->setAttribute(QStringLiteral("num"), 9);
        feature->setAttribute(table.tableSchema().attribute(0).name(), geometryValue(table, "POINT (9 9)"));
        const dp::FeatureId id = transactional->insertFeature(feature);
        if (insertedIds)
            insertedIds->append(id);
    }
    return transactional->saveChanges();
}


} // namespace norvia::testing
