/*
 * Turns the kit's map objects into features and takes features back into a map layer. On the way
 * out kitFeatures walks the records twice: first to gather one schema for all of them, then to
 * send each record through geometryOf and objectStyle and fill a feature. On the way in
 * insertFeatureList finds the geometry column, carries the geometries into the map's system and
 * hands them to the map interface with their plain values. The extension keeps no state of its
 * own: its methods narrow the given layer or data object to a vector map and answer null, empty,
 * zero or false when it is none.
 */
#include "PanoramaFeatures.h"

#include "PanoramaGeometries.h"
#include "PanoramaInsertDialog.h"
#include "PanoramaLayer.h"

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Surface.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/geometry/TransformOrvex.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/PolygonFillStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/utils/Text.h>

#include <QCoreApplication>
#include <QHash>
#include <QLineF>
#include <QReadLocker>

#include <algorithm>
#include <cmath>

namespace norvia {

namespace {

// The value is stored under the base pointer type whatever the concrete geometry or style is,
// because geometryAt asks for that type when it reads a geometry back. A null pointer is wrapped
// as well, so the attribute then holds a null pointer.
QVariant serializable(std::shared_ptr<serialization::Serializable> value)
{
    dp::serializableMetaType();
    return QVariant::fromValue(std::move(value));
}

// The object's parts as the kit's geometry of its kind; null for none.
std::shared_ptr<geometry::Geometry> geometryOf(const PanoramaObjectParameter &record, const cs::CoordSystemPtr &system)
{
    using namespace geometry;
    // The cases below read first.first() without a check of their own, so an empty first part has
    // to be turned away here.
    if (record.parts.isEmpty() || record.parts.first().isEmpty())
        return nullptr;
    const QPolygonF &first = record.parts.first();
    // Generic because the multi-line and the mixed geometry are different classes; it fills the
    // object it is given and returns the same pointer.
    const auto lines = [&](auto parts) {
        for (const QPolygonF &part : record.parts)
            parts->addLineString(part);
        return parts;
    };
    // The numbers are the kit's localizations: 0 line, 1 area, 2 point, 3 text, 4 vector.
    // localizationOf gives the same numbers in the other direction, so the two have to agree.
    // Anything else is kept as a mixed set of lines.
    switch (record.local) {
    case 0:
        if (record.parts.size() == 1)
            return std::make_shared<PanoramaLine>(system, first);
        return lines(std::make_shared<PanoramaMultiLine>(system));
    case 1: {
        // Without usable flags the first part is the outer contour and the later parts are its
        // holes. The size comparison also keeps the subjectFlags indexes below within range.
        if (!record.multiPolygon || record.subjectFlags.size() != record.parts.size()) {
            auto polygon = std::make_shared<PanoramaPolygon>(system, first);
            for (int i = 1; i < record.parts.size(); ++i)
                polygon->addInterior(record.parts[i]);
            return polygon;
        }
        // Each outer contour with the holes flagged as its own.
        auto polygons = std::make_shared<PanoramaMultiPolygon>(system);
        for (int outer = 0; outer < record.parts.size(); ++outer) {
            // Part 0 is an outer contour whatever its flag says; a later part is one only with the
            // flag -1, and any other flag is the index of the contour it is a hole of. Flags {-1,
            // 0, -1, 2} give two polygons: part 0 with hole 1, and part 2 with hole 3. Holes are
            // searched for behind their contour, so they have to follow it in the list.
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
        // Only the first point places the text here; the second point of the baseline comes into
        // play in fitToBaseline.
        return std::make_shared<PanoramaText>(system, record.text, first.first());
    case 4:
        return std::make_shared<PanoramaVector>(system, first);
    default:
        return lines(std::make_shared<PanoramaMixed>(system));
    }
}

// The kit draws a label along its baseline, its first two points: the text
// turns with it, spans it, and stands on it.
void fitToBaseline(const PanoramaObjectParameter &record, geometry::Geometry &g)
{
    // Other geometries and labels with a single point pass through unchanged, so objectStyle can
    // call this for any record.
    auto *text = dynamic_cast<geometry::TextImpl *>(&g);
    if (!text || record.parts.isEmpty() || record.parts.first().size() < 2)
        return;
    const QLineF baseline(record.parts.first()[0], record.parts.first()[1]);
    const QSizeF size = text->textSize();
    // A baseline of no length has no direction, and the text width is the divisor below.
    if (baseline.length() <= 0 || size.width() <= 0)
        return;
    // QLineF measures its angle for a y axis that points down, while map y points up, hence the
    // minus. A baseline from (0, 0) to (1, 1) has the angle 315, and -315 is the same turn as 45
    // degrees upwards.
    text->setAngle(-baseline.angle(), geometry::TextImpl::TransformInnerCallout);
    // The width becomes the baseline's length and the height grows by the same factor, which keeps
    // the proportions. A text of 4 by 2 on a baseline of length 10 becomes 10 by 5.
    text->setTextSize(QSizeF(baseline.length(), size.height() * baseline.length() / size.width()));
    // Read only after the angle and size are set, since the shift below needs the final values.
    // The start moves by one text height at right angles to the baseline: with angle 0 and height
    // 5, (x, y) becomes (x, y + 5).
    const double a = text->angleRadians(), h = text->height();
    const QPointF start = text->startPoint();
    text->setStartPoint(QPointF(start.x() - std::sin(a) * h, start.y() + std::cos(a) * h),
                        geometry::TextImpl::TransformInnerCallout);
}

// The field each semantic of a record takes: its name as a field name,
// then name_2, ... for the names that are the same so. The two fixed
// columns keep their names.
QStringList semanticNames(const PanoramaObjectParameter &record)
{
    // The result matches record.semantics index for index; kitFeatures relies on that to pair a
    // name with its value.
    QStringList names;
    // Both fixed names start as taken once, so a semantic called "object" becomes "object_2" and
    // cannot collide with the geometry column.
    QHash<QString, int> seen{{KitGeometryName, 1}, {KitRenditionName, 1}};
    for (const auto &semantic : record.semantics) {
        const QString name = utils::conformName(semantic.first.trimmed());
        // A name not met yet is inserted with 0 and counted to 1, which leaves it bare. Names that
        // conform to A, A, B give A, A_2, B.
        const int n = ++seen[name];
        names.append(n == 1 ? name : QStringLiteral("%1_%2").arg(name).arg(n));
    }
    return names;
}

} // namespace

// semanticNames reserves both names, so a change here also changes which semantics receive a
// suffix.
const QString KitGeometryName = QStringLiteral("object");
const QString KitRenditionName = QStringLiteral("tr$$_rendition");

namespace {

// A copy of the style in the colour; an area's outline and fill style keeps
// its outline and takes the colour on its fill. Null for a style of no colour.
render::StylePtr coloured(const render::StylePtr &style, const QColor &colour)
{
    // The colour goes onto a clone because the incoming style can come from the collection that
    // serves the other records too. The reference cast relies on the clone having the class of its
    // source.
    if (dynamic_cast<const render::ColoredStyle *>(style.get())) {
        render::StylePtr copy = render::clonedStyle(style);
        dynamic_cast<render::ColoredStyle &>(*copy).setColor(colour);
        return copy;
    }
    const auto area = std::dynamic_pointer_cast<render::PolygonStyle>(style);
    if (!area || !area->areaStyle())
        return nullptr;
    // The fill is cloned separately and set back, so the result does not depend on whether the
    // clone of the whole style still shares its area style with the source.
    const auto copy = render::clonedStyle(area);
    const auto fill = render::clonedStyle(area->areaStyle());
    fill->setColor(colour);
    copy->setAreaStyle(fill);
    return copy;
}

} // namespace

render::StylePtr objectStyle(const PanoramaObjectParameter &record, const std::shared_ptr<geometry::Geometry> &geometry,
                             const std::shared_ptr<render::CollectionStyle> &style)
{
    // Without a style or a geometry there is nothing to look up and the result is null, but a
    // geometry is still fitted to its baseline at the end.
    render::StylePtr s = style && geometry ? style->style(geometry) : nullptr;
    const bool area = dynamic_cast<render::PolygonFillStyle *>(s.get()) || dynamic_cast<render::PolygonStyle *>(s.get());
    if (s && (area || dynamic_cast<render::ColoredStyle *>(s.get()))) {
        QColor colour = record.color;
        // rgb() leaves alpha out, so a half-transparent white counts as white too.
        const bool white = colour.isValid() && colour.rgb() == QColor(Qt::white).rgb();
        // Asked for only when an area has no colour or a white one. If the service is not
        // registered the pointer stays null and the area goes the ordinary way: white is painted
        // as white, and no colour leaves the style as it came.
        auto *torvel = area && (white || !colour.isValid()) ? serviceLocator.get<render::TorvelStyleService>() : nullptr;
        if (torvel) {
            // A kind without a colour of its own, or a white one, is outlined in black.
            s = torvel->createTorvelPolygonStyle(2, Qt::black, render::UnitValue(render::Unit::pixel(), 1.0), 0,
                                                 Qt::transparent, Qt::transparent);
        } else {
            if (white && dynamic_cast<render::LineStringStyle *>(s.get()))
                colour = QColor(Qt::color0);
            // An invalid colour keeps the looked-up style, and so does a null from coloured, for
            // example for a polygon style without an area style.
            if (colour.isValid())
                if (render::StylePtr painted = coloured(s, colour))
                    s = painted;
        }
    }
    // Changes the geometry in place through the shared pointer, so the caller's geometry is the
    // fitted one afterwards. The baseline is read from the record, which therefore has to be in
    // the same units as the geometry.
    if (geometry)
        fitToBaseline(record, *geometry);
    return s;
}

std::optional<QVector<dp::FeaturePtr>> kitFeatures(const PanoramaObjectParameterList &records,
                                                   const cs::CoordSystemPtr &system, dp::TableSchema *schemaOut)
{
    // Held by a shared pointer outside the block, so the style can be used after the lock is gone;
    // the lock covers just the lookup and the fetch.
    std::shared_ptr<render::CollectionStyle> newObjects;
    {
        const QReadLocker locked(&serviceLocator.lock());
        const auto *styles = serviceLocator.get<render::StyleService>();
        if (!styles) {
            LOG_ERROR("%s", qPrintable(QCoreApplication::translate("norvia::PanoramaRasterAsVectorExtension",
                                                                   "Сервис стилей не инициализирован")));
            return std::nullopt;
        }
        newObjects = styles->newObjectStyle();
    }
    // Kit metres into the map's unit (km, ft, ...); degrees stay.
    const double c = system && !system->isLatLong() && system->unit().conversion() > 0 ? system->unit().conversion() : 1.0;
    // First pass. columns and lengths run in parallel, and column maps a name to its index in
    // both. names keeps each record's field names so that the second pass need not build them
    // again.
    QStringList columns;
    QVector<int> lengths;
    QHash<QString, int> column;
    QList<QStringList> names;
    for (const PanoramaObjectParameter &record : records) {
        names.append(semanticNames(record));
        for (int i = 0; i < names.last().size(); ++i) {
            const QString &name = names.last()[i];
            auto at = column.find(name);
            if (at == column.end()) {
                at = column.insert(name, columns.size());
                columns.append(name);
                // Starting at 1 gives a column whose values are all empty a length of 1 instead of
                // 0.
                lengths.append(1);
            }
            // Counted in characters of the text form, the same form that is stored below. Values
            // "ab" and "abcde" in one column give it the length 5.
            lengths[*at] = std::max(lengths[*at], int(record.semantics[i].second.toString().size()));
        }
    }
    // Has to equal the number of attributes in the list below: semantic column 0 is attribute 2 of
    // the schema.
    constexpr int Fixed = 2;
    dp::AttributeList attributes{
        dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(KitGeometryName, system)),
        dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(KitRenditionName))};
    for (int i = 0; i < columns.size(); ++i)
        attributes.append(dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(columns[i], QMetaType::QString, lengths[i])));
    const dp::TableSchema schema(attributes);
    // Written even for an empty list of records, when it has just the two fixed columns. The
    // return without a style service comes earlier and leaves the caller's schema untouched.
    if (schemaOut)
        *schemaOut = schema;
    QVector<dp::FeaturePtr> features;
    features.reserve(records.size());
    for (int r = 0; r < records.size(); ++r) {
        // A copy, because the points are scaled in place and the caller's list stays in metres.
        PanoramaObjectParameter record = records[r];
        // This has to happen before geometryOf and objectStyle, which both read the record's
        // points. With a conversion of 1000 the point (2500, 4000) becomes (2.5, 4).
        for (QPolygonF &part : record.parts)
            for (QPointF &point : part)
                point /= c;
        auto feature = std::make_shared<dp::Feature>(schema, QVariant(record.key));
        const std::shared_ptr<geometry::Geometry> g = geometryOf(record, system);
        // Called before the geometry is stored, as the style is chosen by the geometry and a text
        // is fitted to its baseline on the way.
        const render::StylePtr style = objectStyle(record, g, newObjects);
        feature->setAttribute(0, serializable(g), true);
        feature->setAttribute(1, serializable(style), true);
        // Only the columns this record has semantics for are set; those that came from other
        // records are left alone.
        for (int i = 0; i < record.semantics.size(); ++i)
            feature->setAttribute(Fixed + column.value(names[r][i]), record.semantics[i].second.toString(), true);
        features.append(feature);
    }
    return features;
}

namespace {

// Null for a null layer, for a layer of another class and for a panorama layer that is not a
// vector one, so callers need to test a single pointer.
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
    // A copy, since mapPoints changes the points in place.
    QPolygonF own(polygon);
    // The polygon is converted only when both systems are known and differ; otherwise it is used
    // as it stands. When the conversion fails the selection is left as it was and its present size
    // is returned.
    const cs::CoordSystemPtr target = panorama->coordSystem();
    // A polygon drawn in a map of another system would select the wrong objects.
    if (system && target && !system->isEqual(*target) && !geometry::TransformOrvex(system, target).mapPoints(own))
        return selectionCount(layer);
    // Add is passed on as the toggle mode, and flags without it replace the selection. The value
    // returned is the size of the whole selection afterwards, not the number of objects hit.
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
    // The same test as in vectorMap, so an object accepted here is one that simpleListLayers and
    // layerAsCursor will read.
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
    // The records are requested in the same system that kitFeatures uses for its unit and its
    // geometry column; two different ones would scale the points wrongly.
    auto features = kitFeatures(object->panoramaInterface()->getSelectedGeometries(system), system);
    // A null cursor means the features could not be built; an empty selection still gives a
    // cursor, over no features.
    return features ? std::make_unique<dp::InMemorySequence>(std::move(*features)) : nullptr;
}

bool PanoramaRasterAsVectorExtension::deleteSelection(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    return panorama && panorama->panoramaObject()->panoramaInterface()->deleteSelection();
}

QList<QVariant> PanoramaRasterAsVectorExtension::listLayers(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    return panorama ? panorama->panoramaObject()->panoramaInterface()->listLayers() : QList<QVariant>();
}

namespace {

std::shared_ptr<PanoramaDataObject> vectorMap(const dp::DataObjectPtr &object)
{
    // The counterpart of vectorLayer for data objects. Whether the map counts as a vector one is
    // decided by canVectorEdit, which goes by the suffix of the opened map file.
    auto map = std::dynamic_pointer_cast<PanoramaDataObject>(object);
    return map && map->panoramaInterface()->canVectorEdit() ? map : nullptr;
}

} // namespace

QList<QPair<int, QString>> PanoramaRasterAsVectorExtension::simpleListLayers(const dp::DataObjectPtr &object) const
{
    QList<QPair<int, QString>> layers;
    if (const auto map = vectorMap(object))
        for (const QVariant &entry : map->panoramaInterface()->listLayers()) {
            // The entries are those PanoramaInterface::listLayers wrapped, so the type asked for
            // here has to stay the one used there.
            const auto layer = entry.value<PanoramaLayerMetadataParam>();
            layers.append({layer.index, layer.name});
        }
    return layers;
}

dp::CursorPtr PanoramaRasterAsVectorExtension::layerAsCursor(const dp::DataObjectPtr &object, int layerNum,
                                                             dp::TableSchema &schema, quint64 *count) const
{
    const auto map = vectorMap(object);
    if (!map)
        return nullptr;
    const cs::CoordSystemPtr system = map->coordSystem();
    auto features = kitFeatures(map->panoramaInterface()->getObjectsFromLayerRequest(layerNum, system), system, &schema);
    if (!features)
        return nullptr;
    // Counted before the features are moved into the cursor. On the null returns above the
    // caller's count is not written.
    if (count)
        *count = quint64(features->size());
    return std::make_unique<dp::InMemorySequence>(std::move(*features));
}

namespace {

// The lowest geometry column of the first feature's schema; -1 for none.
int geometryColumn(const QVector<dp::FeaturePtr> &features)
{
    // Only the first feature is asked, so all features of a list must share its column layout.
    // With a null first feature the result is -1 and the callers refuse the list.
    if (features.isEmpty() || !features.first())
        return -1;
    const dp::TableSchema &schema = features.first()->schema();
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            return i;
    return -1;
}

std::shared_ptr<geometry::Geometry> geometryAt(const dp::Feature &feature, int column)
{
    // Null when the attribute holds no serializable object or one that is not a geometry.
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature.getAttribute(column).value<serialization::SerializablePtr>());
}

// The feature's plain values as the kit's semantics, by field name; nulls left out.
QList<QPair<QString, QVariant>> semanticsOf(const dp::Feature &feature)
{
    QList<QPair<QString, QVariant>> semantics;
    const dp::TableSchema &schema = feature.schema();
    // Bounded by both counts, so a feature with fewer values than its schema has columns is not
    // read past its end.
    for (int i = 0; i < schema.count() && i < feature.count(); ++i)
        if (dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(i)) && !feature.getAttribute(i).isNull())
            semantics.append({schema.attribute(i).name(), feature.getAttribute(i)});
    return semantics;
}

} // namespace

namespace {

// The localization a geometry asks of a kit kind; texts before areas, as
// texts are surfaces too.
int localizationOf(const geometry::Geometry &g)
{
    // The same numbering as in geometryOf, of which only 0 to 3 come out here.
    // getLayerParamInRaster uses the result as a bit index.
    if (dynamic_cast<const geometry::TextImpl *>(&g))
        return 3;
    if (dynamic_cast<const geometry::Surface *>(&g) || dynamic_cast<const geometry::MultiPolygonImpl *>(&g))
        return 1;
    if (dynamic_cast<const geometry::Curve *>(&g) || dynamic_cast<const geometry::MultiLineStringImpl *>(&g))
        return 0;
    if (dynamic_cast<const geometry::PointImpl *>(&g) || dynamic_cast<const geometry::MultiPointImpl *>(&g))
        return 2;
    throw std::logic_error(
        QCoreApplication::translate("norvia::PanoramaRasterAsVectorExtension", "Неподдерживаемый тип объекта (%1)")
            .arg(g.name())
            .toStdString());
}

} // namespace

QVariant PanoramaRasterAsVectorExtension::getLayerParamInRaster(render::Layer *layer,
                                                                const QVector<dp::FeaturePtr> &features,
                                                                QWidget *parent) const
{
    const int column = geometryColumn(features);
    if (!vectorLayer(layer) || column < 0)
        return {};
    // One bit per localization, six as in the locals that listLayers fills for each kind. Two
    // areas and a point set bits 1 and 2; features without a geometry set none.
    QBitArray localizations(6);
    for (const dp::FeaturePtr &feature : features)
        if (const auto g = feature ? geometryAt(*feature, column) : nullptr)
            localizations.setBit(localizationOf(*g));
    return gui::PanoramaInsertTree(listLayers(layer), localizations).choose(parent);
}

bool PanoramaRasterAsVectorExtension::insertFeatureList(const QVector<dp::FeaturePtr> &features, render::Layer *layer,
                                                        const QVariant &param) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    const int column = geometryColumn(features);
    if (!panorama || column < 0)
        return false;
    const cs::CoordSystemPtr own = panorama->coordSystem();
    // first() can be dereferenced because geometryColumn gives -1 for an empty list and for a null
    // first feature.
    const auto *definition = dynamic_cast<const dp::GeometryAttributeDefinition *>(&features.first()->schema().attribute(column));
    const cs::CoordSystemPtr from = definition ? definition->coordSystem() : nullptr;
    // Parallel lists: the semantics at an index belong to the geometry at the same index, so both
    // are appended to together.
    QList<std::shared_ptr<geometry::Geometry>> geometries;
    QList<QList<QPair<QString, QVariant>>> semantics;
    for (const dp::FeaturePtr &feature : features) {
        // A null feature, or one without a geometry, is dropped from both lists, unlike a geometry
        // whose conversion fails.
        std::shared_ptr<geometry::Geometry> g = feature ? geometryAt(*feature, column) : nullptr;
        if (!g)
            continue;
        // A geometry that cannot be carried over stays a null entry, which the kit skips.
        if (own && from && !from->isEqual(*own))
            g = std::shared_ptr<geometry::Geometry>(g->transformed(own));
        geometries.append(g);
        semantics.append(semanticsOf(*feature));
    }
    // Entries that became null in the conversion still count here, so this return covers only
    // lists without a single geometry.
    if (geometries.isEmpty())
        return false;
    PanoramaLayerParam chosen;
    if (param.canConvert<PanoramaLayerParam>())
        chosen = param.value<PanoramaLayerParam>();
    return panorama->panoramaObject()->panoramaInterface()->insertGeometries(geometries, chosen.layerNum, chosen.excode,
                                                                              semantics);
}

quint64 PanoramaRasterAsVectorExtension::currentChangeIndex(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    // 0 is also the answer for a layer that is not a vector one.
    return panorama ? quint64(panorama->panoramaObject()->panoramaInterface()->currentChangeIndex()) : 0;
}

bool PanoramaRasterAsVectorExtension::rollBack_impl(render::Layer *layer, quint64 index)
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    // The && keeps a null layer from being followed: it gives false and the map is not asked. The
    // two methods below work the same way.
    return panorama && panorama->panoramaObject()->panoramaInterface()->rollBack(index);
}

bool PanoramaRasterAsVectorExtension::canRollForward(render::Layer *layer) const
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    return panorama && panorama->panoramaObject()->panoramaInterface()->canRollForward();
}

bool PanoramaRasterAsVectorExtension::rollForward(render::Layer *layer)
{
    const render::PanoramaLayer *panorama = vectorLayer(layer);
    return panorama && panorama->panoramaObject()->panoramaInterface()->rollForward();
}

} // namespace norvia
