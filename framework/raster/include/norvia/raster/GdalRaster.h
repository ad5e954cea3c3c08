#pragma once
// Rasters that GDAL reads: the provider "GdalDataProvider", its source (one
// image file, or one connection text such as a GDAL_WMTS string given as a
// web definition of scheme "data"; one raster) and the raster's layer.
//
// The raster keeps no dataset open: every drawing opens its own, so views
// drawing on several threads never share one. Its binding is read once, at
// opening: the image's own georeference, a world file or a TAB file beside
// it, whichever GDAL used; sourceFileOfBindPoints() names that file.

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/RasterLayer.h>

#include <QImage>

typedef void *GDALDatasetH;

namespace norvia::raster {

// The georeference GDAL found for the opened image at `path`; a binding
// without transform when there is none.
dp::BindingDefinitionPtr readGdalBinding(GDALDatasetH dataset, const QString &path,
                                         dp::DataObjectDefinitionPtr object);

// The text GDAL opens for a web definition of scheme "data": the URL's path
// exactly as it was set (decoded); empty for any other URL.
QString gdalConnectionOfUrl(const QUrl &url);

class GdalRaster : public dp::RasterDataObject
{
    Q_OBJECT
public:
    GdalRaster(std::shared_ptr<dp::DataSource> source, const QString &path, const QSize &size,
               dp::BindingDefinitionPtr binding);

    // The file, or the connection text, GDAL opens.
    const QString &path() const { return m_path; }
    QSize size() const override { return m_size; }
    dp::DataObjectDefinitionPtr definition() const override;
    dp::BindingDefinitionPtr bindingDefinition() const override { return m_binding; }

protected:
    QString defaultName_impl() const override;

private:
    QString m_path;
    QSize m_size;
    dp::BindingDefinitionPtr m_binding;
};

class GdalRasterSource : public dp::DataSource
{
    Q_OBJECT
public:
    GdalRasterSource(dp::DataProvider *provider, std::shared_ptr<dp::FileDefinition> definition);
    // A source over a connection text, its object named `name`.
    GdalRasterSource(dp::DataProvider *provider, dp::DataSourceDefinitionPtr definition, const QString &connection,
                     const QString &name);

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    dp::DataObjectDefinitionPtr preferredObjectDefinition() const override { return m_object; }
    QList<dp::DataObjectDefinitionPtr> contents() const override { return {m_object}; }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    dp::DataSourceDefinitionPtr m_definition;
    QString m_connection;
    dp::DataObjectDefinitionPtr m_object;
};

class GdalDataProvider : public dp::FileDataProvider
{
    Q_OBJECT
public:
    static const QString Id;

    using dp::FileDataProvider::FileDataProvider;
    QString id() const override { return Id; }
    QString displayDescription() const override;
    dp::FileCategoriesList fileTypeCategories() const override;

protected:
    // A web definition of scheme "data" opens its connection text; throws
    // std::runtime_error with GDAL's text when GDAL opens nothing there.
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    // Throws std::runtime_error with GDAL's text when the file is no raster.
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;
};

// The image file of a GDAL raster, also seen through a wrapper; empty for
// any other object.
QString gdalImagePath(const dp::DataObject &object);
// The whole image of a GDAL raster (or a wrapper of one) at most
// `longestSide` pixels wide and high, its aspect kept; null when GDAL cannot
// read it or the object is no GDAL raster.
QImage gdalPreview(const dp::RasterDataObject &raster, int longestSide);

// Draws the pixels of a GDAL raster (or a wrapper of one) that fall in the
// view, read at about the view's resolution (GDAL's overviews serve
// reductions).
class GdalRasterLayer : public render::ReprojectableLayer, public render::RasterLayerWithProperties
{
    Q_OBJECT
public:
    GdalRasterLayer(const std::shared_ptr<dp::RasterDataObject> &raster, QObject *parent);

    render::Layer *clone() const override;
    bool renderInNativeProjection(const render::MapContext &ctx) const override;

    // Pixel (column, row) to the raster's coordinates: the binding's
    // transform, else x to the right and y up from the lower-left corner.
    static QTransform pixelToMap(const dp::RasterDataObject &raster);

private:
    GdalRasterLayer(const GdalRasterLayer &other);
    QString m_path;
};

// Hands the provider and the layer extension to the manager; a second call
// adds nothing.
void registerGdalRaster(plugin::ExtensionManager &manager);

} // namespace norvia::raster
