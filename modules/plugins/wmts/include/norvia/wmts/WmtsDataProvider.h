#pragma once
// WMTS services as data: the provider "WmtsDataProvider" over the GDAL
// raster provider, the service's data source and the definition of one
// layer. Nothing here reads a tile: a layer is the GDAL provider's raster
// of the layer's GDAL_WMTS string, drawn as any GDAL raster.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/WebDataProvider.h>

#include <QPointer>

namespace norvia {

class Core;

class WmtsDataProvider : public dp::WebDataProvider
{
    Q_OBJECT
public:
    static const QString Id;

    explicit WmtsDataProvider(dp::DataProvider *gdalProvider, QObject *parent = nullptr);

    QString id() const override { return Id; }
    QString displayDescription() const override { return QStringLiteral("Web Map Tile Service"); }

    // Null when the GDAL provider is gone or was never found.
    dp::DataProvider *gdalDataProvider() const { return m_gdalProvider.data(); }
    void setGdalDataProvider(dp::DataProvider *provider) { m_gdalProvider = provider; }

protected:
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    // A source on the JSON's address, whatever it is; never fails here.
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &json) override;

private:
    // Guarded: the GDAL provider may be unloaded before this one.
    QPointer<dp::DataProvider> m_gdalProvider;
};

// Ready, and making the provider, once "GdalDataProvider" is registered;
// when that provider is destroyed and registered again, ready() comes once more.
class WmtsProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    WmtsProviderExtension();
    ~WmtsProviderExtension() override;

    dp::DataProvider *provider() override;
    bool isReady() const override;
    void onResolved() override;

private:
    void readinessCheck();

    QPointer<Core> m_core;
    QPointer<dp::DataProvider> m_gdalProvider;
    bool m_ready = false;
    std::unique_ptr<WmtsDataProvider> m_provider;
};

// One WMTS service (its capabilities address); every layer opened from it
// is a new GDAL source of its own.
class WmtsDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    WmtsDataSource(std::shared_ptr<dp::WebDefinition> definition, dp::DataProvider *provider);

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override { return {}; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    bool canOpenJson() const override { return true; }
    bool canOpenJson(const dp::JsonDefinition &json) const;

    dp::WebDefinition *webDefinition() const { return m_definition.get(); }
    dp::DataProvider *gdalDataProvider() const;

protected:
    // The layer of a WmtsObjectDefinition, named by its layer element;
    // null for another definition or when GDAL does not open it (logged).
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;
    dp::DataObjectPtr openJson_impl(const dp::JsonDefinition &json) override;

private:
    std::shared_ptr<dp::WebDefinition> m_definition;
};

// One layer: "data:" followed by its GDAL_WMTS string.
class WmtsObjectDefinition : public dp::DataObjectDefinition
{
public:
    static const QString typeName;

    explicit WmtsObjectDefinition(const QString &url = QString()) : m_url(url) {}

    QString class_id() const override { return typeName; }
    std::shared_ptr<dp::DataObjectDefinition> clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    bool isSame(const dp::DataObjectDefinition &other) const override;
    QString displayName() const override;

    const QString &url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }

    // The URL a GDAL source is opened from: scheme "data", the GDAL_WMTS
    // string as its path, kept exactly ("?", "#" and "%" included).
    static QUrl dataUrl(const QString &text);
    // The text a data URL carries, as dataUrl got it.
    static QString dataText(const QUrl &url);

private:
    QString m_url;
};

// The two WMTS keys of a JSON open definition; the object name is the
// layer identifier, the source the capabilities address.
class WmtsJsonController
{
public:
    static QString matrixSet(const dp::JsonDefinition &json);
    static void setMatrixSet(dp::JsonDefinition &json, const QString &matrixSet);
    static QString style(const dp::JsonDefinition &json);
    static void setStyle(dp::JsonDefinition &json, const QString &style);
};

// Registers "WmtsObjectDefinition" with the serialization registry; safe to call again.
void registerWmtsSerialization();

} // namespace norvia
