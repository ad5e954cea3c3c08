/*
 * Stores and reads back hand-made labels of single features as JSON objects. Both directions go
 * through the label container of the map, keyed by layer and feature id. A label can carry text,
 * an angle, a callout end type and a position, whose point is brought into the layer's coordinate
 * system before it is stored.
 */
#include <norvia/python/render/ShadowCustomLabels.h>

#include <norvia/cs/CoordSystemText.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/RedrawReason.h>

namespace norvia::python::render {

using norvia::render::LabelProperties;

namespace {

// The same keys serve reading and writing, so a label from getParams can be given back to
// setParams.
const QString Expression = QStringLiteral("expression");
const QString Angle = QStringLiteral("angle");
const QString EndType = QStringLiteral("endType");
const QString Position = QStringLiteral("pos");
const QString Coord = QStringLiteral("coord");
const QString System = QStringLiteral("cs");

// The point the label object places the label at, in the layer's system; null for none or another kind.
geometry::GeometryConstPtr positionOf(const QJsonObject &position, const cs::CoordSystemPtr &layerSystem)
{
    if (!position.contains(Coord))
        return nullptr;
    const cs::CoordSystemPtr system =
        position.contains(System) ? cs::csStringToInternal(position.value(System).toString()) : nullptr;
    geometry::GeometryConstPtr point = geometry::GeometryFactory::fromWkt(position.value(Coord).toString(), system);
    // Transforms only when both systems are known and differ; otherwise the coordinates are taken
    // as they stand.
    if (point && point->coordSystem() && layerSystem && !layerSystem->isEqual(point->coordSystem()))
        point = point->transformed(layerSystem);
    // The cast serves only as a filter: a LINESTRING, for instance, ends as null.
    return std::dynamic_pointer_cast<const geometry::PointImpl>(point) ? point : nullptr;
}

} // namespace

norvia::render::Map &ShadowCustomLabels::alive() const
{
    if (!m_map)
        innerObjectGone<norvia::render::Map>();
    return *m_map;
}

// An empty object removes the label. Otherwise the properties are built afresh, so keys left out
// are not kept from an earlier call: an object with only angle 30 stores an empty expression with
// that angle.
void ShadowCustomLabels::setParams(const ShadowLayer &layer, int id, const QJsonObject &label)
{
    norvia::render::FeatureLabelContainer &labels = alive().labelContainer();
    norvia::render::Layer *shown = layer.layer();
    if (label.isEmpty()) {
        labels.remove(shown, id);
    } else {
        LabelProperties properties;
        if (label.contains(Expression) || label.contains(Angle))
            properties.setTextProperties(
                norvia::render::TextProperties(label.value(Expression).toString(), label.value(Angle).toDouble(0.0)));
        if (label.contains(EndType)) {
            norvia::render::Callout callout;
            callout.setEndType(norvia::render::Callout::EndType(label.value(EndType).toInt()));
            properties.setCallout(callout);
        }
        // A position that is not an object, such as JSON null, leaves the label without one.
        if (label.value(Position).isObject())
            properties.setPosition(
                positionOf(label.value(Position).toObject(), shown ? shown->coordSystem() : nullptr));
        labels.insert(shown, id, properties);
    }
    // Needed after a removal as well as after an insertion, since both change what is drawn.
    if (shown)
        shown->needRedraw(norvia::render::RedrawContent);
}

QJsonObject ShadowCustomLabels::getParams(const ShadowLayer &layer, int id) const
{
    const norvia::render::FeatureLabelContainer &labels = alive().labelContainer();
    const norvia::render::Layer *shown = layer.layer();
    // The empty result matches what setParams takes as a removal, so copying a missing label
    // removes the target's label.
    if (!labels.contains(shown, id))
        return {};
    const LabelProperties properties = labels.value(shown, id, LabelProperties());
    QJsonObject label{{Expression, properties.textProperties().text()},
                      {Angle, properties.textProperties().angle()},
                      {EndType, int(properties.callout().endType())}};
    if (const geometry::GeometryConstPtr &point = properties.position()) {
        QJsonObject position{{Coord, geometry::GeometryFactory::toWkt(*point)}};
        if (point->coordSystem())
            position.insert(System, cs::csInternalToString(point->coordSystem()));
        label.insert(Position, position);
    }
    return label;
}

} // namespace norvia::python::render
