/*
 * Builds and parses GDAL_WMTS connection strings, asks a WMTS service for its layers, and works
 * out the tile address template of a layer. The service is opened through GDAL with no layer
 * named; its subdatasets become m_layers, its description m_params, and capabilitiesReady
 * announces both. When GDAL exposes no WMTS metadata domain, the capabilities document is fetched
 * separately and read through WmtsCapabilitiesDocument. layerParams() opens one layer and reuses
 * the document text kept in m_params, so running capabilities() first can save it a request.
 */
#include <norvia/wmts/WmtsDownloader.h>

#include <norvia/handles/Handles.h>
#include <norvia/yarvik/WebUrl.h>
#include <norvia/Logger.h>

#include <gdal.h>

#include <QDomDocument>
#include <QMetaObject>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <stdexcept>

namespace norvia {

namespace {

const QString GdalWmtsTag = QStringLiteral("GDAL_WMTS");
// parseGdalWmtsString() keeps the case of element names, and the workspace opener looks this one
// up by the same spelling.
const QString CapabilitiesUrlTag = QStringLiteral("GetCapabilitiesUrl");
const QString UserPwdTag = QStringLiteral("UserPwd");
// GDAL's own time-out of a layer's requests, also that of our capabilities read.
const int DefaultTimeout = 30;

// Escaping keeps the XML well formed when an address holds "&" between its parameters; the parser
// undoes it on reading.
QString element(const QString &tag, const QString &text)
{
    return QStringLiteral("<%1>%2</%1>").arg(tag, text.toHtmlEscaped());
}

// GDALOpen returns null on failure, so callers must test the handle before use.
handles::GdalDataset openGdal(const QString &connection)
{
    return handles::GdalDataset(GDALOpen(connection.toUtf8().constData(), GA_ReadOnly));
}

// The value belongs to the dataset; the returned string is a copy and may outlive it. A missing
// item gives a null string.
QString metadataItem(GDALDatasetH dataset, const char *key, const char *domain)
{
    const char *value = GDALGetMetadataItem(dataset, key, domain);
    return value ? QString::fromUtf8(value) : QString();
}

// The first default-domain item holding "TITLE=…": its value.
QString defaultTitle(GDALDatasetH dataset)
{
    static const QRegularExpression title(QStringLiteral("TITLE=(.+)"));
    // GDAL returns a null-terminated list that it owns, or null when the domain is empty; the
    // condition covers both, and the list must not be freed here.
    for (char **item = GDALGetMetadata(dataset, nullptr); item && *item; ++item) {
        const QRegularExpressionMatch match = title.match(QString::fromUtf8(*item));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

QStringList metadataList(GDALDatasetH dataset, const char *domain)
{
    QStringList items;
    for (char **item = GDALGetMetadata(dataset, domain); item && *item; ++item)
        items << QString::fromUtf8(*item);
    return items;
}

// Qt leaves localName() empty for nodes parsed without namespaces; the part after the last colon
// then serves, so "ows:Title" gives "Title".
QString localName(const QDomNode &node)
{
    return node.localName().isEmpty() ? node.nodeName().section(QLatin1Char(':'), -1) : node.localName();
}

// Looks at direct children and ignores the namespace prefix. A null parent gives a null element,
// which is what lets calls be nested without a check at each level.
QDomElement child(const QDomNode &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            return e;
    return {};
}

QList<QDomElement> children(const QDomNode &parent, const QString &name)
{
    QList<QDomElement> result;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            result << e;
    return result;
}

} // namespace

// A value ends at the first character outside the class, such as a comma or a space:
// "layer=roads,style=default" gives "roads" and "default". Colon, dot and hyphen are in it, so
// "EPSG:3857" stays whole.
const QString WmtsDownloader::RegExpString = QStringLiteral("(layer|tileMatrixSet|style|timeout)=([\\w|:\\.-]+)");

QString WmtsDownloader::prepareQueryString(const QString &url, const QMap<QString, QString> &options,
                                           const QAuthenticator &authenticator)
{
    QString options_;
    // The map yields its keys sorted, so equal options give equal text whatever order they were
    // inserted in. WmtsObjectDefinition::isSame() compares such text.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        options_ += element(it.key(), it.value());
    const QString head = QStringLiteral("<%1>").arg(GdalWmtsTag) + element(CapabilitiesUrlTag, url);
    const QString tail = options_ + QStringLiteral("</%1>").arg(GdalWmtsTag);
    const QString credentials = authenticator.isNull()
                                    ? QString()
                                    : element(UserPwdTag, authenticator.user() + QLatin1Char(':') + authenticator.password());
    // Head and tail are traced without the UserPwd element; keep it apart from both when changing
    // the layout.
    LOG_TRACE("WMTS строка: %s", qPrintable(head + tail));
    return head + credentials + tail;
}

QMap<QString, QString> WmtsDownloader::parseGdalWmtsString(const QString &text)
{
    QString xml = text;
    if (xml.startsWith(QLatin1String("data:")))
        xml.remove(0, 5);
    QXmlStreamReader reader(xml);
    QMap<QString, QString> elements;
    // The root name is compared with its case. Text with another root, or that is no XML at all,
    // gives an empty map, which callers read as "not a WMTS connection".
    if (!reader.readNextStartElement() || reader.name() != GdalWmtsTag)
        return {};
    // Text of nested elements is joined into the value instead of raising a reader error. A
    // repeated element keeps its last value.
    while (reader.readNextStartElement())
        elements.insert(reader.name().toString(), reader.readElementText(QXmlStreamReader::IncludeChildElements));
    // A document broken halfway is dropped whole, so callers do not work with part of a
    // connection.
    return reader.hasError() ? QMap<QString, QString>() : elements;
}

// Pairs the NAME and DESC records by their number, in whichever order they come:
// "SUBDATASET_2_DESC=Roads" sets the description of layers[1].
QList<WmtsLayerProperties> WmtsDownloader::layersOfMetadata(const QStringList &subdatasets, const QStringList &defaults)
{
    QList<WmtsLayerProperties> layers;
    static const QRegularExpression subdataset(QStringLiteral("^SUBDATASET_(\\d+)_(DESC|NAME)=(.+)$"));
    for (const QString &item : subdatasets) {
        const QRegularExpressionMatch match = subdataset.match(item);
        // Both a record that does not match and a number too large for int end up as 0, which the
        // range test rejects.
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        // GDAL numbers from 1 without gaps; anything else is no record of ours.
        if (number < 1 || number > layers.size() + 1)
            continue;
        // One append is enough, since number is at most size + 1 here; index number - 1 is then
        // valid.
        if (number > layers.size())
            layers.append(WmtsLayerProperties());
        (match.captured(2) == QLatin1String("NAME") ? layers[number - 1].name : layers[number - 1].description) =
            match.captured(3);
    }
    // With no subdatasets to list, the dataset's own title stands in: "TITLE=Roads" gives a layer
    // with "Roads" as both name and description.
    if (layers.isEmpty()) {
        static const QRegularExpression title(QStringLiteral("(TITLE)=(.+)"));
        for (const QString &item : defaults) {
            const QRegularExpressionMatch match = title.match(item);
            if (match.hasMatch())
                layers.append(WmtsLayerProperties{match.captured(2), match.captured(2)});
        }
    }
    return layers;
}

void WmtsDownloader::retrievingCapabilities()
{
    // Returns at once; the work runs later from the event loop of this object's thread. The method
    // is found by its name at run time, so renaming capabilities() needs this string changed as
    // well.
    QMetaObject::invokeMethod(this, "capabilities", Qt::QueuedConnection);
}

void WmtsDownloader::capabilities()
{
    CPLErrorReset();
    handles::GdalDataset dataset;
    {
        // The block ends this scope as soon as the open is done, before errorText() is read.
        const ErrorScope errors(*this);
        dataset = openGdal(prepareQueryString(fixUrlForWork(urlCapabilities()), {}, authenticator()));
    }
    // m_layers and m_params keep their former values on failure, and errorServer is emitted in
    // place of capabilitiesReady.
    if (!dataset) {
        const QString text = errorText();
        emit errorServer(checkAuthenticationLastError() ? tr("Необходимо перезапустить запрос. %1").arg(text) : text);
        return;
    }

    const QList<WmtsLayerProperties> layers =
        layersOfMetadata(metadataList(dataset.get(), "SUBDATASETS"), metadataList(dataset.get(), nullptr));

    QMap<QString, QString> params;
    // The same parameter keys are filled in both branches, so receivers need not know which one
    // ran. An item the service lacks gets no key.
    if (GDALGetMetadata(dataset.get(), "WMTS")) {
        const std::pair<const char *, const char *> keys[] = {
            {"title", "TITLE"}, {"version", "SERVICETYPEVERSION"}, {"name", "SERVICETYPE"}, {"abstract", "ABSTRACT"}};
        for (const auto &[key, item] : keys)
            if (const char *value = GDALGetMetadataItem(dataset.get(), item, "WMTS"))
                params.insert(QLatin1String(key), QString::fromUtf8(value));
        const QString xml = metadataItem(dataset.get(), "XML", "WMTS");
        if (!xml.isEmpty())
            params.insert(QStringLiteral("capabilities"), xml);
    } else {
        // GDAL keeps none of the document: read it once more ourselves.
        try {
            // A failure here costs the service description alone: the exception is logged and the
            // layers already found are still delivered.
            const QByteArray xml = fetch(fixUrlForWork(urlCapabilities()), DefaultTimeout);
            WmtsCapabilitiesDocument document;
            // Text that does not parse yields no service fields, yet it is stored below as
            // received.
            if (document.setContent(xml)) {
                const QMap<QString, QString> service = document.serviceParams();
                for (auto it = service.cbegin(); it != service.cend(); ++it)
                    params.insert(it.key(), it.value());
            }
            if (!xml.isEmpty())
                params.insert(QStringLiteral("capabilities"), QString::fromUtf8(xml));
        } catch (const std::exception &error) {
            LOG_WARNING("WMTS capabilities not read again: %s", error.what());
        }
    }
    // Added after both branches, so it is present even when the description could not be read. It
    // is the address as given, before fixUrlForWork().
    params.insert(QStringLiteral("url"), urlCapabilities());

    // Both members are set before the signal, so slots see the results of this run.
    m_layers = layers;
    m_params = params;
    emit capabilitiesReady();
}

QMap<QString, QString> WmtsDownloader::layerOptions(const QString &subdataset)
{
    // Unicode properties let \w match letters beyond ASCII, such as Cyrillic layer names. Option
    // names match in either case but are stored as written, so callers that look them up must
    // allow for that.
    static const QRegularExpression option(RegExpString, QRegularExpression::CaseInsensitiveOption
                                                             | QRegularExpression::UseUnicodePropertiesOption);
    QMap<QString, QString> options;
    for (auto it = option.globalMatch(subdataset); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        options.insert(match.captured(1), match.captured(2));
    }
    return options;
}

QString WmtsDownloader::stringForLayerFromGdalString(const QString &subdataset) const
{
    QMap<QString, QString> options = layerOptions(subdataset);
    if (!options.contains(QStringLiteral("Timeout")))
        options.insert(QStringLiteral("Timeout"), QString::number(DefaultTimeout));
    // Tells GDAL to treat tiles answered with 204 or 404 as empty blocks, so gaps in a layer's
    // coverage do not fail the read.
    if (!options.contains(QStringLiteral("ZeroBlockHttpCodes")))
        options.insert(QStringLiteral("ZeroBlockHttpCodes"), QStringLiteral("204,404"));
    // The returned text contains the user name and password whenever the authenticator has them.
    return prepareQueryString(fixUrlForWork(urlCapabilities()), options, authenticator());
}

QMap<QString, QString> WmtsDownloader::layerParams(const QString &subdataset) const
{
    // Clears what earlier calls left, so the message thrown below belongs to this open.
    CPLErrorReset();
    const handles::GdalDataset dataset = openGdal(stringForLayerFromGdalString(subdataset));
    if (!dataset)
        throw std::runtime_error(CPLGetLastErrorMsg());
    QMap<QString, QString> params;
    if (GDALGetMetadata(dataset.get(), "WMTS")) {
        params.insert(QStringLiteral("TILETEMPLATE"), metadataItem(dataset.get(), "TILETEMPLATE", "WMTS"));
    } else {
        // Lower-cased because the subdataset may write "tileMatrixSet" or "tilematrixset", while
        // the look-ups below use one spelling.
        QMap<QString, QString> options;
        const QMap<QString, QString> written = layerOptions(subdataset);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            options.insert(it.key().toLower(), it.value());
        WmtsCapabilitiesDocument document;
        // The document kept by capabilities() is used when there is one; it is fetched again only
        // when that text is empty.
        QByteArray xml = m_params.value(QStringLiteral("capabilities")).toUtf8();
        try {
            if (xml.isEmpty())
                xml = fetch(fixUrlForWork(urlCapabilities()), DefaultTimeout);
        } catch (const std::exception &error) {
            LOG_WARNING("WMTS capabilities not read again: %s", error.what());
        }
        // If the fetch failed, xml is empty and does not parse, so TILETEMPLATE is present but
        // empty. TITLE, by contrast, is left out when there is none.
        params.insert(QStringLiteral("TILETEMPLATE"),
                      document.setContent(xml) ? document.tileTemplate(options.value(QStringLiteral("layer")),
                                                                       options.value(QStringLiteral("style")),
                                                                       options.value(QStringLiteral("tilematrixset")))
                                               : QString());
    }
    params.insert(QStringLiteral("WKTPRJ"), QString::fromUtf8(GDALGetProjectionRef(dataset.get())));
    const QString title = defaultTitle(dataset.get());
    if (!title.isEmpty())
        params.insert(QStringLiteral("TITLE"), title);
    return params;
}

struct WmtsCapabilitiesDocument::Data
{
    QDomDocument document;
};

bool WmtsCapabilitiesDocument::setContent(const QByteArray &xml)
{
    auto data = std::make_shared<Data>();
    // Namespace processing must stay on: tileTemplate() reads the xlink href by its namespace.
    // m_data is replaced after a successful parse, so a failed one keeps the earlier document.
    if (!data->document.setContent(xml, true))
        return false;
    m_data = data;
    return true;
}

QMap<QString, QString> WmtsCapabilitiesDocument::serviceParams() const
{
    QMap<QString, QString> params;
    if (!m_data)
        return params;
    const QDomElement service = child(m_data->document.documentElement(), QStringLiteral("ServiceIdentification"));
    const std::pair<const char *, const char *> keys[] = {
        {"title", "Title"}, {"version", "ServiceTypeVersion"}, {"name", "ServiceType"}, {"abstract", "Abstract"}};
    for (const auto &[key, tag] : keys) {
        const QDomElement e = child(service, QLatin1String(tag));
        // An element that is present but empty gives an empty value; a missing one gives no key.
        if (!e.isNull())
            params.insert(QLatin1String(key), e.text());
    }
    return params;
}

// Prefers the layer's own ResourceURL and falls back to a key-value GetTile request. TileMatrix,
// TileRow and TileCol stay as placeholders in braces for the caller to fill. An unknown layer
// gives an empty string.
QString WmtsCapabilitiesDocument::tileTemplate(const QString &layer, const QString &style, const QString &matrixSet) const
{
    if (!m_data)
        return {};
    const QDomElement root = m_data->document.documentElement();
    QDomElement found;
    // The loop runs to the end, so of several layers with one identifier the last is used.
    for (const QDomElement &candidate : children(child(root, QStringLiteral("Contents")), QStringLiteral("Layer")))
        if (child(candidate, QStringLiteral("Identifier")).text() == layer)
            found = candidate;
    if (found.isNull())
        return {};
    QString chosenStyle = style;
    if (chosenStyle.isEmpty()) {
        const QList<QDomElement> styles = children(found, QStringLiteral("Style"));
        // The first style is taken provisionally and gives way to one marked as default: with a, b
        // (isDefault) and c, the result moves from a to b and stays there.
        for (const QDomElement &s : styles)
            if (chosenStyle.isEmpty() || s.attribute(QStringLiteral("isDefault")) == QLatin1String("true"))
                chosenStyle = child(s, QStringLiteral("Identifier")).text();
    }
    QString chosenSet = matrixSet;
    if (chosenSet.isEmpty())
        chosenSet = child(child(found, QStringLiteral("TileMatrixSetLink")), QStringLiteral("TileMatrixSet")).text();

    // The first tile resource wins. Case is ignored because services write both "{Style}" and
    // "{style}"; the closing brace keeps "{TileMatrix}" from being replaced along with
    // "{TileMatrixSet}".
    for (const QDomElement &resource : children(found, QStringLiteral("ResourceURL")))
        if (resource.attribute(QStringLiteral("resourceType")) == QLatin1String("tile"))
            return resource.attribute(QStringLiteral("template"))
                .replace(QLatin1String("{Style}"), chosenStyle, Qt::CaseInsensitive)
                .replace(QLatin1String("{TileMatrixSet}"), chosenSet, Qt::CaseInsensitive);

    // A KVP service: its GetTile request.
    QString href;
    for (const QDomElement &operation : children(child(root, QStringLiteral("OperationsMetadata")), QStringLiteral("Operation")))
        if (operation.attribute(QStringLiteral("name")) == QLatin1String("GetTile"))
            href = child(child(child(operation, QStringLiteral("DCP")), QStringLiteral("HTTP")), QStringLiteral("Get"))
                       .attributeNS(QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("href"));
    if (href.isEmpty())
        return {};
    const QString format = child(found, QStringLiteral("Format")).text();
    // Makes the address ready for more parameters: one without "?" gets it, "wmts?map=a" gets "&",
    // and one already ending in "?" or "&" is left as it is.
    if (!href.contains(QLatin1Char('?')))
        href += QLatin1Char('?');
    else if (!href.endsWith(QLatin1Char('?')) && !href.endsWith(QLatin1Char('&')))
        href += QLatin1Char('&');
    // arg() applies to the literal and not to href, so percent signs in the service's address are
    // untouched. The values are percent-encoded first, and one call inserts all four, so "%20" in
    // a layer name is not taken for a marker. "EPSG:3857" and "image/png" keep their separators.
    return href + QStringLiteral("SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=%1&STYLE=%2&TILEMATRIXSET=%3"
                                 "&TILEMATRIX={TileMatrix}&TILEROW={TileRow}&TILECOL={TileCol}&FORMAT=%4")
                      .arg(QString::fromUtf8(QUrl::toPercentEncoding(layer, ":")),
                           QString::fromUtf8(QUrl::toPercentEncoding(chosenStyle, ":")),
                           QString::fromUtf8(QUrl::toPercentEncoding(chosenSet, ":")),
                           QString::fromUtf8(QUrl::toPercentEncoding(format, "/")));
}

} // namespace norvia
