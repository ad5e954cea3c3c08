/*
 * Draws a table's features as a map layer, with their labels and with the thematic maps laid over
 * them. A pass picks a style provider, the uniform one from the settings before the layer's own,
 * and works out which attributes it must read. It then draws from the table's ready batches where
 * the styles, view and labels allow it, and otherwise feature by feature. Plain points are
 * deferred to a sprite cache, so that cache has to be flushed before anything else paints. The
 * layer also follows its table's change signals and asks for a redraw.
 */
#include <norvia/render/TableLayer.h>

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Labels.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PointBatches.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/ShapeBatches.h>
#include <norvia/render/SpriteCache.h>
#include <norvia/render/ThematicLayer.h>

#include "DeviceGeometry.h"
#include "PictureBands.h"

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/PointImpl.h>

#include <cmath>
#include <typeinfo>

namespace norvia::render {

namespace {

// An attribute that is empty or holds some other serializable gives null, which the caller treats
// as a feature with nothing to draw.
geometry::GeometryConstPtr geometryOf(const dp::Feature &feature, int index)
{
    return std::dynamic_pointer_cast<const geometry::Geometry>(
        feature.getAttribute(index).value<serialization::SerializablePtr>());
}

} // namespace

// The table may be null; the layer then has no bounds and draws nothing until adoptTable supplies
// one.
TableLayer::TableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : Layer(parent), m_table(table), m_styleProvider(std::make_shared<SimpleFeatureStyleProvider>())
{
    if (m_table)
        setName(m_table->name());
    setProperties(std::make_shared<FeatureLayerProperties>());
    followTable();
}

// The copy shares the table and the style provider with the original but gets its own clones of
// the thematic layers. Signal connections are not copied, so it has to follow the table itself.
TableLayer::TableLayer(const TableLayer &other)
    : Layer(other), HasStyles(other), m_table(other.m_table), m_styleProvider(other.m_styleProvider),
      m_hotLink(other.m_hotLink)
{
    followTable();
    // Runs backwards because prependLayer inserts at the front: A, B, C are added as C, B, A and
    // end up in their old order.
    if (const LayerGroup *thematics = other.m_thematics)
        for (int i = thematics->count() - 1; i >= 0; --i)
            if (const auto *thematic = qobject_cast<const ThematicLayer *>(thematics->item(i)))
                prependLayer(thematic->clone());
}

// Works once, for a layer still without a table. Replacing a table here would leave the
// connections to the old one in place.
void TableLayer::adoptTable(const std::shared_ptr<dp::Table> &table)
{
    if (m_table || !table)
        return;
    m_table = table;
    followTable();
}

// Made at first request, even from a const layer. Code that just wants to look, such as rendering
// or copying, reads m_thematics directly and so creates no empty group.
LayerGroup *TableLayer::thematicLayerGroup() const
{
    if (!m_thematics)
        m_thematics = new LayerGroup(const_cast<TableLayer *>(this));
    return m_thematics;
}

// Puts the layer at index 0, which render_impl draws last and therefore on top of the other
// thematic maps.
void TableLayer::prependLayer(ThematicLayer *layer)
{
    if (!layer)
        return;
    layer->setParentLayer(this);
    thematicLayerGroup()->insert(0, layer);
    // The layer's views draw again for a change of its thematic maps.
    connect(layer, &MapItem::redrawNeeded, this, [this](MapItem *, int reason) { needRedraw(reason); });
    connect(layer, &MapItem::visibilityChanged, this, [this] { needRedraw(0); });
    // The layer may be deleted from outside, and its picture has to leave the map then too.
    connect(layer, &QObject::destroyed, this, [this] { needRedraw(0); });
    needRedraw(0);
}

// Called once per table by the constructors and adoptTable; a second call would double every
// signal. The layer is the context object of the connections, so they end with it.
void TableLayer::followTable()
{
    // An edit, undo or save of the table shows at once.
    if (auto *editable = qobject_cast<dp::EditableTable *>(m_table.get()))
        connect(editable, &dp::EditableTable::dataChanged, this, [this] {
            emit dataChanged();
            needRedraw(0);
        });
    // Connected for read-only tables as well, since a reset can happen to a table that is not
    // editable.
    if (m_table)
        connect(m_table.get(), &dp::Table::dataWasReset, this, [this] {
            emit dataChanged();
            needRedraw(0);
        });
}

TableLayer::~TableLayer() = default;

TableLayer *TableLayer::clone() const
{
    return new TableLayer(*this);
}

QString TableLayer::defaultName() const
{
    return m_table ? m_table->name() : QString();
}

cs::CoordSystemPtr TableLayer::coordSystem() const
{
    return m_table ? m_table->coordSystem() : nullptr;
}

QRectF TableLayer::boundingRect() const
{
    return m_table ? m_table->getMBR() : QRectF();
}

dp::TableSchema TableLayer::tableSchema() const
{
    return m_table ? m_table->tableSchema() : dp::TableSchema();
}

// Gives the first geometry attribute in schema order. The name is empty when there is none or no
// table, and render_impl then draws nothing.
QString TableLayer::geometryAttributeName() const
{
    for (const auto &attribute : tableSchema().attributes())
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData()))
            return attribute->name();
    return {};
}

// Returns the layer's own settings object when it already is of the feature kind, otherwise a new
// one filled from the plain settings. The new one is not yet the layer's, so changes to it take
// effect after setProperties, as setOverridenStyle does.
std::shared_ptr<FeatureLayerProperties> TableLayer::featureLayerProperties() const
{
    if (auto properties = std::dynamic_pointer_cast<FeatureLayerProperties>(mapItemProperties()))
        return properties;
    // Settings given by someone who knew only the plain ones keep what they hold.
    auto properties = std::make_shared<FeatureLayerProperties>();
    static_cast<LayerProperties &>(*properties) = *currentProperties();
    return properties;
}

namespace {

// Null unless the settings are of the feature kind and uniform display is switched on. The pointer
// is owned by the settings, so it must not outlive them.
const UniformStyleProvider *uniformProvider(const std::shared_ptr<const LayerProperties> &properties)
{
    const auto *feature = dynamic_cast<const FeatureLayerProperties *>(properties.get());
    return feature && feature->showUniformly() ? feature->uniformStyleProvider().get() : nullptr;
}

} // namespace

// Uniform display wins over the layer's own provider, and subclasses change just the latter
// through featureStyleProvider_impl. render_impl makes the same choice itself, so both places must
// stay in step.
const FeatureStyleProvider *TableLayer::featureStyleProvider(const MapContext &ctx) const
{
    if (const FeatureStyleProvider *uniform = uniformProvider(currentProperties()))
        return uniform;
    return featureStyleProvider_impl(ctx);
}

const FeatureStyleProvider *TableLayer::overridenStyleProvider() const
{
    return uniformProvider(currentProperties());
}

StylePtr TableLayer::overridenStyle() const
{
    const UniformStyleProvider *uniform = uniformProvider(currentProperties());
    return uniform ? uniform->defaultStyle() : nullptr;
}

// A null style switches uniform display off and leaves the uniform style in the settings
// untouched.
void TableLayer::setOverridenStyle(const StylePtr &style)
{
    const std::shared_ptr<FeatureLayerProperties> properties = featureLayerProperties();
    if (style)
        properties->setUniformStyle(style);
    properties->setShowUniformly(style != nullptr);
    setProperties(properties);
}

const FeatureStyleProvider *TableLayer::featureStyleProvider_impl(const MapContext &) const
{
    return m_styleProvider.get();
}

// The styles are asked of the table's original object, not of the table itself, and the list is
// empty when that object keeps none.
StyleWithDataList TableLayer::usedStyles_impl() const
{
    if (const auto *styled = m_table ? dynamic_cast<const HasStyles *>(m_table->originalObject()) : nullptr)
        return styled->usedStyles();
    return {};
}

bool TableLayer::canBeEditable(int operation) const
{
    return operation == 2 && m_table && m_table->accessMode() == dp::Access_ReadWrite;
}

namespace {

// Falls back to the point section for all that is neither polygonal nor linear, including
// geometries without a style class.
LabelSection sectionOf(const geometry::Geometry &geometry)
{
    const GeometryStyleClassPtr cls = GeometryStyleManager::instance().geometryStyleClass(geometry);
    const QString id = cls ? cls->id() : QString();
    return id == QLatin1String(PolygonalGeometryClass::Id) ? LabelSection::Area
           : id == QLatin1String(LinearGeometryClass::Id)  ? LabelSection::Line
                                                           : LabelSection::Point;
}

// The labels a layer hands to the pass: the labelling attribute of its
// features where labels show at the pass's zoom, and the custom labels of
// its features always.
class FeatureLabels
{
public:
    FeatureLabels(const Layer &layer, const FeatureLayerProperties *properties, const dp::TableSchema &schema,
                  const MapContext &ctx)
        : m_placement(ctx.labelPlacement()), m_custom(ctx.customLabels()), m_layer(&layer)
    {
        if (!m_placement)
            return;
        // A container with no labels for this layer counts as none. Otherwise active() would hold
        // and keep the pass from using batches.
        if (m_custom && m_custom->ids(&layer).isEmpty())
            m_custom = nullptr;
        if (properties) {
            // A copy, so the labels do not depend on the settings object staying unchanged during
            // the pass.
            m_properties = *properties;
            m_shown = properties->showLabels() && !properties->labelingAttributeName().isEmpty()
                      && properties->labelPlacementPolicy().isVisible(ctx.mapViewport().sceneRect().width());
        }
        m_attribute = m_properties.labelingAttributeName();
        // Custom labels of a layer without a labelling attribute show its first plain attribute.
        if (m_attribute.isEmpty() && m_custom)
            for (const auto &attribute : schema.attributes())
                if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())
                    && !dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData())) {
                    m_attribute = attribute->name();
                    break;
                }
    }

    // False without a placement to collect labels, or when neither shown labels nor custom ones
    // exist. render_impl reads the label attribute and gives up batches on this answer.
    bool active() const { return m_placement && (m_shown || m_custom); }
    QString attribute() const { return active() ? m_attribute : QString(); }

    // Hands over at most one label for the feature. A custom label is added even when the layer's
    // labels are not shown at this zoom, and it replaces the layer's label instead of joining it.
    void add(const dp::Feature &feature, const geometry::Geometry &geometry, const Viewport &viewport,
             detail::SystemCheck &systems)
    {
        const bool custom = m_custom && m_custom->contains(m_layer, feature.id());
        if (!custom && !m_shown)
            return;
        const LabelProperties own = custom ? m_custom->value(m_layer, feature.id()) : m_properties.labelProperties();
        QString text = own.textProperties().text();
        // A text set in the label's own properties wins, and the attribute's value fills in for an
        // empty one. If that is empty too, no label is made.
        if (text.isEmpty()) {
            const int at = feature.schema().tryIndexOf(m_attribute);
            text = at >= 0 ? feature.getAttribute(at).toString() : QString();
        }
        if (text.isEmpty())
            return;
        LabelPlacement::Candidate label;
        label.text = text;
        label.section = sectionOf(geometry);
        const auto *point = dynamic_cast<const geometry::PointImpl *>(&geometry);
        // A point is labelled at its own position, other geometries at their centroid.
        const QPointF anchor = point ? point->point() : geometry.centroid();
        label.featureAnchor = toDevice(anchor, geometry.coordSystem(), viewport, systems);
        label.anchor = label.featureAnchor;
        // A position stored with the label moves the label alone; featureAnchor stays at the
        // feature. The position may be in a different coordinate system, hence its own conversion.
        if (const auto *position = dynamic_cast<const geometry::PointImpl *>(own.position().get()))
            label.anchor = toDevice(position->point(), position->coordSystem(), viewport, systems);
        // Renderer, overlap and opacity come from the layer's settings even for a custom label,
        // while layout, angle and callout come from the label's own.
        label.renderer = m_properties.textRenderer();
        label.layout = own.labelLayout();
        label.overlap = m_properties.labelPlacementPolicy().overlap();
        label.angle = own.textProperties().angle();
        label.opacity = m_properties.labelOpacity();
        label.custom = custom;
        label.callout = own.callout();
        m_placement->add(std::move(label));
    }

private:
    // Maps a point of the given system to the device. Where the conversion yields no point, the
    // view's plain scene matrix is applied instead.
    static QPointF toDevice(const QPointF &point, const cs::CoordSystemPtr &system, const Viewport &viewport,
                            detail::SystemCheck &systems)
    {
        const geometry::PointImpl at(system, point);
        const geometry::GeometryConstPtr device = detail::toDevice(at, viewport, systems);
        const auto *mapped = dynamic_cast<const geometry::PointImpl *>(device.get());
        return mapped ? mapped->point() : viewport.sceneToDevice().map(point);
    }

    LabelPlacement *m_placement;
    const FeatureLabelContainer *m_custom;
    const Layer *m_layer;
    FeatureLayerProperties m_properties;
    QString m_attribute;
    bool m_shown = false;
};

// Plain points of a pass with sprites go straight to the sprite cache, which
// blends them in batches; whatever else draws flushes them first, and so does
// leaving the pass, by an error too.
class PointSprites
{
public:
    explicit PointSprites(const MapContext &ctx)
        : m_ctx(ctx), m_sprites(ctx.spriteCache()), m_toDevice(ctx.mapViewport().sceneToDevice())
    {
    }
    // Sprites deferred last still reach the picture when the pass ends early. Copying is disabled
    // because two owners would both flush the one cache.
    ~PointSprites() { flush(); }
    PointSprites(const PointSprites &) = delete;
    PointSprites &operator=(const PointSprites &) = delete;

    // True means the point is dealt with. On false nothing was drawn, and the caller has to flush
    // and draw it through the style.
    bool draw(const geometry::Geometry &geometry, const StylePtr &style, detail::SystemCheck &systems)
    {
        // Exact kind only: a derived point may draw from data of its own.
        if (!m_sprites || typeid(geometry) != typeid(geometry::PointImpl) || systems.needsTransform(geometry.coordSystem()))
            return false;
        return drawAt(dynamic_cast<const geometry::PointImpl &>(geometry).point(), style.get());
    }

    // A point of the view's system.
    bool drawAt(const QPointF &point, const Style *style)
    {
        if (!m_sprites)
            return false;
        // Neighbouring points often share a style, so the cast is repeated just when the pointer
        // changes. A style that is no PointStyle is remembered as null and refused at once.
        if (style != m_lastStyle) {
            m_lastStyle = style;
            m_lastPointStyle = dynamic_cast<const PointStyle *>(m_lastStyle);
        }
        if (!m_lastPointStyle)
            return false;
        const QPointF device = m_toDevice.map(point);
        // A point that maps to no finite position counts as dealt with, which keeps the caller
        // from trying to draw it through the style.
        if (!std::isfinite(device.x()) || !std::isfinite(device.y()))
            return true;
        return m_sprites->drawDeferred(*m_lastPointStyle, device, m_ctx);
    }

    void flush()
    {
        if (m_sprites)
            m_sprites->flush();
    }

private:
    const MapContext &m_ctx;
    SpriteCache *m_sprites;
    const QTransform m_toDevice;
    const Style *m_lastStyle = nullptr;
    const PointStyle *m_lastPointStyle = nullptr;
};

// The table a pass may read past its edit history: the stored one while the
// history holds no edits (an edit made during the pass redraws the map).
const dp::Table &storedWhileUnedited(const dp::Table &table)
{
    if (const auto *edits = dynamic_cast<const dp::TransactionalTable *>(&table))
        if (!edits->hasChanges())
            return *edits->wrappedTable();
    return table;
}

// Whether the provider gives the features the styles the table's batches hold.
bool drawsOwnStyles(const FeatureStyleProvider &provider, const QString &styleAttribute)
{
    // An exact type match, since a derived provider could choose other styles than the attribute
    // holds. The attribute's name must match too, or the batches would carry the wrong styles.
    return typeid(provider) == typeid(RenditionAttributeStyleProvider)
           && static_cast<const RenditionAttributeStyleProvider &>(provider).attributeName() == styleAttribute;
}

// The table's own batches of plain points, where its layer draws the
// styles the table gives them: no feature is made for those.
std::unique_ptr<PointBatchCursor> pointBatches(const dp::Table &table, const FeatureStyleProvider &provider,
                                               const dp::GeoRect &view)
{
    // Null tells the caller to go on to the next way of drawing: the table offers no point
    // batches, or its styles are not the ones this layer shows.
    const auto *source = dynamic_cast<const PointBatchSource *>(&table);
    if (!source || !drawsOwnStyles(provider, source->pointStyleAttribute()))
        return nullptr;
    return source->selectPointBatches(view);
}

// The same for lines and areas, which come mapped to the device: only where
// the view needs no transformation of the table's coordinates.
std::unique_ptr<ShapeBatchCursor> shapeBatches(const dp::Table &table, const FeatureStyleProvider &provider,
                                               const dp::GeoRect &view, const MapViewport &viewport,
                                               detail::SystemCheck &systems)
{
    const auto *source = dynamic_cast<const ShapeBatchSource *>(&table);
    if (!source || !drawsOwnStyles(provider, source->shapeStyleAttribute()))
        return nullptr;
    // The cursor is made before the check because the coordinate system is asked of it. If the
    // shapes would need a transformation the cursor is dropped, and the features are read one by
    // one.
    auto cursor = source->selectShapeBatches(view, viewport.sceneToDevice(), viewport.deviceRect());
    if (cursor && systems.needsTransform(cursor->coordSystem()))
        return nullptr;
    return cursor;
}

// A row of a batch that is no plain entry: its feature read by id and drawn
// as any other.
template <class DrawFeature>
void drawRow(const dp::Table &table, qint64 row, const QStringList &names, const DrawFeature &drawFeature)
{
    const dp::CursorPtr cursor = table.select(dp::QuerySelectById({QVariant(row)}, names));
    while (cursor->moveNext())
        drawFeature(cursor->item());
}

// The entries as their features would draw: sprites where they can, the
// style's own drawing where not, and the rows that are no plain point as
// features read by id, each in its place.
template <class DrawFeature>
void drawPointBatches(const dp::Table &table, PointBatchCursor &cursor, const DrawFeature &drawFeature,
                      const QStringList &names, PointSprites &points, detail::SystemCheck &systems,
                      const MapContext &ctx)
{
    const cs::CoordSystemPtr system = cursor.coordSystem();
    // Asked once for the whole cursor, as the entries share one coordinate system.
    const bool transform = systems.needsTransform(system);
    PointBatch batch;
    // Cancelling takes effect between batches; a batch that has begun is drawn to its end.
    while (!ctx.isCanceled() && cursor.next(batch)) {
        for (const PointBatch::Entry &entry : batch.entries) {
            // No style marks a row that is no plain entry. It is counted by drawFeature, so the
            // loop goes on without calling featureDrawn again.
            if (!entry.style) {
                points.flush();
                drawRow(table, entry.row, names, drawFeature);
                continue;
            }
            // drawAt expects the view's coordinates, so points that need transforming skip it. The
            // flush paints the deferred sprites first: if A and B are deferred and C is refused, A
            // and B must be down before C is drawn over them.
            if (transform || !points.drawAt(entry.at, entry.style)) {
                points.flush();
                const geometry::PointImpl point(system, entry.at);
                entry.style->draw(detail::toDevice(point, ctx.mapViewport(), systems), ctx);
            }
            ctx.featureDrawn();
        }
    }
}

// The entries with the styles their features would draw with, the rows
// of other kinds as features, each in its place.
template <class DrawFeature>
void drawShapeBatches(const dp::Table &table, ShapeBatchCursor &cursor, const DrawFeature &drawFeature,
                      const QStringList &names, PointSprites &points, const MapContext &ctx)
{
    const std::unique_ptr<PictureBands> bands = PictureBands::of(ctx);
    // With bands the shapes are drawn by BandedShapes, and the callback handles rows that are no
    // plain entry. Sprites are flushed before it starts and after such a row, because a row may
    // turn out to be a point that drawFeature merely defers.
    if (bands) {
        points.flush();
        BandedShapes(*bands).draw(
            cursor,
            [&](qint64 row) {
                drawRow(table, row, names, drawFeature);
                points.flush();
            },
            ctx);
        return;
    }
    ShapeBatch batch;
    while (!ctx.isCanceled() && cursor.next(batch)) {
        for (const ShapeBatch::Entry &entry : batch.entries) {
            // The row before may have left a deferred sprite, which has to lie under this entry.
            points.flush();
            if (!entry.style) {
                drawRow(table, entry.row, names, drawFeature);
                continue;
            }
            entry.style->drawDevice(entry.shape, ctx);
            ctx.featureDrawn();
        }
    }
}

} // namespace

// Chooses the provider, lists the attributes to read, draws the features by batches or by cursor,
// and finishes with the thematic maps. Without a table, a geometry attribute or a provider it
// returns before those maps, so they are not drawn either.
void TableLayer::render_impl(const MapContext &ctx) const
{
    const QString geometryName = geometryAttributeName();
    // Held for the pass: a change of the settings meanwhile leaves this provider whole.
    const std::shared_ptr<const LayerProperties> properties = currentProperties();
    const FeatureStyleProvider *uniform = uniformProvider(properties);
    const FeatureStyleProvider *provider = uniform ? uniform : featureStyleProvider_impl(ctx);
    if (!m_table || geometryName.isEmpty() || !provider)
        return;
    FeatureLabels labels(*this, dynamic_cast<const FeatureLayerProperties *>(properties.get()), tableSchema(), ctx);
    QStringList names{geometryName};
    names += provider->requiredAttributes();
    if (!labels.attribute().isEmpty())
        names += labels.attribute();
    // The labelling attribute may also be one the provider requires, and the query should name it
    // once.
    names.removeDuplicates();

    const MapViewport &viewport = ctx.mapViewport();
    // The view is turned into the table's coordinates for the query. If that gives an unknown
    // rectangle, the pass reads the whole table instead of filtering by it.
    const dp::GeoRect view = dp::GeoRect(viewport.sceneRect(), viewport.coordSystem()).transformedToCoordSystem(coordSystem());
    const dp::QuerySelectInMbr inView(view, names);
    detail::SystemCheck systems(viewport.coordSystem());
    PointSprites points(ctx);
    // Draws a single feature for the cursor and for the rows the batches cannot hold. A feature
    // without a geometry or a style is skipped, gets no label and is not counted.
    const auto drawFeature = [&](const dp::FeaturePtr &feature) {
        const int index = feature ? feature->schema().tryIndexOf(geometryName) : -1;
        const geometry::GeometryConstPtr geometry = index >= 0 ? geometryOf(*feature, index) : nullptr;
        if (!geometry)
            return;
        const StylePtr style = provider->style(feature, ctx);
        if (!style)
            return;
        // A refused point, or any other geometry, is about to be painted directly, so the sprites
        // deferred before it go down first to keep the drawing order.
        if (!points.draw(*geometry, style, systems)) {
            points.flush();
            style->draw(detail::toDevice(*geometry, viewport, systems), ctx);
        }
        if (labels.active())
            labels.add(*feature, *geometry, viewport, systems);
        ctx.featureDrawn();
    };
    bool batched = false;
    // Labels rule batches out because they need the feature with its id and attributes. The view
    // must be known and the table must support the rectangle query, as batches are selected by the
    // view.
    if (!view.isUnknown() && !labels.active() && ctx.spriteCache() && m_table->isSupported(inView)) {
        const dp::Table &stored = storedWhileUnedited(*m_table);
        if (const auto batches = pointBatches(stored, *provider, view)) {
            drawPointBatches(stored, *batches, drawFeature, names, points, systems, ctx);
            batched = true;
        } else if (const auto shapes = shapeBatches(stored, *provider, view, viewport, systems)) {
            drawShapeBatches(stored, *shapes, drawFeature, names, points, ctx);
            batched = true;
        }
    }
    if (!batched) {
        // Tables that cannot filter by rectangle are read whole, which costs time but shows the
        // same features inside the view.
        const dp::CursorPtr cursor = !view.isUnknown() && m_table->isSupported(inView)
                                         ? m_table->select(inView)
                                         : m_table->select(dp::QuerySelectAll(names));
        while (!ctx.isCanceled() && cursor->moveNext())
            drawFeature(cursor->item());
    }
    // The layer's last sprites have to be painted before the thematic maps, which would otherwise
    // end up beneath them.
    points.flush();
    if (const LayerGroup *thematics = m_thematics) {
        const QList<Layer *> shown = thematics->visibleLayers();
        // Goes from the last visible layer to the first, so the first in the group ends up on top.
        // Cancelling is checked before each one.
        for (auto it = shown.crbegin(); it != shown.crend() && !ctx.isCanceled(); ++it)
            (*it)->render(ctx);
    }
}

} // namespace norvia::render
