#pragma once
// The chosen set of layers of one WMS server: image format, the system
// asked of the server, the layers with their styles and bounds in request
// order, and an optional reversal of the box's axis order. The server
// itself belongs to the data source.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>

#include <QList>
#include <QRectF>

#include <optional>

namespace norvia {

struct WmsLayerProperties
{
    QString name;
    // In the definition's system; empty when unknown.
    QRectF rect;
    // Empty: the server's default style.
    QString style;

    bool operator==(const WmsLayerProperties &other) const;
    bool operator!=(const WmsLayerProperties &other) const { return !(*this == other); }
};

class WmsObjectDefinition : public dp::NamedObjectDefinition
{
public:
    static const QString typeName;

    WmsObjectDefinition() = default;

    QString class_id() const override { return typeName; }
    std::shared_ptr<dp::DataObjectDefinition> clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    bool isSame(const dp::DataObjectDefinition &other) const override;
    void setName(const QString &name) { static_cast<NamedObjectDefinition &>(*this) = NamedObjectDefinition(name); }

    const QString &imageFormat() const { return m_imageFormat; }
    void setImageFormat(const QString &format) { m_imageFormat = format; }
    const QString &crs() const { return m_crs; }
    void setCrs(const QString &crs) { m_crs = crs; }
    // The system in its "EPSG:n" form.
    QString crsFixed() const;
    const QList<WmsLayerProperties> &layers() const { return m_layers; }
    void setLayers(const QList<WmsLayerProperties> &layers) { m_layers = layers; }
    bool isEmpty() const { return m_layers.isEmpty(); }
    void setOverrideSwapAxis(std::optional<bool> swap) { m_overrideSwapAxis = swap; }
    bool isOverrideSwapAxis() const { return m_overrideSwapAxis.value_or(false); }

    QStringList listLayerNames() const;
    // One per layer, empty ones included, so both lists pair up.
    QStringList listStyleNames() const;
    // Same length and, position by position, names and styles; bounds are not compared.
    bool isLayersSame(const QList<WmsLayerProperties> &layers) const;
    // Format, system and layers; neither the name nor the override.
    bool isEqual(const WmsObjectDefinition &other) const;

private:
    QString m_imageFormat;
    QString m_crs;
    QList<WmsLayerProperties> m_layers;
    std::optional<bool> m_overrideSwapAxis;
};

// The WMS keys of a JSON open definition.
class WmsJsonController
{
public:
    static QString imageFormat(const dp::JsonDefinition &json);
    static void setImageFormat(dp::JsonDefinition &json, const QString &format);
    static QString style(const dp::JsonDefinition &json);
    static void setStyle(dp::JsonDefinition &json, const QString &style);
    // Never empty: without layers, one named by the object name.
    static QList<WmsLayerProperties> layers(const dp::JsonDefinition &json);
    static void setLayers(dp::JsonDefinition &json, const QList<WmsLayerProperties> &layers);
    static void saveObjectDefinition(dp::JsonDefinition &json, const WmsObjectDefinition &definition);
    static WmsObjectDefinition loadObjectDefinition(const dp::JsonDefinition &json);
};

// Registers "WmsObjectDefinition" with the serialization registry; safe to call again.
void registerWmsSerialization();

} // namespace norvia
