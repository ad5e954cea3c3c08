/*
 * Wraps the renderer's layers so that scripts can create, configure and draw them. A wrapper
 * either refers to a layer held elsewhere or owns one it has made, until a map or group takes that
 * layer over. Getters read the layer's current properties; property setters pass a small change
 * function to a shared helper, which applies it and hands the properties back to the layer, in
 * most cases asking for a redraw. Vector and raster wrappers add typed versions of these helpers
 * to the general ones. Label positions are exchanged with scripts as numbers and converted to Qt
 * edges through one table.
 */
#include <norvia/python/render/ShadowLayer.h>

#include <norvia/Logger.h>
#include <norvia/Render.h>
#include <norvia/dp/Table.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/render/ShadowContext.h>
#include <norvia/python/render/ShadowLabelLayout.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/LayerProperties.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace norvia::python::render {

using norvia::render::CosmeticLayer;
using norvia::render::FeatureLayerProperties;
using norvia::render::LabelLayout;
using norvia::render::LabelPlacementPolicy;
using norvia::render::LabelSection;
using norvia::render::Layer;
using norvia::render::LayerProperties;
using norvia::render::MapContext;
using norvia::render::RasterLayerProperties;
using norvia::render::RasterLayerWithProperties;
using norvia::render::TableLayer;
using norvia::render::TextRenderer;
using norvia::render::VisibilityConstraints;

namespace {

// Reason of the redraws a changed setting asks for.
constexpr int SettingsChanged = 1;

// The text is translated here, at the throw, under the "QObject" context. Callers mark their
// literals with QT_TRANSLATE_NOOP in the same context, or the lookup would not find them.
[[noreturn]] void refuse(const char *message)
{
    throw std::logic_error(QCoreApplication::translate("QObject", message).toStdString());
}

// Does not return null: a missing renderer, a table without geometry and a renderer that makes no
// layer all end in the given message. The caller becomes responsible for the returned layer.
Layer *madeLayer(const Render *render, const std::shared_ptr<dp::DataObject> &object, const char *failure)
{
    // A table without geometry has nothing to show, whatever layer a plug-in would make of it.
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    // An object that is not a table gives a null cast and passes this test, so rasters go straight
    // to the renderer.
    Layer *layer = render && !(table && !table->isSpatial()) ? render->createLayerForDataObject(object) : nullptr;
    if (!layer)
        refuse(failure);
    // The object's name is only a fallback; a name the layer already has is kept.
    if (layer->name().isEmpty())
        layer->setName(object->name());
    return layer;
}

} // namespace

// ---- ShadowLayer

ShadowLayer::ShadowLayer(Layer *layer) : ShadowLayer(layer, false) {}

// The base keeps the reference to the layer in either case; m_owned is set only when this wrapper
// must also delete it. If somebody else destroys an owned layer, the connection clears m_owned, so
// the destructor does not delete it a second time.
ShadowLayer::ShadowLayer(Layer *created, bool owned)
    : ShadowInnerProtector(LayerPtr(created)), m_owned(owned ? created : nullptr)
{
    if (m_owned)
        connect(m_owned, &QObject::destroyed, this, &ShadowLayer::slCloseAndDestroySelf);
}

ShadowLayer::~ShadowLayer()
{
    // A layer a map or group took is theirs.
    if (m_owned && !m_owned->parent()) {
        // Disconnected first, because deleting the layer emits destroyed, which would call the
        // slot of a wrapper that is itself being destroyed.
        disconnect(m_owned, nullptr, this, nullptr);
        delete m_owned;
    }
}

// Picks the wrapper by the layer's type; the wrapper does not own the layer. The cosmetic test
// stands before the table test, so a layer that passes both gets the more specific wrapper. Null
// passes none of the casts and is refused like an unknown type.
std::unique_ptr<ShadowLayer> ShadowLayer::create(Layer *layer)
{
    if (qobject_cast<CosmeticLayer *>(layer))
        return std::make_unique<ShadowCosmeticLayer>(layer);
    if (qobject_cast<TableLayer *>(layer))
        return std::make_unique<ShadowVectorLayer>(layer);
    if (dynamic_cast<RasterLayerWithProperties *>(layer))
        return std::make_unique<ShadowRasterLayer>(layer);
    refuse(QT_TRANSLATE_NOOP("QObject", "Unknown layer type"));
}

// The pointer is cleared before the signal goes out, so a listener that deletes this wrapper in
// response finds nothing left to delete.
void ShadowLayer::slCloseAndDestroySelf()
{
    if (m_owned)
        disconnect(m_owned, nullptr, this, nullptr);
    m_owned = nullptr;
    emit internalDelete();
}

// Does nothing for a wrapper that merely refers to a layer. Having this object as the connection
// context ends the forwarding when the wrapper goes.
void ShadowLayer::forwardSignals()
{
    if (!m_owned)
        return;
    connect(m_owned, &norvia::render::MapItem::dataChanged, this, &ShadowLayer::dataChanged);
    connect(m_owned, &norvia::render::MapItem::redrawNeeded, this, [this] { emit needRedraw(); });
}

// First half of handing a layer over; the taker reports back through taken. A layer still owned
// and without a parent is given itself, otherwise a clone. A script that adds one wrapper to two
// maps thus puts the layer into the first and a copy into the second. Null means the layer is
// gone.
Layer *ShadowLayer::forTaking() const
{
    if (!layer())
        return nullptr;
    // A layer of a map stays there; the map that takes one gets a copy.
    return m_owned && !m_owned->parent() ? m_owned : layer()->clone();
}

// A clone differs from m_owned, so handing one out leaves the ownership as it was.
void ShadowLayer::taken(Layer *given)
{
    // Still watched and forwarding; the deleting is the taker's now.
    if (given == m_owned)
        m_owned = nullptr;
}

// The lenient access, which may give null: the name and visibility getters then answer with an
// empty or false value, and their setters do nothing.
Layer *ShadowLayer::modifiedLayer() const
{
    return m_holder.data();
}

QString ShadowLayer::name() const
{
    const Layer *layer = modifiedLayer();
    return layer ? layer->name() : QString();
}

void ShadowLayer::setName(const QString &name)
{
    if (Layer *layer = modifiedLayer())
        layer->setName(name);
}

bool ShadowLayer::isVisible() const
{
    const Layer *layer = modifiedLayer();
    return layer && layer->isVisible();
}

void ShadowLayer::setVisible(bool visible)
{
    if (Layer *layer = modifiedLayer())
        layer->setVisible(visible);
}

// Null both when the layer is gone and when it has no properties; the getters built on this return
// a default in either case.
std::shared_ptr<LayerProperties> ShadowLayer::properties() const
{
    const Layer *layer = modifiedLayer();
    return layer ? layer->mapItemProperties() : nullptr;
}

int ShadowLayer::opacity() const
{
    const auto p = properties();
    return p ? p->opacity() : 100;
}

void ShadowLayer::setOpacity(int opacity)
{
    setProperty([&](std::shared_ptr<LayerProperties> &p) { p->setOpacity(opacity); });
}

bool ShadowLayer::zoomRestrict() const
{
    const auto p = properties();
    return p && p->visibilityConstraints().enabled();
}

// Without properties both zoom limits read as 0.0, so a zero here does not prove that a limit was
// set.
double ShadowLayer::zoomMin() const
{
    const auto p = properties();
    return p ? p->visibilityConstraints().zoomMin() : 0.0;
}

double ShadowLayer::zoomMax() const
{
    const auto p = properties();
    return p ? p->visibilityConstraints().zoomMax() : 0.0;
}

void ShadowLayer::setZoomRestrict(bool restrict)
{
    setConstraint([&](VisibilityConstraints &c) { c.setEnabled(restrict); });
}

void ShadowLayer::setZoomMin(double zoom)
{
    setConstraint([&](VisibilityConstraints &c) { c.setZoomMin(zoom); });
}

void ShadowLayer::setZoomMax(double zoom)
{
    setConstraint([&](VisibilityConstraints &c) { c.setZoomMax(zoom); });
}

// The order matters: the change is made, the properties are handed back, and then the redraw is
// requested, so that it sees the new values. A missing layer is logged rather than thrown, and a
// layer without properties is left alone. The change receives the pointer by reference.
void ShadowLayer::setProperty(const std::function<void(std::shared_ptr<LayerProperties> &)> &change)
{
    Layer *layer = modifiedLayer();
    if (!layer) {
        LOG_ERROR() << "Base layer is not defined";
        return;
    }
    std::shared_ptr<LayerProperties> p = layer->mapItemProperties();
    if (!p)
        return;
    change(p);
    layer->setProperties(p);
    layer->needRedraw(SettingsChanged);
}

// The constraints are changed in a copy and set back as a whole, so changing one limit keeps the
// other limit and the enabled flag.
void ShadowLayer::setConstraint(const std::function<void(VisibilityConstraints &)> &change)
{
    setProperty([&](std::shared_ptr<LayerProperties> &p) {
        VisibilityConstraints constraints = p->visibilityConstraints();
        change(constraints);
        p->setVisibilityConstraints(constraints);
    });
}

// Has no default to offer for a layer that is gone, so it goes through alive() and not through
// modifiedLayer().
QRectF ShadowLayer::bounds() const
{
    return alive().boundingRect();
}

cs::CoordSystemPtr ShadowLayer::coordSystem() const
{
    return alive().coordSystem();
}

// Covers table layers and reprojectable raster layers; a layer of any other kind gives null.
std::shared_ptr<dp::DataObject> ShadowLayer::dataObject() const
{
    const Layer &layer = alive();
    if (const auto *table = qobject_cast<const TableLayer *>(&layer))
        return table->table();
    if (const auto *raster = qobject_cast<const norvia::render::ReprojectableLayer *>(&layer))
        return raster->rasterObject();
    return nullptr;
}

// Uses the script's context as it is when that asks for full data; otherwise draws through a
// second context with the same painter, resolution and map but a viewport fitted to the layer.
void ShadowLayer::draw(const ShadowContext &context)
{
    if (context.isFullDataForDrawLayer()) {
        draw_impl(*context.innerMap());
        return;
    }
    // The layer fills the device in its own system; the script's context stays as it was.
    const MapContext &given = *context.innerMap();
    norvia::render::MapViewport viewport = given.mapViewport();
    // The coordinate system goes in before the scene rectangle, since the bounds belong to that
    // system.
    viewport.setCoordSystem(alive().coordSystem());
    viewport.setSceneRect(bounds());
    MapContext fitted(given.painter(), viewport, given.dpi(), given.map());
    draw_impl(fitted);
}

void ShadowLayer::draw_impl(const MapContext &context) const
{
    const Layer &layer = alive();
    // The layer's labels go over it, as a map draws them.
    norvia::render::LabelPlacement labels;
    // A context that already has a label placement keeps it, and whoever set it places the labels.
    // Only without one does this call collect and place them itself.
    const bool ownLabels = context.labelPlacement() == nullptr;
    if (ownLabels)
        context.setLabelPlacement(&labels);
    labels.beginLayer();
    layer.render(context);
    if (ownLabels) {
        // The placement is a local object, so it must be detached from the context before this
        // function returns, or the context would keep a dangling pointer.
        context.setLabelPlacement(nullptr);
        labels.place(context);
    }
}

// Compares the wrapped layers, not the wrappers: two wrappers of one layer are equal. A null
// wrapper and a wrapper without a layer both count as null and equal each other.
bool ShadowLayer::isEquals(const ShadowLayer *layer, const ShadowLayer *other)
{
    const Layer *a = layer ? layer->layer() : nullptr;
    const Layer *b = other ? other->layer() : nullptr;
    return a == b;
}

// ---- ShadowVectorLayer

ShadowVectorLayer::ShadowVectorLayer(Layer *layer) : ShadowLayer(layer) {}

// Only wrappers that own their layer come through here, which is what forwardSignals needs.
ShadowVectorLayer::ShadowVectorLayer(Layer *created, bool owned) : ShadowLayer(created, owned)
{
    forwardSignals();
}

// The layer is made while the arguments are evaluated, so a refusal is thrown before any part of
// the wrapper exists.
ShadowVectorLayer::ShadowVectorLayer(const Render *render, const std::shared_ptr<dp::DataObject> &object)
    : ShadowVectorLayer(
          madeLayer(render, object, QT_TRANSLATE_NOOP("QObject", "Error during create vector layer")), true)
{
}

namespace {

// With a Render available, the layer comes from madeLayer, so plug-ins and the geometry check take
// part. Without one, a plain TableLayer is built and named after its table.
Layer *tableLayerOf(const std::shared_ptr<dp::DataObject> &object)
{
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        throw std::runtime_error("Not a table");
    // The void pointer has to return to Core first; the dynamic cast then finds out whether that
    // core is also a Render, and gives null if there is no core.
    if (const auto *render = dynamic_cast<const Render *>(static_cast<Core *>(norvia_pendrel_core())))
        return madeLayer(render, object, QT_TRANSLATE_NOOP("QObject", "Error during create vector layer"));
    auto *layer = new TableLayer(table);
    layer->setName(table->name());
    return layer;
}

} // namespace

ShadowVectorLayer::ShadowVectorLayer(const std::shared_ptr<dp::DataObject> &table)
    : ShadowVectorLayer(tableLayerOf(table), true)
{
}

// Null when the layer is gone or is not a table layer. table() and changedTable() are the strict
// forms, used for reading and for changing.
TableLayer *ShadowVectorLayer::vectorLayer() const
{
    return qobject_cast<TableLayer *>(layer());
}

TableLayer &ShadowVectorLayer::table() const
{
    Layer &layer = alive();
    auto *table = qobject_cast<TableLayer *>(&layer);
    if (!table)
        innerObjectGone<TableLayer>();
    return *table;
}

// Setters come through here and report a missing layer as a translated logic error, where getters
// report it through table().
TableLayer &ShadowVectorLayer::changedTable() const
{
    TableLayer *table = vectorLayer();
    if (!table)
        refuse(QT_TRANSLATE_NOOP("QObject", "Слой не определен."));
    return *table;
}

// Hides the base version instead of overriding it, as the return types differ. The base's opacity
// and zoom getters therefore go on using the general properties.
std::shared_ptr<FeatureLayerProperties> ShadowVectorLayer::properties() const
{
    return table().featureLayerProperties();
}

// Unlike the base version, this one throws when there is no table layer, before the change
// function is called.
void ShadowVectorLayer::setProperty(const std::function<void(FeatureLayerProperties &)> &change)
{
    TableLayer &layer = changedTable();
    const std::shared_ptr<FeatureLayerProperties> p = layer.featureLayerProperties();
    change(*p);
    layer.setProperties(p);
    layer.needRedraw(SettingsChanged);
}

// The text renderer is changed in a copy and set back, so a setter that touches one attribute,
// such as the font, keeps the colour, shadow and halo.
void ShadowVectorLayer::setLabelRendererProperty(const std::function<void(TextRenderer &)> &change)
{
    setProperty([&](FeatureLayerProperties &p) {
        TextRenderer renderer = p.textRenderer();
        change(renderer);
        p.setTextRenderer(renderer);
    });
}

void ShadowVectorLayer::setLabelPolicyProperty(const std::function<void(LabelPlacementPolicy &)> &change)
{
    setProperty([&](FeatureLayerProperties &p) {
        LabelPlacementPolicy policy = p.labelPlacementPolicy();
        change(policy);
        p.setLabelPlacementPolicy(policy);
    });
}

// A missing layer is ignored here without an error. As no redraw is requested, a new layout shows
// when something else causes the next one; setShadowLabelLayout relies on its policy change for
// that.
void ShadowVectorLayer::setLabelLayoutProperty(const std::function<void(LabelLayout &)> &change)
{
    TableLayer *layer = vectorLayer();
    if (!layer)
        return;
    // Given back as a new object (drawing threads may read the former one), without a redraw.
    const std::shared_ptr<FeatureLayerProperties> p = layer->featureLayerProperties();
    norvia::render::LabelProperties labels = p->labelProperties();
    change(labels.labelLayout());
    p->setLabelProperties(labels);
    layer->setProperties(p);
}

QString ShadowVectorLayer::label() const
{
    return properties()->labelingAttributeName();
}

void ShadowVectorLayer::setLabel(const QString &attribute)
{
    setProperty([&](FeatureLayerProperties &p) { p.setLabelingAttributeName(attribute); });
}

bool ShadowVectorLayer::labelVisible() const
{
    return properties()->showLabels();
}

void ShadowVectorLayer::setLabelVisible(bool visible)
{
    setProperty([&](FeatureLayerProperties &p) { p.setShowLabels(visible); });
}

bool ShadowVectorLayer::showCentroid() const
{
    return properties()->centroidsVisibility();
}

void ShadowVectorLayer::setShowCentroid(bool visible)
{
    setProperty([&](FeatureLayerProperties &p) { p.setCentroidsVisible(visible); });
}

bool ShadowVectorLayer::nodesVisible() const
{
    return properties()->nodesVisibility();
}

void ShadowVectorLayer::setNodesVisible(bool visible)
{
    setProperty([&](FeatureLayerProperties &p) { p.setNodesVisible(visible); });
}

bool ShadowVectorLayer::linesDirectionVisible() const
{
    return properties()->linesDirectionVisibility();
}

void ShadowVectorLayer::setLinesDirectionVisible(bool visible)
{
    setProperty([&](FeatureLayerProperties &p) { p.setLinesDirectionVisible(visible); });
}

QString ShadowVectorLayer::hotlink() const
{
    // The layer's hot link is active while it names a field.
    return table().hotLink();
}

// The hot link is kept by the layer itself and not in its properties, so this bypasses setProperty
// and requests the redraw on its own.
void ShadowVectorLayer::setHotlink(const QString &expression)
{
    TableLayer &layer = changedTable();
    layer.setHotLink(expression);
    layer.needRedraw(SettingsChanged);
}

// Null unless uniform display is switched on and a style provider exists, so a style that is
// stored but switched off reads as none.
std::shared_ptr<norvia::render::Style> ShadowVectorLayer::overrideStyle() const
{
    const auto p = properties();
    if (!p->showUniformly() || !p->uniformStyleProvider())
        return nullptr;
    return p->uniformStyleProvider()->collectionStyle();
}

// Null only switches uniform display off and leaves the stored style alone. A collection replaces
// the uniform style whole, while a single style is merged into the present collection.
void ShadowVectorLayer::setOverrideStyle(const std::shared_ptr<norvia::render::Style> &style)
{
    setProperty([&](FeatureLayerProperties &p) {
        if (!style) {
            p.setShowUniformly(false);
            return;
        }
        if (std::dynamic_pointer_cast<norvia::render::CollectionStyle>(style)) {
            p.setUniformStyle(style);
        } else {
            // The style goes to the classes whose styles are of its kind, in a copy of the collection.
            const auto current = p.uniformStyleProvider() ? p.uniformStyleProvider()->collectionStyle() : nullptr;
            // Starting from a clone keeps the styles of the classes that do not match and leaves
            // the layer's present collection untouched. Without one, an empty collection is
            // filled.
            auto collection = current ? std::shared_ptr<norvia::render::CollectionStyle>(current->clone())
                                      : std::make_shared<norvia::render::CollectionStyle>();
            auto &manager = norvia::render::GeometryStyleManager::instance();
            for (const auto &cls : manager.classes()) {
                // A class's default style tells which kind of style it takes. A line style, for
                // example, goes to the classes whose default is a line style and leaves the others
                // as they were; classes without a default are skipped.
                const auto plain = manager.defaultStyle(cls->id());
                if (plain && plain->class_id() == style->class_id())
                    collection->setStyle(cls, style);
            }
            p.setUniformStyle(collection);
        }
        p.setShowUniformly(true);
    });
}

QColor ShadowVectorLayer::labelColor() const
{
    return properties()->textRenderer().color();
}

void ShadowVectorLayer::setLabelColor(const QColor &color)
{
    setLabelRendererProperty([&](TextRenderer &r) {
        // An old alpha of 128 is carried over, so opaque red becomes half-transparent red. An old
        // alpha of 0 is not, since the new colour would then be invisible; the given colour's own
        // alpha is used instead.
        QColor stored = color;
        // A new colour keeps the label's transparency.
        if (r.color().alpha() != 0)
            stored.setAlphaF(r.color().alphaF());
        r.setColor(stored);
    });
}

int ShadowVectorLayer::labelOpacity() const
{
    // Counts how transparent the text is: an opaque colour gives 0 and a fully clear one 100. An
    // alpha of 64 out of 255 is about 0.251, which rounds to 75.
    return int(std::lround((1.0 - properties()->textRenderer().color().alphaF()) * 100.0));
}

void ShadowVectorLayer::setLabelOpacity(int percent)
{
    setLabelRendererProperty([&](TextRenderer &r) {
        QColor color = r.color();
        // The inverse of the getter: 25 gives an alpha of 0.75. Values outside the range are
        // clamped, so 130 gives 0.0 and -20 gives 1.0.
        color.setAlphaF(std::clamp(1.0 - percent / 100.0, 0.0, 1.0));
        r.setColor(color);
    });
}

QFont ShadowVectorLayer::labelFont() const
{
    return properties()->textRenderer().font();
}

void ShadowVectorLayer::setLabelFont(const QFont &font)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.setFont(font); });
}

bool ShadowVectorLayer::labelSpacing() const
{
    return properties()->textRenderer().letterSpacing();
}

void ShadowVectorLayer::setLabelSpacing(bool spacing)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.setLetterSpacing(spacing); });
}

bool ShadowVectorLayer::labelShadow() const
{
    return properties()->textRenderer().hasShadow();
}

void ShadowVectorLayer::setLabelShadow(bool shadow)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.enableShadow(shadow); });
}

int ShadowVectorLayer::labelBackgroundType() const
{
    return int(properties()->textRenderer().textBackground());
}

void ShadowVectorLayer::setLabelBackgroundType(int type)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.setTextBackground(TextRenderer::BackgroundType(type)); });
}

QColor ShadowVectorLayer::labelBackgroundColor() const
{
    return properties()->textRenderer().backgroundColor();
}

void ShadowVectorLayer::setLabelBackgroundColor(const QColor &color)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.setBackgroundColor(color); });
}

int ShadowVectorLayer::labelBackgroundSize() const
{
    // Truncated and not rounded: a halo width of 2.7 reads as 2. Widths written by the setter are
    // whole numbers and come back unchanged.
    return int(std::trunc(properties()->textRenderer().haloWidth()));
}

void ShadowVectorLayer::setLabelBackgroundSize(int size)
{
    setLabelRendererProperty([&](TextRenderer &r) { r.setHaloWidth(double(size)); });
}

// ---- label placement

namespace {

using Clip = LabelPlacementPolicy::ClipPolicy;
using ClipSection = LabelPlacementPolicy::ClipSection;
using Duplicates = LabelPlacementPolicy::Duplicates;

// The sections that labelUseClip checks one by one.
constexpr ClipSection ClipSections[] = {ClipSection::ClipSectionArea, ClipSection::ClipSectionCurve,
                                        ClipSection::ClipSectionCollection};
// Line alignment modes the wrapper writes: 2 aligns by the line, 0 by the anchor edges.
constexpr int AlignByLine = 2;
// The setter writes this value or 0, and the getter takes only this value as on, so another
// non-zero mode reads as false.
constexpr int KeepDirection = 2;

} // namespace

int ShadowVectorLayer::labelPlacementPolicy() const
{
    return properties()->labelPlacementPolicy().overlapBits();
}

void ShadowVectorLayer::setLabelPlacementPolicy(int overlap)
{
    // Only the two lowest bits are kept: 7 is stored as 3, and 4 as 0.
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.setOverlapBits(overlap & 3); });
}

bool ShadowVectorLayer::labelRangeEnabled() const
{
    return properties()->labelPlacementPolicy().visibilityConstraints().enabled();
}

void ShadowVectorLayer::setLabelRangeEnabled(bool enabled)
{
    // This range belongs to the labels and is separate from the layer's own zoom limits. The
    // constraints are changed in place, inside the policy copy that the helper sets back.
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.visibilityConstraints().setEnabled(enabled); });
}

double ShadowVectorLayer::labelRangeMin() const
{
    return properties()->labelPlacementPolicy().visibilityConstraints().zoomMin();
}

void ShadowVectorLayer::setLabelRangeMin(double zoom)
{
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.visibilityConstraints().setZoomMin(zoom); });
}

double ShadowVectorLayer::labelRangeMax() const
{
    return properties()->labelPlacementPolicy().visibilityConstraints().zoomMax();
}

void ShadowVectorLayer::setLabelRangeMax(double zoom)
{
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.visibilityConstraints().setZoomMax(zoom); });
}

// One section that skips clipping is enough for false, so mixed settings read as not clipped.
bool ShadowVectorLayer::labelUseClip() const
{
    const LabelPlacementPolicy &policy = properties()->labelPlacementPolicy();
    for (const ClipSection section : ClipSections)
        if (policy.clipPolicy(section) == Clip::ClipSkip)
            return false;
    return true;
}

void ShadowVectorLayer::setLabelUseClip(bool use)
{
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.setClipPolicy(use ? Clip::ClipUse : Clip::ClipSkip); });
}

bool ShadowVectorLayer::labelSupressDuplicates() const
{
    // Any mode other than allowing duplicates counts as suppression. Setting true writes the
    // inter-layer mode, whichever mode was there before.
    return properties()->labelPlacementPolicy().getDuplicates() != Duplicates::DuplicatesAllow;
}

void ShadowVectorLayer::setLabelSupressDuplicates(bool supress)
{
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) {
        p.setDuplicates(supress ? Duplicates::DuplicatesInterLayer : Duplicates::DuplicatesAllow);
    });
}

int ShadowVectorLayer::labelOverhang() const
{
    return properties()->labelPlacementPolicy().overhang();
}

void ShadowVectorLayer::setLabelOverhang(int percent)
{
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.setOverhang(percent); });
}

bool ShadowVectorLayer::labelLineKeepDirection() const
{
    return properties()->labelProperties().labelLayout().keepDirection() == KeepDirection;
}

void ShadowVectorLayer::setLabelLineKeepDirection(bool keep)
{
    setLabelLayoutProperty([&](LabelLayout &l) { l.setKeepDirection(keep ? KeepDirection : 0); });
}

int ShadowVectorLayer::labelLinePosition() const
{
    return properties()->labelProperties().labelLayout().linePosition();
}

void ShadowVectorLayer::setLabelLinePosition(int position)
{
    setLabelLayoutProperty([&](LabelLayout &l) { l.setLinePosition(position); });
}

int ShadowVectorLayer::labelAreaPosition() const
{
    return properties()->labelProperties().labelLayout().areaPosition();
}

void ShadowVectorLayer::setLabelAreaPosition(int position)
{
    setLabelLayoutProperty([&](LabelLayout &l) { l.setAreaPosition(position); });
}

int ShadowVectorLayer::labelAreaInterior() const
{
    return properties()->labelProperties().labelLayout().areaInterior();
}

void ShadowVectorLayer::setLabelAreaInterior(int interior)
{
    setLabelLayoutProperty([&](LabelLayout &l) { l.setAreaInterior(interior); });
}

// Answers 1 for alignment by the line, 3 for the right edge, 4 for the left edge and 2 for the
// rest. Alignment by the line is tested first because it makes the edges irrelevant to the answer.
int ShadowVectorLayer::labelHorizontalAlign() const
{
    const LabelLayout &layout = properties()->labelProperties().labelLayout();
    if (layout.lineAlignment() == AlignByLine)
        return 1;
    const Qt::Edges edges = layout.anchorEdges(LabelSection::Line);
    const bool left = edges & Qt::LeftEdge;
    const bool right = edges & Qt::RightEdge;
    // Exactly one of the two edges gives 3 or 4; both together or neither give 2.
    return right && !left ? 3 : left && !right ? 4 : 2;
}

// Alignment by the line leaves the anchor edges as they are; every other value goes back to the
// edges.
void ShadowVectorLayer::setLabelHorizontalAlign(int align)
{
    setLabelLayoutProperty([&](LabelLayout &l) {
        if (align == 1) {
            l.setLineAlignment(AlignByLine);
            return;
        }
        // Without this reset the getter would go on answering 1, whatever edges are set below.
        l.setLineAlignment(0);
        // Only the left and right bits are replaced, as the same flags hold the vertical anchor:
        // left and bottom with a value of 3 becomes right and bottom. Any value other than 3 or 4
        // leaves neither side set.
        Qt::Edges edges = l.anchorEdges(LabelSection::Line) & ~(Qt::LeftEdge | Qt::RightEdge);
        if (align == 3)
            edges |= Qt::RightEdge;
        else if (align == 4)
            edges |= Qt::LeftEdge;
        l.setAnchorEdges(LabelSection::Line, edges);
    });
}

// Gives a detached snapshot: changing it does not affect the layer until it is passed to
// setShadowLabelLayout. The horizontal offset of the line section is reported as 0, matching the
// setter, which does not write it.
std::unique_ptr<ShadowLabelLayout> ShadowVectorLayer::createShadowLabelLayout(LabelSection section) const
{
    const auto p = properties();
    const LabelLayout layout = p->labelProperties().labelLayout();
    auto result = std::make_unique<ShadowLabelLayout>();
    result->set_pos(ShadowLabelLayout::fromQt(layout.anchorEdges(section)));
    result->set_offset(QSize(section == LabelSection::Line ? 0 : layout.xOffset(section), layout.yOffset(section)));
    result->set_visible(p->labelPlacementPolicy().isVisibleInCollection(section));
    return result;
}

// The section says whose anchor and offsets are written, the mask whose visibility changes.
void ShadowVectorLayer::setShadowLabelLayout(const ShadowLabelLayout &given, LabelSection section,
                                             norvia::render::LabelSectionMask mask)
{
    // Checked first, so a refused call changes nothing.
    changedTable();
    setLabelLayoutProperty([&](LabelLayout &l) {
        l.setAnchorEdges(section, ShadowLabelLayout::toQt(given.get_pos()));
        // Offsets are kept between 0 and MaxOffset, so a height of -5 is stored as 0.
        l.setYOffset(section, std::clamp(given.get_offset().height(), 0, LabelLayout::MaxOffset));
        if (section != LabelSection::Line)
            l.setXOffset(section, std::clamp(given.get_offset().width(), 0, LabelLayout::MaxOffset));
    });
    // Comes last because it requests the redraw that the layout change leaves out, so one redraw
    // shows both.
    setLabelPolicyProperty([&](LabelPlacementPolicy &p) { p.setVisibleInCollection(mask, given.get_visible()); });
}

// ---- ShadowCosmeticLayer

ShadowCosmeticLayer::ShadowCosmeticLayer(Layer *layer) : ShadowVectorLayer(layer) {}

ShadowCosmeticLayer::ShadowCosmeticLayer(const Render *render, const std::shared_ptr<dp::DataObject> &object)
    : ShadowVectorLayer(render, object)
{
}

// ---- ShadowRasterLayer

ShadowRasterLayer::ShadowRasterLayer(Layer *layer) : ShadowLayer(layer) {}

// As with vector layers, the layer is made first and owned by this wrapper, and a failure throws
// before the wrapper exists.
ShadowRasterLayer::ShadowRasterLayer(const Render *render, const std::shared_ptr<dp::DataObject> &object)
    : ShadowLayer(madeLayer(render, object, QT_TRANSLATE_NOOP("QObject", "Error during create raster layer")),
                  true)
{
}

RasterLayerWithProperties *ShadowRasterLayer::rasterLayer() const
{
    return dynamic_cast<RasterLayerWithProperties *>(layer());
}

// The strict counterpart of rasterLayer(), for callers that have no answer to give without a
// raster layer.
RasterLayerWithProperties &ShadowRasterLayer::raster() const
{
    Layer &layer = alive();
    auto *raster = dynamic_cast<RasterLayerWithProperties *>(&layer);
    if (!raster)
        innerObjectGone<RasterLayerWithProperties>();
    return *raster;
}

// A layer without properties gives a new default object, so getters can use the result directly.
// That object is not attached to the layer; it takes a setter to store properties there.
std::shared_ptr<RasterLayerProperties> ShadowRasterLayer::properties() const
{
    auto p = raster().rasterLayerProperties();
    return p ? p : std::make_shared<RasterLayerProperties>();
}

void ShadowRasterLayer::setProperty(const std::function<void(RasterLayerProperties &)> &change)
{
    // Fetched before anything else, so a vanished layer is reported before the change function is
    // called.
    RasterLayerWithProperties &target = raster();
    // A copy: a drawing pass may be reading the layer's object.
    auto p = std::make_shared<RasterLayerProperties>(*properties());
    change(*p);
    target.setRasterLayerProperties(p);
    layer()->needRedraw(SettingsChanged);
}

int ShadowRasterLayer::brightness() const
{
    return properties()->brightness();
}

void ShadowRasterLayer::setBrightness(int level)
{
    setProperty([&](RasterLayerProperties &p) { p.setBrightness(level); });
}

int ShadowRasterLayer::contrast() const
{
    return properties()->contrast();
}

void ShadowRasterLayer::setContrast(int level)
{
    setProperty([&](RasterLayerProperties &p) { p.setContrast(level); });
}

int ShadowRasterLayer::brightnessPercent() const
{
    return RasterLayerProperties::toPercentBrightnessContrast(brightness());
}

void ShadowRasterLayer::setBrightnessPercent(int percent)
{
    // The layer stores a level, not a percentage; both percent accessors convert on the way, so
    // the two views share one value.
    setBrightness(RasterLayerProperties::fromPercentBrightnessContrast(percent));
}

int ShadowRasterLayer::contrastPercent() const
{
    return RasterLayerProperties::toPercentBrightnessContrast(contrast());
}

void ShadowRasterLayer::setContrastPercent(int percent)
{
    setContrast(RasterLayerProperties::fromPercentBrightnessContrast(percent));
}

bool ShadowRasterLayer::grayscale() const
{
    return properties()->grayscale();
}

void ShadowRasterLayer::setGrayscale(bool grey)
{
    setProperty([&](RasterLayerProperties &p) { p.setGrayscale(grey); });
}

QColor ShadowRasterLayer::transparentColor() const
{
    // Reads the stored colour without looking at the flag that says whether it is in use.
    return QColor::fromRgba(properties()->transparentColor());
}

void ShadowRasterLayer::setTransparentColor(const QColor &color)
{
    setProperty([&](RasterLayerProperties &p) {
        // rgb() drops the colour's own alpha, so a half-transparent red is stored as plain opaque
        // red. An invalid colour is the way to switch the transparent colour off.
        p.setTransparentColor(color.rgb());
        p.setUseTransparentColor(color.isValid());
    });
}

// ---- ShadowLabelLayout

namespace {

// Indexed by position, 0 meaning no edges, and read in both directions by toQt and fromQt.
// Reordering the entries would change what the position numbers used by scripts mean.
constexpr Qt::Edges::Int PositionEdges[] = {0,
                                            Qt::RightEdge | Qt::BottomEdge,
                                            Qt::BottomEdge,
                                            Qt::LeftEdge | Qt::BottomEdge,
                                            Qt::LeftEdge,
                                            Qt::TopEdge | Qt::LeftEdge,
                                            Qt::TopEdge,
                                            Qt::TopEdge | Qt::RightEdge,
                                            Qt::RightEdge};

} // namespace

// The range test guards the table index; a position outside 1 to 8 gives no edges, just as 0 does.
Qt::Edges ShadowLabelLayout::toQt(Position position)
{
    return position >= 1 && position <= 8 ? Qt::Edges(PositionEdges[position]) : Qt::Edges();
}

// Needs an exact match: top and left together give 5, while left and right together match no entry
// and give 0. The search starts at 1 because 0 is the answer when nothing fits.
ShadowLabelLayout::Position ShadowLabelLayout::fromQt(Qt::Edges edges)
{
    for (Position p = 1; p <= 8; ++p)
        if (Qt::Edges::Int(edges) == PositionEdges[p])
            return p;
    return 0;
}

} // namespace norvia::python::render
