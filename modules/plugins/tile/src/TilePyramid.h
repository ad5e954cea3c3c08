#pragma once
// Tile pyramids as rasters: the provider "TileDataProvider" (which reads
// its indexes through the OGR provider), the source of one pyramid folder,
// its read-only raster object and the layer that draws the level that
// fits the view.

#include "TileIndex.h"

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/render/RasterLayer.h>

#include <QImage>

namespace norvia {

class Core;

class TileDataProvider : public dp::DataProvider
{
    Q_OBJECT
public:
    static const QString Id;

    // Throws std::invalid_argument "core" for a null core and
    // std::logic_error when no OGR provider is registered.
    explicit TileDataProvider(const Core *core, QObject *parent = nullptr);
    explicit TileDataProvider(const QVector<dp::DataProvider *> &providers, QObject *parent = nullptr);

    QString id() const override { return Id; }
    QString displayDescription() const override;
    dp::DataProvider *ogrDataProvider() const { return m_ogr; }

protected:
    dp::OpeningStatus identifyJson_impl(const dp::JsonDefinition &definition) const override;
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;

private:
    dp::DataProvider *init(const QVector<dp::DataProvider *> &providers);

    dp::DataProvider *m_ogr = nullptr;
};

// Ready once the OGR provider is registered, whether before or after this
// extension resolves; ready() is emitted once.
class TileDataProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    TileDataProviderExtension();
    ~TileDataProviderExtension() override;

    dp::DataProvider *provider() override;
    bool isReady() const override;
    void onResolved() override;

private:
    void reportWhenOgrRegistered();

    QPointer<Core> m_core;
    bool m_readyReported = false;
    std::unique_ptr<TileDataProvider> m_provider;
};

class TileDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    // The index's errors leave the constructor: no source is made then.
    TileDataSource(std::shared_ptr<dp::CatalogDefinition> definition, TileDataProvider *provider);

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    const std::shared_ptr<TileIndex> &tileIndex() const { return m_index; }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<dp::CatalogDefinition> m_definition;
    std::shared_ptr<TileIndex> m_index;
};

class TileDataObject : public dp::RasterDataObject
{
    Q_OBJECT
public:
    TileDataObject(dp::DataObjectDefinitionPtr definition, const std::shared_ptr<TileDataSource> &source);

    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }
    const std::shared_ptr<TileDataSource> &tileSource() const { return m_source; }

    dp::GeoRect geoRect() const override;
    // The extent at the coarsest level's pixel size.
    QSize size() const override;
    cs::CoordSystemPtr coordSystem() const override { return geoRect().coordSystem(); }
    bool hasTransform() const override { return true; }
    // The extent over the pixel grid of size(); the bind points are the
    // root index's.
    dp::BindingDefinitionPtr bindingDefinition() const override { return m_binding; }

    // The part `rect` of the pixel grid of size(), drawn from the coarsest
    // level and scaled to `size`.
    QImage imageRect(const QRect &rect, const QSize &size) const;

protected:
    QString defaultName_impl() const override;

private:
    dp::DataObjectDefinitionPtr m_definition;
    std::shared_ptr<TileDataSource> m_source;
    dp::BindingDefinitionPtr m_binding;
};

namespace render {

class TileLayer : public ReprojectableLayer, public RasterLayerWithProperties
{
    Q_OBJECT
public:
    TileLayer(const std::shared_ptr<TileDataObject> &object, QObject *parent);

    std::shared_ptr<TileDataObject> tileObject() const { return m_object; }
    Layer *clone() const override;
    bool renderInNativeProjection(const MapContext &context) const override;

private:
    TileLayer(const TileLayer &other);
    std::shared_ptr<TileDataObject> m_object;
};

// Draws one tile of a level over its footprint's bounding rectangle,
// whose edges are snapped to whole device pixels so that neighbours meet
// without seams. A tile that does not open is left out.
bool drawTile(const dp::Feature &feature, const MapContext &context, const TileIndex &index,
              const TileIndexParam &level, const RasterLayerPropertiesPtr &properties);
// Draws, in the index's order, the tiles of a level that meet `area`;
// answers the number drawn.
int drawTiles(const TileIndex &index, const TileIndexParam &level, const MapContext &context, const dp::GeoRect &area,
              const RasterLayerPropertiesPtr &properties);

} // namespace render

} // namespace norvia
