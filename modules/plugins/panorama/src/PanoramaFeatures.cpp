#include "PanoramaFeatures.h"

#include "PanoramaGeometries.h"
#include "PanoramaLayer.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/TransformOrvex.h>

#include <QHash>

namespace norvia {

namespace {

QVariant serializable(std::shared_ptr<serialization::Serializable> value)
{
    dp::serializableMetaType();
    return QVariant::fromValue(std::move(value));
}

// The object's parts as the kit's geometry of its kind; null for none.
std::shared_ptr<geometry::Geometry> geometryOf(const PanoramaObjectParameter &record, const cs::CoordSystemPtr &system)
{
    using namespace geometry;
    if (record.parts.isEmpty() || record.parts.first().isEmpty())
        return nullptr;
    const QPolygonF &first = record.parts.first();
    const auto lines = [&](auto parts) {
        for (const QPolygonF &part : record.parts)
            parts->addLineString(part);
        return parts;
    };
    switch (record.local) {
    case 0:
        if (record.parts.size() == 1)
            return std::make_shared<PanoramaLine>(system, first);
        return lines(std::make_shared<PanoramaMultiLine>(system));
    case 1: {
        if (!record.multiPolygon || record.subjectFlags.size() != record.parts.size()) {
            auto polygon = std::make_shared<PanoramaPolygon>(system, first);
            for (int i = 1; i < record.parts.size(); ++i)
                polygon->addInterior(record.parts[i]);
            return polygon;
        }
        // Each outer contour with the holes flagged as its own.
        auto polygons = std::make_shared<PanoramaMultiPolygon>(system);
        for (int outer = 0; outer < record.parts.size(); ++outer) {
            if (outer > 0 && record.subjectFlags[outer] != -1)
                continue;
            auto polygon = std::make_unique<PolygonImpl>(system, record.parts[outer]);
            for (int i = outer + 1; i < record.parts.size(); ++i)
                if (record.subjectFlags[i] == outer)
                    polygon->addInterior(record.parts[i]);
            polygons->addPolygon(std::move(polygon));
        }
        return polygons;
    }
    case 2:
        return std::make_shared<PanoramaPoint>(system, first.first());
    case 3:
        return std::make_shared<PanoramaText>(system, first.first());
    case 4:
        return std::make_shared<PanoramaVector>(system, first);
    default:
        return lines(std::make_shared<PanoramaMixed>(system));
    }
}

// The name each semantic of a record takes: name, name_2, ... by occurrence.
QStringList semanticNames(const PanoramaObjectParameter &record)
{
    QStringList names;
    QHash<QString, int> seen;
    for (const auto &semantic : record.semantics) {
        const int n = ++seen[semantic.first];
        names.append(n == 1 ? semantic.first : QStringLiteral("%1_%2").arg(semantic.first).arg(n));
    }
    return names;
}

} // namespace

QVector<dp::FeaturePtr> kitFeatures(const PanoramaObjectParameterList &records, const cs::CoordSystemPtr &system,
                                    bool withGeometry)
{
    // Kit metres into the map's unit (km, ft, ...); degrees stay.
    const double c = system && !system->isLatLong() && system->unit().conversion() > 0 ? system->unit().conversion() : 1.0;
    QStringList columns;
    QHash<QString, int> column;
    QList<QStringList> names;
    for (const PanoramaObjectParameter &record : records) {
        names.append(semanticNames(record));
        for (const QString &name : names.last())
            if (!column.contains(name)) {
                column.insert(name, columns.size());
                columns.append(name);
            }
    }
    dp::AttributeList attributes{dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("object"), QMetaType::QString))};
    for (const QString &name : qAsConst(columns))
        attributes.append(dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, QMetaType::QString)));
    if (withGeometry)
        attributes.append(dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("geometry"), system)));
    const dp::TableSchema schema(attributes);
    QVector<dp::FeaturePtr> features;
    for (int r = 0; r < records.size(); ++r) {
        PanoramaObjectParameter record = records[r];
        for (QPolygonF &part : record.parts)
            for (QPointF &point : part)
                point /= c;
        QVector<QVariant> values(attributes.size());
        values[0] = record.name;
        for (int i = 0; i < record.semantics.size(); ++i)
            values[1 + column.value(names[r][i])] = record.semantics[i].second.toString();
        if (withGeometry)
            values.last() = serializable(geometryOf(record, system));
        features.append(std::make_shared<dp::Feature>(schema, QVariant(record.key), values));
    }
    return features;
}

namespace {

render::PanoramaLayer *vectorLayer(render::Layer *layer)
{
    auto *panorama = qobject_cast<render::PanoramaLayer *>(layer);
    return panorama && panorama->isVector() ? panorama : nullptr;
}

} // namespace

int PanoramaRasterAsVectorExtension::selectInObject(const QVector<QPointF> &polygon, const cs::CoordSystemPtr &system,
                                                    render::Layer *layer, int flags)
{
    render::PanoramaLayer *panorama = vectorLayer(layer);
    if (!panorama)
        return 0;
    QPolygonF own(polygon);
    const cs::CoordSystemPtr target = panorama->coordSystem();
    // A polygon drawn in a map of another system would select the wrong objects.
    if (system && target && !system->isEqual(*target) && !geometry::TransformOrvex(system, target).mapPoints(own))
        return selectionCount(layer);
    panorama->selectInObject(own, (flags & Add) ? render::RasterSelectToggle : render::RasterSelectReplace);
    return selectionCount(layer);
}

int PanoramaRasterAsVectorExtension::selectionCount(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    return panorama ? panorama->panoramaObject()->panoramaInterface()->selectionCount() : 0;
}

void PanoramaRasterAsVectorExtension::clearSelection(render::Layer *layer)
{
    if (render::PanoramaLayer *panorama = vectorLayer(layer))
        panorama->clearSelection();
}

bool PanoramaRasterAsVectorExtension::isLayerSupport(render::Layer *layer) const
{
    return vectorLayer(layer) != nullptr;
}

bool PanoramaRasterAsVectorExtension::isDataObjectSupport(const dp::DataObjectPtr &object) const
{
    const auto map = std::dynamic_pointer_cast<PanoramaDataObject>(object);
    return map && map->panoramaInterface()->canVectorEdit();
}

dp::CursorPtr PanoramaRasterAsVectorExtension::selectionAsCursor(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    if (!panorama)
        return nullptr;
    const std::shared_ptr<PanoramaDataObject> object = panorama->panoramaObject();
    const cs::CoordSystemPtr system = object->coordSystem();
    return std::make_unique<dp::InMemorySequence>(
        kitFeatures(object->panoramaInterface()->getSelectedGeometries(system), system));
}

} // namespace norvia
