#pragma once
// WMTS layers as TILESERVER TAB files: the TAB text names a companion XML
// file whose root "TileServerInfo" has the Type "WMTS" and holds the
// service's capabilities address, its version and the layer's tile URL. The
// file keeps no layer identifier: opening it reads the capabilities again
// and finds the layer the tile URL belongs to.

#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/wmts/WmtsDownloader.h>

#include <QMap>

class QTextStream;

namespace norvia {

class WmtsTabFileParser : public dp::TabFileParser
{
public:
    static const QString CoordSystemKey;
    static const QString CapabilitiesUrlKey;
    static const QString VersionKey;
    static const QString GetTilesUrlKey;

    // The companion is the TAB path with the suffix "xml".
    explicit WmtsTabFileParser(const QString &tabPath);

    // Writes the TAB text into the open stream, then the companion; a key
    // absent from the map writes no line. Throws std::runtime_error when
    // the companion cannot be written (the TAB text stays for the caller).
    void save(QTextStream &stream, const QMap<QString, QString> &params) const;
};

class WmtsTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override;
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    // Reads the capabilities on the calling thread; throws std::logic_error
    // when no layer matches the stored tile URL.
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectPropertiesPtr objectProperties(const dp::TabFileParser &parser) const override;
};

// The `name` of the layer a tile URL belongs to: the one with most options
// equal to the URL's parameters (the first of equal ones); without any,
// the one whose layer identifier (and most other option values) stand as
// pieces of the URL (the last of equal ones); empty when none does.
QString detectLayerUrlByTileUrl(const QList<WmtsLayerProperties> &layers, const QString &tileUrl);

} // namespace norvia
