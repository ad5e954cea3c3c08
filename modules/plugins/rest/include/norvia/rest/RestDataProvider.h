#pragma once
// The ArcGIS REST provider ("RestDataProvider"), its data source and the
// one raster a source opens. Making either contacts no server: the layer
// fetches the pictures of each view, the raster its whole-extent picture
// the first time a part of it is asked for.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/dp/WebDataProvider.h>
#include <norvia/rest/RestDefinition.h>

#include <QImage>

#include <functional>
#include <optional>

namespace norvia {

class RestDataProvider : public dp::WebDataProvider
{
    Q_OBJECT
public:
    explicit RestDataProvider(QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("RestDataProvider"); }
    QString displayDescription() const override { return QStringLiteral("ArcGIS REST"); }
    // The address unchanged, every other field at its default.
    std::shared_ptr<dp::WebDefinition> createWebDefinition(const QUrl &url) const override;

protected:
    // A source over that very definition; null for another kind.
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &definition) override;
    // Null when the JSON names no source.
    dp::DataSourcePtr openJson_impl(const dp::JsonDefinition &json) override;
};

class RestDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    // Throws the coordinate-system factory's error for an imageSR it cannot make.
    RestDataSource(std::shared_ptr<RestDefinition> definition, dp::DataProvider *provider);

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    bool canOpenJson() const override { return true; }
    bool canRemoveEmpty() const override { return false; }

    RestDefinition *restDefinition() const { return m_definition.get(); }
    // The numeric bounds of the image system.
    dp::GeoRect geoRect() const { return m_geoRect; }

    // The system of an ArcGIS spatial reference: 102100 (ArcGIS's own code
    // of spherical Mercator, which PROJ does not know) is read as 3857.
    static cs::CoordSystemPtr coordSystemForWkid(int wkid);

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;
    // The one raster, whatever the JSON holds.
    dp::DataObjectPtr openJson_impl(const dp::JsonDefinition &json) override;

private:
    std::shared_ptr<RestDefinition> m_definition;
    dp::GeoRect m_geoRect;
};

class RestDataObject : public dp::RasterDataObject
{
    Q_OBJECT
public:
    RestDataObject(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                   const std::shared_ptr<RestDataSource> &source);

    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    bool isSpatial() const override { return true; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }
    RestDataSource *restSource() const { return m_source.get(); }

    dp::GeoRect geoRect() const override { return m_source->geoRect(); }
    cs::CoordSystemPtr coordSystem() const override { return geoRect().coordSystem(); }
    bool hasTransform() const override { return true; }
    // The definition's image size.
    QSize size() const override { return m_source->restDefinition()->size(); }

    // A part of the whole-extent picture (pixels of size()) stretched to
    // `size`. The first call fetches the picture behind a progress dialog,
    // so it must come from the GUI thread; a failed fetch keeps nothing
    // and the next call tries again.
    QImage imageRect(const QRect &rect, const QSize &size) const;
    // Fetches the whole extent; rethrows what ended the fetch.
    QImage initPreviewImage() const;

    // The wait for one export; tests shorten it.
    static int waitMs();
    static void setWaitMs(int milliseconds);

private:
    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<RestDataSource> m_source;
    mutable std::optional<QImage> m_preview;
};

// One export request run on the calling thread with its own event loop:
// the picture, or a null image after a server error, `waitMs` or the
// handler's cancel.
QImage fetchRestImage(const QUrl &url, int waitMs, const concurrent::ProgressHandlerPtr &handler = nullptr);

} // namespace norvia
