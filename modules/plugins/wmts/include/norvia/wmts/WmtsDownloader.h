#pragma once
// The one reader of WMTS capabilities and writer of GDAL_WMTS connection
// strings: the address, the credentials and the layer options go into the
// XML that GDAL's WMTS driver opens in place of a file name, and what the
// driver exposes (sub-datasets, the service's and a layer's metadata) comes
// back as layers and parameters.
//
// Every inserted text is escaped as XML character data, so a password
// with "<" or "&" opens and an address cannot add elements of its own; the
// readers of these strings (parseGdalWmtsString) unescape what they find.

#include <norvia/yarvik/GdalDownloader.h>

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace norvia {

struct WmtsLayerProperties
{
    // The GDAL sub-dataset name: "WMTS:" address, then ",name=value" options.
    QString name;
    QString description;

    bool operator==(const WmtsLayerProperties &other) const
    {
        return name == other.name && description == other.description;
    }
};

class WmtsDownloader : public GdalDownloader
{
    Q_OBJECT
public:
    // The options of a sub-dataset name ("layer=roads,tilematrixset=M").
    static const QString RegExpString;

    using GdalDownloader::GdalDownloader;

    static void initEnvironment() {}

    // The GDAL_WMTS string of the address, credentials (none when the
    // authenticator is null) and options in the map's key order.
    static QString prepareQueryString(const QString &url, const QMap<QString, QString> &options,
                                      const QAuthenticator &authenticator);
    // The elements of a GDAL_WMTS string, by tag, their text unescaped;
    // empty when the text is none ("data:" in front is taken off).
    static QMap<QString, QString> parseGdalWmtsString(const QString &text);

    // The layers of GDAL's metadata lists: records by the SUBDATASET_n_NAME
    // and _DESC items in any order; without any, one per "TITLE=" item of
    // the default domain.
    static QList<WmtsLayerProperties> layersOfMetadata(const QStringList &subdatasets, const QStringList &defaults);

    // Queues capabilities() to the client's thread.
    void retrievingCapabilities();

    QList<WmtsLayerProperties> layerProperties() const { return m_layers; }
    QMap<QString, QString> serverParams() const { return m_params; }

    QString stringForLayerFromGdalString(const QString &subdataset) const;
    // "TILETEMPLATE", "WKTPRJ" and, when the layer has one, "TITLE"; throws
    // std::runtime_error with GDAL's text when the layer does not open.
    QMap<QString, QString> layerParams(const QString &subdataset) const;

signals:
    void capabilitiesReady();
    void errorServer(const QString &error);

public slots:
    // Reads the layers and parameters; on failure errorServer and the earlier results stay.
    void capabilities();

private:
    // The options of a sub-dataset name, later ones replacing earlier ones.
    static QMap<QString, QString> layerOptions(const QString &subdataset);

    QList<WmtsLayerProperties> m_layers;
    QMap<QString, QString> m_params;
};

// The service's title, abstract, type and version and a layer's tile URL
// template from a capabilities document: what GDAL's WMTS driver keeps in its
// "WMTS" metadata domain where it has one.
class WmtsCapabilitiesDocument
{
public:
    // False when the text is no XML document.
    bool setContent(const QByteArray &xml);

    // "title", "abstract", "name" (the service type) and "version"; those the document has.
    QMap<QString, QString> serviceParams() const;
    // The ResourceURL template of the layer's tiles, else the KVP GetTile
    // request with LAYER, STYLE, TILEMATRIXSET and the placeholders; empty
    // when the document has no such layer.
    QString tileTemplate(const QString &layer, const QString &style, const QString &matrixSet) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace norvia
