/*
 * Keeps the description of a WMS map, that is image format, CRS and layers with styles and
 * rectangles, and moves it to and from two stored forms. The archive form uses numbered keys and
 * nested items, and save() and load() must agree on both. The JSON form is handled by
 * WmsJsonController, whose saveObjectDefinition() and loadObjectDefinition() are built from its
 * single-key accessors. Comparison of definitions looks at layer names and styles but not at
 * rectangles.
 */
#include <norvia/wms/WmsObjectDefinition.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/JsonRect.h>
#include <norvia/serialization/Archive.h>
#include <norvia/serialization/Values.h>
#include <norvia/yarvik/WebUrl.h>

#include <QJsonArray>
#include <QJsonObject>

namespace norvia {

namespace {

const QString imageFormatKey = QStringLiteral("imageFormat");
const QString styleKey = QStringLiteral("style");
const QString layersKey = QStringLiteral("layers");
const QString nameKey = QStringLiteral("name");
const QString rectKey = QStringLiteral("rect");
const QString renditionKey = QStringLiteral("rendition");

// Writes one nested member; a failure inside names the member, outermost first.
template <class Body>
void saveMember(serialization::OutputArchive &archive, const serialization::ItemKey &key, Body body)
{
    // The item is closed on the failure path as well, so the archive stays balanced while the
    // exception climbs. With nested calls each level adds its own key, for example "layers", then
    // "e2", then "rect".
    archive.openItem(key, serialization::ItemKind::Nested);
    try {
        // Every member starts with a version, so the loading side has to call loadVersion() after
        // openItem() even where it drops the result.
        archive.saveVersion(0);
        body();
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

// Key names and numbers must match loadLayer(): name 0, rect 1, style 2.
void saveLayer(serialization::OutputArchive &archive, const WmsLayerProperties &layer)
{
    serialization::saveItem(archive, {nameKey, 0}, layer.name);
    saveMember(archive, {rectKey, 1}, [&] { serialization::save(archive, layer.rect, 0); });
    serialization::saveItem(archive, {styleKey, 2}, layer.style);
}

WmsLayerProperties loadLayer(serialization::InputArchive &archive)
{
    WmsLayerProperties layer;
    serialization::loadItem(archive, {nameKey, 0}, layer.name);
    // A layer stored without a rectangle keeps the default empty one.
    if (archive.openItem({rectKey, 1})) {
        serialization::load(archive, layer.rect, archive.loadVersion());
        archive.closeItem();
    }
    serialization::loadItem(archive, {styleKey, 2}, layer.style);
    return layer;
}

} // namespace

const QString WmsObjectDefinition::typeName = QStringLiteral("WmsObjectDefinition");

// Unlike isLayersSame(), this comparison includes the rectangle.
bool WmsLayerProperties::operator==(const WmsLayerProperties &other) const
{
    // QRectF compares fuzzily.
    return name == other.name && style == other.style && rect == other.rect;
}

std::shared_ptr<dp::DataObjectDefinition> WmsObjectDefinition::clone() const
{
    return std::make_shared<WmsObjectDefinition>(*this);
}

void WmsObjectDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {imageFormatKey, 0}, m_imageFormat);
    serialization::saveItem(archive, {"CRS", 1}, m_crs);
    // The index serves as both key text and key number, so the third layer is stored as "e2" with
    // number 2.
    saveMember(archive, {layersKey, 2}, [&] {
        for (int i = 0; i < m_layers.size(); ++i)
            saveMember(archive, {QStringLiteral("e%1").arg(i), quint16(i)}, [&] { saveLayer(archive, m_layers[i]); });
    });
}

void WmsObjectDefinition::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, {imageFormatKey, 0}, m_imageFormat);
    serialization::loadItem(archive, {"CRS", 1}, m_crs);
    if (archive.openItem({layersKey, 2})) {
        archive.loadVersion();
        // Old layers are dropped only once the archive proves to have a layers item; without it
        // the present list stays.
        m_layers.clear();
        // The loop stops at the first index that cannot be opened, so the stored keys must run
        // from e0 without gaps.
        for (int i = 0; archive.openItem({QStringLiteral("e%1").arg(i), quint16(i)}); ++i) {
            archive.loadVersion();
            m_layers << loadLayer(archive);
            archive.closeItem();
        }
        archive.closeItem();
    }
}

// A definition of another type is simply unequal; the cast to a pointer gives null instead of
// throwing.
bool WmsObjectDefinition::isSame(const dp::DataObjectDefinition &other) const
{
    const auto *wms = dynamic_cast<const WmsObjectDefinition *>(&other);
    return wms && isEqual(*wms);
}

QString WmsObjectDefinition::crsFixed() const
{
    return extractEpsgFromCrsAsString(m_crs);
}

QStringList WmsObjectDefinition::listLayerNames() const
{
    QStringList names;
    for (const WmsLayerProperties &layer : m_layers)
        names << layer.name;
    return names;
}

QStringList WmsObjectDefinition::listStyleNames() const
{
    QStringList styles;
    for (const WmsLayerProperties &layer : m_layers)
        styles << layer.style;
    return styles;
}

// Order counts: layers a, b differ from b, a. Rectangles are left out, so two definitions that
// differ only in bounds are the same.
bool WmsObjectDefinition::isLayersSame(const QList<WmsLayerProperties> &layers) const
{
    if (layers.size() != m_layers.size())
        return false;
    for (int i = 0; i < layers.size(); ++i) {
        if (layers[i].name != m_layers[i].name || layers[i].style != m_layers[i].style)
            return false;
    }
    return true;
}

bool WmsObjectDefinition::isEqual(const WmsObjectDefinition &other) const
{
    return m_imageFormat == other.m_imageFormat && m_crs == other.m_crs && isLayersSame(other.m_layers);
}

QString WmsJsonController::imageFormat(const dp::JsonDefinition &json)
{
    return json.value(imageFormatKey).toString();
}

void WmsJsonController::setImageFormat(dp::JsonDefinition &json, const QString &format)
{
    json.setValue(imageFormatKey, format);
}

QString WmsJsonController::style(const dp::JsonDefinition &json)
{
    return json.value(styleKey).toString();
}

void WmsJsonController::setStyle(dp::JsonDefinition &json, const QString &style)
{
    json.setValue(styleKey, style);
}

// Accepts two spellings of a layer: a plain string is just a name, an object may also carry style
// and rectangle. An element of another kind still adds a layer, with empty fields.
QList<WmsLayerProperties> WmsJsonController::layers(const dp::JsonDefinition &json)
{
    QList<WmsLayerProperties> result;
    for (const QJsonValue &element : json.value(layersKey).toArray()) {
        WmsLayerProperties layer;
        if (element.isString()) {
            layer.name = element.toString();
        } else if (element.isObject()) {
            const QJsonObject object = element.toObject();
            layer.name = object.value(nameKey).toString();
            // Inside a layer object the style is stored under "rendition"; the "style" key belongs
            // to the top level, where style() reads it. setLayers() must write the same key.
            layer.style = object.value(renditionKey).toString();
            layer.rect = dp::loadQRectFFromJson(object.value(rectKey));
        }
        result << layer;
    }
    // With no layers listed, the object name stands for the single layer, so callers never receive
    // an empty list.
    if (result.isEmpty())
        result << WmsLayerProperties{dp::JsonController::object(json), {}, {}};
    return result;
}

void WmsJsonController::setLayers(dp::JsonDefinition &json, const QList<WmsLayerProperties> &layers)
{
    QJsonArray array;
    for (const WmsLayerProperties &layer : layers) {
        QJsonObject object{{nameKey, layer.name}};
        // Only a rectangle with positive width and height is written. A default one is left out,
        // and layers() then reads it back from a missing value.
        if (layer.rect.width() > 0 && layer.rect.height() > 0)
            object.insert(rectKey, dp::saveQRectFToJson(layer.rect));
        if (!layer.style.isEmpty())
            object.insert(renditionKey, layer.style);
        array.append(object);
    }
    // No empty array is stored; layers() falls back to the object name in that case.
    if (array.isEmpty())
        json.object().remove(layersKey);
    else
        json.setValue(layersKey, array);
}

void WmsJsonController::saveObjectDefinition(dp::JsonDefinition &json, const WmsObjectDefinition &definition)
{
    dp::JsonController::setObject(json, definition.name());
    setImageFormat(json, definition.imageFormat());
    // Without a factory the projection in the JSON is left as it was. With a factory, a system
    // that cannot be created overwrites it with an empty string.
    if (const auto factory = cs::OrvexFactory::defaultOrvexFactory()) {
        const cs::CoordSystemPtr system = factory->createFromTaggedString(definition.crsFixed());
        dp::JsonController::setPrj(json, system ? system->taggedString() : QString());
    }
    setLayers(json, definition.layers());
}

WmsObjectDefinition WmsJsonController::loadObjectDefinition(const dp::JsonDefinition &json)
{
    WmsObjectDefinition definition;
    definition.setName(dp::JsonController::object(json));
    definition.setImageFormat(imageFormat(json));
    const QString prj = dp::JsonController::prj(json);
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (factory && !prj.isEmpty()) {
        // The tagged form is tried first, since that is what saveObjectDefinition() writes;
        // projection text is the second attempt.
        cs::CoordSystemPtr system = factory->createFromTaggedString(prj);
        if (!system)
            system = factory->createFromPrj(prj);
        // Only a positive EPSG code can be turned into a CRS name, for example 3857 into
        // "EPSG:3857". Otherwise the definition keeps its initial CRS.
        if (system && system->epsg() > 0)
            definition.setCrs(QStringLiteral("EPSG:%0").arg(system->epsg()));
    }
    definition.setLayers(layers(json));
    return definition;
}

// Ties the type name to a function that makes an empty definition, which load() can then fill.
void registerWmsSerialization()
{
    serialization::Serializable::registerType(WmsObjectDefinition::typeName,
                                              [] { return new WmsObjectDefinition; });
}

} // namespace norvia
