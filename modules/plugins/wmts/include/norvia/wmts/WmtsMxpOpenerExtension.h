#pragma once
// WMTS layers in workspaces: a layer opened from a TAB file that still
// exists is kept as that file; any other as a WMTS entry (the capabilities
// address, the layer identifier as its name and the tile matrix set), which
// reopens through a JSON definition of the WMTS provider. No style and no
// credentials are kept.
//
//   <DataSource type="WmtsDataSourceDefinition">
//     <Name>roads-main</Name><Provider>WmtsDataProvider</Provider>
//     <Url>http://host/wmts/1.0.0/WMTSCapabilities.xml</Url>
//     <TileMatrixSet>EPSG:3857</TileMatrixSet>
//   </DataSource>

#include <norvia/gui/mxp/MxpOpenerExtension.h>

#include <QUrl>

namespace norvia {

class WmtsDataSourceDefinition : public gui::mxp::AbstractDataSourceDefinitionType
{
public:
    static const QString TypeName;

    QString typeName() const override { return TypeName; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QString tileMatrixSet() const { return m_tileMatrixSet; }
    void setTileMatrixSet(const QString &set) { m_tileMatrixSet = set; }

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;

private:
    QUrl m_url;
    QString m_tileMatrixSet;
};

class WmtsMxpOpenerExtension : public gui::mxp::MxpOpenerExtension
{
    Q_OBJECT
public:
    // The quoted provider text of TAB-file entries.
    static const QString TabProviderText;

    WmtsMxpOpenerExtension();

    // A raster of the GDAL provider whose source is a GDAL_WMTS string.
    bool canAcceptDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    // Throws err::UnexpectedType for a source that is no web source and
    // std::logic_error for a string without the capabilities address.
    gui::mxp::DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const override;
    bool canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QJsonObject getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const override;
    QString providerIdString() const override;
};

// Registers the entry's kind with the workspace's definition factory; safe to call again.
void registerWmtsWorkspaceDefinition();

} // namespace norvia
