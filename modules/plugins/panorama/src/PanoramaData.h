#pragma once
// Kit maps as rasters: the provider "PanoramaDataProvider", the source of
// one opened map (it owns the map's interface and closes the map when it
// goes) and its read-only raster object.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/RasterDataObject.h>

#include <memory>

namespace norvia {

namespace render {
class MapContext;
}

class PanoramaDataProvider : public dp::FileDataProvider
{
    Q_OBJECT
public:
    static const QString Id;

    // `language` selects the kit's message language on every open; empty leaves it.
    explicit PanoramaDataProvider(const QString &language = QString(), QObject *parent = nullptr);
    QString id() const override { return Id; }
    QString displayDescription() const override;
    dp::FileCategoriesList fileTypeCategories() const override;

protected:
    // Throws std::logic_error for a missing file and for a file the kit
    // refuses with an error code, err::OperationAborted for one it refuses
    // without (a cancelled import).
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;

private:
    QString m_language;
};

// Makes the provider once the framework's core is known, with the core's language.
class PanoramaDataProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    PanoramaDataProviderExtension();
    ~PanoramaDataProviderExtension() override;

    dp::DataProvider *provider() override;

private:
    QString m_language;
    std::unique_ptr<PanoramaDataProvider> m_provider;
};

class PanoramaDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    PanoramaDataSource(std::unique_ptr<PanoramaInterface> kitMap, std::shared_ptr<dp::FileDefinition> definition,
                       dp::DataProvider *provider);
    // Closes the map.
    ~PanoramaDataSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    PanoramaInterface *panoramaInterface() const { return m_interface.get(); }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::unique_ptr<PanoramaInterface> m_interface;
    std::shared_ptr<dp::FileDefinition> m_definition;
};

class PanoramaDataObject : public dp::RasterDataObject, public dp::HeightDataObjectSupport
{
    Q_OBJECT
public:
    // Throws when the map has no coordinate system; an override-schema
    // definition's system wins over the map's.
    PanoramaDataObject(PanoramaInterface *kitMap, dp::DataObjectDefinitionPtr definition,
                       std::shared_ptr<dp::DataSource> source);
    // Takes `system` as it is, asking the map nothing.
    PanoramaDataObject(PanoramaInterface *kitMap, dp::DataObjectDefinitionPtr definition,
                       std::shared_ptr<dp::DataSource> source, cs::CoordSystemPtr system);

    PanoramaInterface *panoramaInterface() const { return m_interface; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }

    dp::GeoRect geoRect() const override;
    // The whole map's picture, at most 2048 pixels wide.
    QSize size() const override;
    cs::CoordSystemPtr coordSystem() const override { return m_coordSystem; }
    bool hasTransform() const override { return true; }
    dp::BindingDefinitionPtr bindingDefinition() const override { return m_binding; }

    void setCoordSystem(const cs::CoordSystemPtr &system);
    // Equal systems, bounds included; without a system of its own only null is equal.
    bool coordSystemEquals(const cs::CoordSystem *other) const;
    bool isNonEarth() const;

    // The picture of a pixel rectangle of size()'s grid, drawn at `size`.
    QImage imageRect(const QRect &rect, const QSize &size) const;

    // The scale denominator of a map window's view.
    double scaleForContext(const render::MapContext &context) const;
    // The kit's picture of the context's view and where it lies (null when none).
    PanoramaImageParams image(const render::MapContext &context) const;

    bool hasZCoord() const override;
    // 0 with `ok` false where the map has no height.
    double getZcoord(const QPointF &point, const cs::CoordSystemPtr &cs, bool &ok) const override;

protected:
    QString defaultName_impl() const override;

private:
    void bind();

    PanoramaInterface *m_interface;
    dp::DataObjectDefinitionPtr m_definition;
    std::shared_ptr<dp::DataSource> m_source;
    cs::CoordSystemPtr m_coordSystem;
    dp::BindingDefinitionPtr m_binding;
};

} // namespace norvia
