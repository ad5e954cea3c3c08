/*
 * Reads and writes a WMTS layer kept as a TAB file with an XML companion, and turns such a pair
 * back into a data source and a layer. Saving puts the addresses into the companion. Opening reads
 * them back, asks the server for its capabilities again and picks the layer whose sub-dataset name
 * best fits the stored tile address. The extension's methods keep no state between them: those
 * that need the companion parse it anew.
 */
#include <norvia/wmts/WmtsTabFile.h>

#include <norvia/dp/Definitions.h>
#include <norvia/utils/Paths.h>
#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/yarvik/WebUrl.h>
#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace norvia {

namespace {

// The companion's root; null when the file is missing, unreadable or no XML.
QDomElement companionRoot(const QFileInfo &file)
{
    QFile xml(file.absoluteFilePath());
    QDomDocument document;
    if (!xml.open(QIODevice::ReadOnly) || !document.setContent(&xml))
        return {};
    return document.documentElement();
}

QString companionText(const QDomElement &root, const QString &tag)
{
    // A null root or an absent tag gives empty text here, not an error, and that text goes through
    // fixUrlForRead like any other.
    return fixUrlForRead(root.firstChildElement(tag).text());
}

} // namespace

const QString WmtsTabFileParser::CoordSystemKey = QStringLiteral("COORDSYSTEM");
const QString WmtsTabFileParser::CapabilitiesUrlKey = QStringLiteral("CapabilitiesUrl");
const QString WmtsTabFileParser::VersionKey = QStringLiteral("Version");
const QString WmtsTabFileParser::GetTilesUrlKey = QStringLiteral("GetTilesUrl");

WmtsTabFileParser::WmtsTabFileParser(const QString &tabPath)
{
    setTabFile(QFileInfo(tabPath));
    setExternalFile(utils::makeByExtension(tabFile(), QStringLiteral("xml"), QString()));
}

void WmtsTabFileParser::save(QTextStream &stream, const QMap<QString, QString> &params) const
{
    stream.setCodec(codecFile());
    printHeaderBlock(stream);
    // The companion is named without its folder, although it is opened below by its absolute path.
    stream << " File \"" << externalFile().fileName() << "\"\n";
    stream.flush();
    stream << " Type \"TILESERVER\"\n";
    stream.flush();
    if (params.contains(CoordSystemKey)) {
        // Other programs read the clause's keyword "CoordSys".
        QString clause = params.value(CoordSystemKey).trimmed();
        // A clause that already starts with either word, in any case, stays as it is; "Earth
        // Projection 1, 104" becomes "CoordSys Earth Projection 1, 104".
        if (!clause.startsWith(QLatin1String("CoordSys"), Qt::CaseInsensitive)
            && !clause.startsWith(QLatin1String("Orvex"), Qt::CaseInsensitive))
            clause.prepend(QLatin1String("CoordSys "));
        stream << " " << clause << "\n";
        stream.flush();
    }
    printMetadataBlock(stream);
    stream.flush();

    const QString path = externalFile().absoluteFilePath();
    QFile xml(path);
    if (!xml.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(utils::pathOpenError(QCoreApplication::translate("WmtsTabFileParser", "Ошибка записи в файл '%0'%1"),
                                                      path, QStringLiteral(". "))
                                     .toStdString());
    // Each text escaped once; the DOM reader undoes it, so any URL comes back as written.
    QTextStream out(&xml);
    out.setCodec("UTF-8");
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileServerInfo Type=\"WMTS\">\n";
    // An absent key writes no element, while a key present with an empty value writes an empty
    // one. The text "a=1&b=2" is stored as "a=1&amp;b=2".
    const auto line = [&](const QString &key, const QString &text) {
        if (params.contains(key))
            out << " <" << key << ">" << text.toHtmlEscaped() << "</" << key << ">\n";
    };
    line(CapabilitiesUrlKey, fixUrlForWork(params.value(CapabilitiesUrlKey)));
    line(VersionKey, params.value(VersionKey));
    line(GetTilesUrlKey, fixUrlForWork(params.value(GetTilesUrlKey)));
    out << "</TileServerInfo>\n";
    // The text stream buffers, so a full disk may show only once the text is pushed out. The
    // stream is flushed before its status is read, and the file's own buffer after that.
    out.flush();
    if (out.status() != QTextStream::Ok || !xml.flush())
        throw std::runtime_error(utils::pathOpenError(QCoreApplication::translate("WmtsTabFileParser", "Ошибка записи в файл '%0'%1"),
                                                      path, QStringLiteral(". "))
                                     .toStdString());
}

bool WmtsTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    // The cheap checks come first, so the companion is parsed only for a tile server whose
    // companion exists. One that does not parse has an empty Type and is refused by the comparison
    // below.
    if (parser.typeSource() != dp::TabFileParser::TileServer || !parser.externalFile().exists())
        return false;
    return companionRoot(parser.externalFile()).attribute(QStringLiteral("Type")).compare(QLatin1String("WMTS"), Qt::CaseInsensitive) == 0;
}

QString WmtsTabFileExtension::providerId() const
{
    return WmtsDataProvider::Id;
}

dp::DataSourceDefinitionPtr WmtsTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    const QString address = companionText(companionRoot(parser.externalFile()), WmtsTabFileParser::CapabilitiesUrlKey);
    return std::make_shared<dp::WebDefinition>(QUrl(address, QUrl::TolerantMode));
}

dp::DataObjectDefinitionPtr WmtsTabFileExtension::objectDefinition(const dp::TabFileParser &parser) const
{
    const QDomElement root = companionRoot(parser.externalFile());
    // The companion holds no user or password, so this request goes out without credentials.
    // capabilities() has to run before layerProperties(), which supplies the candidates to choose
    // from.
    WmtsDownloader client(companionText(root, WmtsTabFileParser::CapabilitiesUrlKey), QAuthenticator());
    client.capabilities();
    const QString layer = detectLayerUrlByTileUrl(client.layerProperties(),
                                                  companionText(root, WmtsTabFileParser::GetTilesUrlKey));
    // Reached when the server listed no layers as well as when none of them fits the stored tile
    // address.
    if (layer.isEmpty())
        throw std::logic_error(QCoreApplication::translate("WmtsTabFileExtension", "Не могу определить URL для запроса")
                                   .toUtf8()
                                   .toStdString());
    // Both arguments are filled in by one arg call, so a percent sign inside the layer string is
    // not taken for a place marker. The result reads "data:<GDAL_WMTS>...".
    return std::make_shared<WmtsObjectDefinition>(
        QStringLiteral("%0:%1").arg(QStringLiteral("data"), client.stringForLayerFromGdalString(layer)));
}

dp::DataObjectPropertiesPtr WmtsTabFileExtension::objectProperties(const dp::TabFileParser &parser) const
{
    auto properties = std::make_shared<dp::DataObjectProperties>(parser);
    // A workspace keeps the layer as this file while it exists.
    properties->setTabFile(parser.tabFile().absoluteFilePath());
    return properties;
}

// Finds the sub-dataset name behind a tile address in one pass with two measures: equal key=value
// options, and option values standing as pieces of the path. The first measure has priority; the
// result is empty when neither finds a layer.
QString detectLayerUrlByTileUrl(const QList<WmtsLayerProperties> &layers, const QString &tileUrl)
{
    static const QRegularExpression separators(QStringLiteral("[/&=]"));
    static const QRegularExpression option(WmtsDownloader::RegExpString, QRegularExpression::CaseInsensitiveOption
                                                                              | QRegularExpression::UseUnicodePropertiesOption);
    // A question mark does not separate, so "service?LAYER=roads" gives the pieces "service?LAYER"
    // and "roads".
    const QStringList pieces = tileUrl.split(separators, Qt::SkipEmptyParts);
    const auto isPiece = [&pieces](const QString &value) { return pieces.contains(value, Qt::CaseInsensitive); };
    QMap<QString, QString> tileParams;
    for (auto it = option.globalMatch(tileUrl); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A key repeated in the same case keeps its last value; keys that differ in case stay
        // apart and are compared without case below.
        tileParams.insert(match.captured(1), match.captured(2));
    }

    QString bestName;
    int bestScore = -1;
    QString nameMatch;
    int nameMatchPieces = -1;
    for (const WmtsLayerProperties &layer : layers) {
        int score = 0;
        QMap<QString, QString> own;
        for (auto it = option.globalMatch(layer.name); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            own.insert(match.captured(1), match.captured(2));
            for (auto param = tileParams.cbegin(); param != tileParams.cend(); ++param)
                if (param.key().compare(match.captured(1), Qt::CaseInsensitive) == 0
                    && param.value().compare(match.captured(2), Qt::CaseInsensitive) == 0)
                    ++score;
        }
        // A layer needs at least one equal option to count, and on a tie the earlier layer stays.
        // With LAYER=roads-main and TILEMATRIXSET=webmercator in the address, the webmercator
        // sub-dataset scores 2 and the geodetic one 1.
        if (score > std::max(bestScore, 0)) {
            bestName = layer.name;
            bestScore = score;
        }
        // A path-style URL names the layer as a piece; the matrix set and style may stand there too.
        bool layerIsPiece = false;
        int values = 0;
        for (auto it = own.cbegin(); it != own.cend(); ++it) {
            if (!isPiece(it.value()))
                continue;
            ++values;
            if (it.key().compare(QLatin1String("layer"), Qt::CaseInsensitive) == 0)
                layerIsPiece = true;
        }
        // The layer value itself must be a piece, since a matrix set alone is shared by many
        // layers. For ".../roads-main/webmercator/..." the webmercator sub-dataset has 2 values
        // among the pieces and the geodetic one 1. Unlike the option score, a tie here goes to the
        // later layer.
        if (layerIsPiece && values >= nameMatchPieces) {
            nameMatch = layer.name;
            nameMatchPieces = values;
        }
    }
    // One equal option is enough to outrank any path match.
    if (!bestName.isEmpty())
        return bestName;
    // The address pieces and the offered layers are logged here because the caller gets just an
    // empty name, which objectDefinition turns into an exception.
    if (nameMatch.isEmpty()) {
        QStringList described;
        for (const WmtsLayerProperties &layer : layers)
            described << QStringLiteral("%1(%2)").arg(layer.name, layer.description);
        LOG_INFO("URL: %s", qPrintable(pieces.join(QLatin1String(", "))));
        LOG_INFO("Capabilities: %s", qPrintable(described.join(QLatin1String(", "))));
    }
    return nameMatch;
}

} // namespace norvia
