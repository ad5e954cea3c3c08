#pragma once
// An opened drawing: the data source holding the library's model, the
// raster object over it (one raster view shared by every layer that shows
// it), and the file provider "DwgDgnFileProvider" that opens them.

#include <norvia/drawings/DwgDgnFileDefinition.h>
#include <norvia/drawings/DwgDgnRasterizer.h>

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/RasterDataObject.h>

#include <QMutex>
#include <QPointer>

namespace norvia {
class Core;
}

namespace norvia::drawings {

class DwgDgnSelection;

class DwgDgnDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    explicit DwgDgnDataSource(dp::DataProvider *provider);
    // The model goes first: a DGN mapping, a child of the source, outlives it.
    ~DwgDgnDataSource() override;

    void setModel(DwgDgn::UniquePtr<DwgDgn::Model> model) noexcept { m_model = std::move(model); }
    DwgDgn::Model *model() const { return m_model.get(); }
    void setDataSourceDefinition(std::shared_ptr<const DwgDgnFileDefinition> definition);
    const std::shared_ptr<const DwgDgnFileDefinition> &definition() const { return m_definition; }
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override;
    // One object with the coordinate system of the drawing (the chosen one,
    // its .prj, else a non-earth system in its unit).
    QList<dp::DataObjectDefinitionPtr> contents() const override;

    int linearUnitsCode() const;
    std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter> createRasterView() const;
    // The drawing's box; an empty one, with the error logged, when it has none.
    DwgDgn::Extents3d dataSourceExtents() const;
    // The entities under the region (world points) into the selection; the
    // selection's error or the library's leaves it. Nothing found empties it.
    void selectInRegion(const std::vector<vmath::vec3<double>> &region, DwgDgnSelection &selection) const;

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    std::shared_ptr<const DwgDgnFileDefinition> m_definition;
    DwgDgn::UniquePtr<DwgDgn::Model> m_model;
};

class DwgDgnDataObject : public dp::RasterDataObject
{
    Q_OBJECT
public:
    // err::NullArgument "source" without a source.
    DwgDgnDataObject(const std::shared_ptr<DwgDgnDataSource> &source, dp::DataObjectDefinitionPtr definition);

    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }
    const std::shared_ptr<DwgDgnDataSource> &drawingSource() const { return m_source; }

    DwgDgn::Extents3d worldExtents() const { return m_source->dataSourceExtents(); }
    // The definition's view orientation; "XYZ0" for a source of another kind.
    AxisRotationCode axisRotationCode() const;
    // The one view of the object, made at the first call.
    DwgDgn::RasterViewSynchroPtr createRasterView();
    // The device size of the view; empty before there is one.
    QSize size() const override;
    cs::CoordSystemPtr readCoordSystem() const;
    // The drawing in its view plane.
    dp::GeoRect geoRect() const override;
    cs::CoordSystemPtr coordSystem() const override { return readCoordSystem(); }
    // The drawing is placed by its own coordinates.
    bool hasTransform() const override { return true; }
    dp::BindingDefinitionPtr bindingDefinition() const override;
    // The part rect of the drawing at size(), scaled to `size`.
    QImage imageRect(const QRect &rect, const QSize &size);
    // As the source's, under the view's mutex when there is a view.
    void selectInRegion(const std::vector<vmath::vec3<double>> &region, DwgDgnSelection &selection);

protected:
    QString defaultName_impl() const override;

private:
    std::shared_ptr<DwgDgnDataSource> m_source;
    dp::DataObjectDefinitionPtr m_definition;
    mutable QMutex m_viewMutex;
    DwgDgn::RasterViewSynchroPtr m_view;
};

class DwgDgnFileProvider : public dp::FileDataProvider
{
    Q_OBJECT
public:
    // With a core: the library's support directory joins ACAD.
    explicit DwgDgnFileProvider(const Core *core = nullptr, QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("DwgDgnFileProvider"); }
    QString displayDescription() const override;
    static dp::FileCategoriesList allFileTypeCategories();
    dp::FileCategoriesList fileTypeCategories() const override;

protected:
    dp::OpeningStatus identifyJson_impl(const dp::JsonDefinition &definition) const override;
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &definition) override;
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override;

private:
    std::shared_ptr<DwgDgnDataSource> open(const std::shared_ptr<DwgDgnFileDefinition> &definition);
};

// Makes the provider once the core is known (or without one).
class DwgDgnDataProviderExtension : public dp::DataProviderExtension
{
    Q_OBJECT
public:
    DwgDgnDataProviderExtension();
    ~DwgDgnDataProviderExtension() override;
    dp::DataProvider *provider() override;

private:
    QPointer<Core> m_core;
    std::unique_ptr<DwgDgnFileProvider> m_provider;
};

} // namespace norvia::drawings
