#pragma once
// Workspace elements of services reached by a URL. The connection keeps the
// address, a coordinate-system text and the user; the password lives in
// memory only and never reaches the file (nor does one inside the address).
//
//   <DataSource type="RestDataSourceDefinition">
//     <Name>host_example</Name><Provider>RestDataProvider</Provider>
//     <Connection><Url>http://host/arcgis/rest/services/A/MapServer</Url></Connection>
//     <Dpi>200</Dpi><Layers>show:0,3</Layers><Size>512*512</Size>
//     <Transparent>false</Transparent><Format>jpg</Format><ImageSR>3857</ImageSR>
//   </DataSource>

#include <norvia/gui/mxp/DataSourceDefinitions.h>

#include <QSize>
#include <QString>
#include <QUrl>

namespace norvia::gui::mxp {

struct UrlConnection
{
    QUrl url;
    QString coordSystem;
    QString user;
    QString password; // not saved

    void save(QDomElement &element) const;
    void load(const QDomElement &element);
};

class UrlDataSourceDefinition : public AbstractDataSourceDefinitionType
{
public:
    QString typeName() const override { return QStringLiteral("UrlDataSourceDefinition"); }

    UrlConnection connection;

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;
};

// An ArcGIS REST map service with the form of its export images. Empty
// values: dpi and imageSR 0, size (-1, -1), format and layers empty.
class RestDataSourceDefinition : public UrlDataSourceDefinition
{
public:
    QString typeName() const override { return QStringLiteral("RestDataSourceDefinition"); }

    int dpi = 0;
    QString layers;
    QSize size{-1, -1};
    bool transparent = false;
    QString format;
    int imageSR = 0;

    void save(QDomElement &element) const override;
    void load(const QDomElement &element) override;
};

} // namespace norvia::gui::mxp
