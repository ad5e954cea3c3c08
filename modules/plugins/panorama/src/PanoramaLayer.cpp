/*
 * Turns a kit map into a map layer and keeps what the user switches on it: sheets, sublayers and
 * display properties. Nothing of this goes into the kit when a sheet or property changes;
 * renderInNativeProjection pushes the whole state just before it paints, under the kit's mutex.
 * Sublayer visibility also goes to the kit at once, since it decides which objects a search may
 * find. Selection calls pass through to the kit interface, which holds the selected objects, and
 * then ask for a redraw. Clones share the data object, and with it the kit map and its selection.
 */
#include "PanoramaLayer.h"

#include "PanoramaFeatures.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Feature.h>
#include <norvia/render/MapContext.h>

#include <QPainter>
#include <QRegularExpression>

namespace norvia::render {

PanoramaLayerExtension::PanoramaLayerExtension(QObject *parent)
    : LayerExtensionTemplate<PanoramaDataObject>(
          [](const std::shared_ptr<dp::DataObject> &object) -> Layer * {
              // An object of another type gives no layer: the cast yields null and so does the
              // factory.
              auto map = std::dynamic_pointer_cast<PanoramaDataObject>(object);
              if (!map)
                  return nullptr;
              auto *layer = new PanoramaLayer(map, nullptr);
              if (const auto tab = map->rasterProperties()) {
                  // Starts from a copy of the layer's own properties, so the TAB file changes the
                  // raster settings and leaves view type and nodes at their defaults.
                  auto properties = std::make_shared<PanoramaLayerProperties>(*layer->panoramaProperties());
                  properties->setRasterSettings(tab->rasterLayerProperties());
                  layer->setProperties(properties);
              }
              return layer;
          },
          parent)
{
}

PanoramaLayer::PanoramaLayer(const std::shared_ptr<PanoramaDataObject> &object, QObject *parent)
    : ReprojectableLayer(object, parent), m_object(object)
{
    // Set before the null test, so that a layer without an object has properties too.
    setProperties(std::make_shared<PanoramaLayerProperties>());
    if (object) {
        PanoramaInterface *kitMap = object->panoramaInterface();
        const std::lock_guard<std::recursive_mutex> lock(kitMap->kitMutex);
        m_sheets = kitMap->getSheetsInfo();
        for (const QVariant &entry : kitMap->listLayers()) {
            const auto layer = entry.value<PanoramaLayerMetadataParam>();
            addSublayer(layer.index, layer.name, true);
            // Connected after addSublayer has set the first visibility, so building the list does
            // not call onSublayerVisibility.
            connect(m_sublayers.last(), &MapItem::visibilityChanged, this,
                    [this, sublayer = m_sublayers.last()](bool visible) { onSublayerVisibility(sublayer, visible); });
        }
        // Queued: the kit may ask while it holds its lock, which a drawing waits for.
        connect(kitMap, &PanoramaInterface::needRedrawLayer, this,
                [this](render::RedrawReason reason) { needRedraw(int(reason)); }, Qt::QueuedConnection);
    }
    // A hidden map keeps no selection the user cannot see.
    connect(this, &MapItem::visibilityChanged, this, [this](bool visible) {
        if (!visible && hasSelection())
            clearSelection();
    });
}

// Sublayers are QObjects owned by their layer, so the copy builds its own from index, name and
// visibility. The kit map stays shared through m_object.
PanoramaLayer::PanoramaLayer(const PanoramaLayer &other)
    : ReprojectableLayer(other), RasterLayerWithProperties(other), m_object(other.m_object), m_sheets(other.m_sheets)
{
    // The copy draws as the original does and hears nothing.
    for (const RasterSublayer *sublayer : other.m_sublayers)
        addSublayer(sublayer->index(), sublayer->name(), sublayer->isVisible());
}

void PanoramaLayer::addSublayer(int index, const QString &name, bool visible)
{
    auto *sublayer = new RasterSublayer(index, name, this);
    sublayer->setVisible(visible);
    m_sublayers.append(sublayer);
}

void PanoramaLayer::onSublayerVisibility(RasterSublayer *sublayer, bool visible)
{
    PanoramaInterface *kitMap = m_object->panoramaInterface();
    {
        // The block lets go of the lock before the redraw is asked for. Test, clearing and
        // enabling stay under one lock, so no other holder can change the selection between them.
        const std::lock_guard<std::recursive_mutex> lock(kitMap->kitMutex);
        if (!visible && kitMap->hasSelectionInLayer(sublayer->index()))
            kitMap->clearSelection();
        kitMap->enableSelectLayer(sublayer->index(), visible);
    }
    needRedraw(RedrawVisibility);
}

std::shared_ptr<const PanoramaLayerProperties> PanoramaLayer::panoramaProperties() const
{
    // Properties of another type, or none, are answered with fresh defaults, so callers may use
    // the result without a null test.
    if (auto own = std::dynamic_pointer_cast<const PanoramaLayerProperties>(currentProperties()))
        return own;
    return std::make_shared<PanoramaLayerProperties>();
}

QString PanoramaLayer::saveSublayerOverrides() const
{
    QString text = RasterLayerWithSublayers::saveSublayerOverrides();
    if (m_sheets.isEmpty())
        return text;
    // One bit per sheet, by position in m_sheets and not by sheet number. The size leaves at least
    // one spare zero byte: 10 sheets take 10 / 8 + 2 = 3 bytes. With the first and the tenth
    // visible these are 01 02 00, written as "AQIA".
    QByteArray bits(m_sheets.size() / 8 + 2, '\0');
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].visible)
            bits[i / 8] = char(bits[i / 8] | (1 << (i % 8)));
    return text + QStringLiteral("sheets:%1;").arg(QString::fromLatin1(bits.toBase64(QByteArray::OmitTrailingEquals)));
}

void PanoramaLayer::loadSublayerOverrides(const QString &text)
{
    if (text.isEmpty())
        return;
    static const QRegularExpression pattern(QStringLiteral("sheets:([A-Za-z0-9+/_-]+={0,2});"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        const QByteArray bits = QByteArray::fromBase64(match.captured(1).toLatin1());
        // Text saved for a map with fewer sheets may hold too few bits; sheets past its end keep
        // the visibility they have. Spare bits beyond the last sheet are ignored.
        for (int i = 0; i < m_sheets.size() && i / 8 < bits.size(); ++i)
            m_sheets[i].visible = (bits[i / 8] >> (i % 8)) & 1;
    }
    // The base gets the whole text, the "sheets:" part included.
    RasterLayerWithSublayers::loadSublayerOverrides(text);
}

void PanoramaLayer::showSheet(int number, bool show)
{
    for (PanoramaSheetInfo &sheet : m_sheets)
        if (sheet.number == number) {
            sheet.visible = show;
            needRedraw(RedrawVisibility);
            return;
        }
}

bool PanoramaLayer::isVector() const
{
    return m_object && m_object->panoramaInterface()->canVectorEdit();
}

cs::CoordSystemPtr PanoramaLayer::renderCoordSystem() const
{
    if (!m_object)
        return nullptr;
    // The view's system may be unset; then the kit draws in the map's own.
    const auto system = m_object->panoramaInterface()->renderCoordSystem();
    return system ? system : m_object->coordSystem();
}

Layer *PanoramaLayer::clone() const
{
    return new PanoramaLayer(*this);
}

bool PanoramaLayer::renderInNativeProjection(const MapContext &context) const
{
    if (!m_object)
        return true;
    PanoramaInterface *kitMap = m_object->panoramaInterface();
    const std::shared_ptr<const PanoramaLayerProperties> properties = panoramaProperties();
    // Held until the picture is drawn: the kit map is shared with clones, and another drawing
    // could otherwise set its own view type or sheets between these calls and the painting. The
    // mutex is recursive, so calls below may lock it again on this thread.
    const std::lock_guard<std::recursive_mutex> lock(kitMap->kitMutex);
    kitMap->setViewType(PanoramaViewType(properties->viewType()));
    kitMap->setNodeView(properties->showNodes());
    kitMap->setBackColor(QColor(properties->transparentColor()));
    // Each sheet and sublayer is sent, the hidden ones too, because the kit may still hold what
    // another layer of the same map set.
    for (const PanoramaSheetInfo &sheet : m_sheets)
        kitMap->setSheetVisible(sheet.number, sheet.visible);
    for (const RasterSublayer *sublayer : m_sublayers)
        kitMap->setLayerVisible(sublayer->index(), sublayer->isVisible());
    PanoramaImageParams painted = m_object->image(context);
    if (painted.image.isNull())
        return true;
    applyRasterLayerProperties(painted.image, std::make_shared<RasterLayerProperties>(properties->rasterSettings()));
    // firstRect is the painted area in map coordinates, secondRect the part of the image that
    // holds it; drawImage scales one onto the other.
    const QRectF target = context.mapViewport().mapToDevice(painted.firstRect);
    context.painter()->drawImage(target, painted.image, painted.secondRect);
    return true;
}

bool PanoramaLayer::selectInObject(const QVector<QPointF> &polygon, RasterSelectionMode mode)
{
    // Only vector maps have objects.
    if (!m_object || !m_object->panoramaInterface()->canVectorEdit())
        return false;
    PanoramaInterface *kitMap = m_object->panoramaInterface();
    const auto system = kitMap->renderCoordSystem() ? kitMap->renderCoordSystem() : m_object->coordSystem();
    // The flag tells the kit how to read the polygon: degrees if true, plane coordinates if false.
    const int result = kitMap->selectionInObject(polygon, mode, system && system->isLatLong());
    needRedraw(RedrawSelection);
    // The result may be -1, when cycling has come round to the top object; that is a selection as
    // well, so the test is against zero and not for a positive count.
    return result != 0;
}

bool PanoramaLayer::hasSelection() const
{
    return m_object && m_object->panoramaInterface()->selectionCount() > 0;
}

void PanoramaLayer::clearSelection()
{
    if (!m_object)
        return;
    m_object->panoramaInterface()->clearSelection();
    needRedraw(RedrawSelection);
}

dp::FeaturePtr PanoramaLayer::objectAt(const QVector<QPointF> &polygon) const
{
    if (!m_object || !m_object->panoramaInterface()->canVectorEdit())
        return nullptr;
    PanoramaInterface *kitMap = m_object->panoramaInterface();
    const auto system = kitMap->renderCoordSystem() ? kitMap->renderCoordSystem() : m_object->coordSystem();
    const PanoramaObjectParameterList found = kitMap->selectionForInfo(polygon, system && system->isLatLong());
    if (found.isEmpty())
        return nullptr;
    // The last one found is on top.
    return kitFeatures({found.last()}, m_object->coordSystem()).value_or(QVector<dp::FeaturePtr>()).value(0);
}

} // namespace norvia::render
