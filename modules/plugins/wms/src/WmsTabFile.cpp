/*
 * Stores a WMS map as a TAB file with an XML file beside it, and reads it back. save() writes the
 * TAB text first and then the XML, which holds the server addresses, formats, CRS and layers. On
 * reading, WmsTabFileExtension takes the web address and the object definition from the XML
 * through WmsXmlParser, while the object properties come from the TAB parser itself. Element and
 * attribute names are shared by both sides and have to change together.
 */
#include <norvia/wms/WmsTabFile.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/ProjPool.h>
#include <norvia/dp/Definitions.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/Text.h>
#include <norvia/wms/WmsDataProvider.h>
#include <norvia/yarvik/WebUrl.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace norvia {

namespace {

QString escaped(const QString &text)
{
    QString result = text;
    // The ampersand must go first. Replaced last, it would also hit the entities made here and
    // turn "<" into "&amp;lt;".
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return result;
}

// Fixed notation with six decimals, so large metre values never appear with an exponent.
QString number(double value)
{
    return QString::number(value, 'f', 6);
}

// A missing attribute falls back to the whole world in degrees; with none present the result is
// QRectF(-180, -90, 360, 180). An attribute that is present but unreadable counts as 0, not as the
// fallback.
QRectF boxOf(const QDomElement &element)
{
    const auto value = [&](const char *name, const char *missing) {
        return element.attribute(QLatin1String(name), QLatin1String(missing)).toDouble();
    };
    const double minx = value("minx", "-180.0"), miny = value("miny", "-90.0");
    return QRectF(minx, miny, value("maxx", "180.0") - minx, value("maxy", "90.0") - miny);
}

} // namespace

WmsTabFileParser::WmsTabFileParser(const QString &tabFile)
{
    setTabFile(QFileInfo(tabFile));
    setExternalFile(utils::makeByExtension(QFileInfo(tabFile), QStringLiteral("xml"), QString()));
}

// A null object writes nothing at all, neither TAB text nor XML.
void WmsTabFileParser::save(QTextStream &tab, WmsDataObject *object) const
{
    if (!object)
        return;
    // The codec has to be set before the first output, so that the header is encoded like the
    // rest.
    tab.setCodec(codecFile());
    printHeaderBlock(tab);
    tab << " File \"" << externalFile().fileName() << "\"\n";
    tab << "  Type \"WMS\"\n";
    const cs::CoordSystemPtr system = object->geoRect().coordSystem();
    // Trimmed because the keyword test below looks only at the very start of the text.
    QString clause = system ? system->prjStr().trimmed() : QString();
    // Files of other programs read "CoordSys"; a clause with either keyword keeps it.
    if (!clause.startsWith(QLatin1String("CoordSys"), Qt::CaseInsensitive)
        && !clause.startsWith(QLatin1String("Orvex"), Qt::CaseInsensitive))
        clause.prepend(QLatin1String("CoordSys "));
    tab << " " << clause << "\n";
    printMetadataBlock(tab);
    // The TAB text leaves the stream before the XML is opened, so an exception from here on finds
    // it already written.
    tab.flush();

    QFile xml(externalFile().absoluteFilePath());
    if (!xml.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(
            utils::pathOpenError(QCoreApplication::translate("QObject", "Ошибка создания файла '%0'%1"), externalFile().absoluteFilePath(), QStringLiteral(". "))
                .toStdString());
    // The cast is unchecked: the object must have a source, and it must be a WmsDataSource.
    const auto &source = static_cast<const WmsDataSource &>(*object->originalSource());
    const WmsCapabilitiesParams &capabilities = source.capabilitiesParams();
    const auto param = [&](const char *name) { return capabilities.param(QLatin1String(name)).toString(); };
    // Credentials travel only through the authenticator.
    const auto address = [&](const char *name) {
        return escaped(fixUrlForWork(QUrl(param(name)).adjusted(QUrl::RemoveUserInfo).toString()));
    };
    const WmsObjectDefinition &definition = object->wmsDefinition();
    QTextStream out(&xml);
    // The document has no XML declaration, and UTF-8 is what an XML parser assumes without one.
    out.setCodec("UTF-8");
    out << "<MI_WMS_MapDefinition version=\"1.0\" wms_version=\"" << escaped(param("version")) << "\">\n";
    out << "<HTTP GetCapabilities=\"" << address("GetCapabilities") << "\" GetMap=\"" << address("GetMap") << "\"/>\n";
    out << "<Exception format=\"" << escaped(param("Exception")) << "\"/><Image format=\""
        << escaped(definition.imageFormat()) << "\"/>\n";
    out << (definition.isOverrideSwapAxis() ? "<SRS OverrideCoordinateOrder=\"true\">" : "<SRS>")
        << escaped(definition.crs()) << "</SRS>\n";
    // EPSG:4326 gets the box element that needs no SRS attribute. Any other system is named in the
    // box, and layers() compares that name with the SRS element.
    const bool latLon = definition.crs() == CrsDefinition::string4326();
    for (const WmsLayerProperties &layer : definition.layers()) {
        // QRectF holds a corner and a size while the file wants two corners: x -10 with width 40
        // is written as minx -10 and maxx 30.
        const QRectF &r = layer.rect;
        out << "<Layer><Name>" << escaped(layer.name) << "</Name><Style>" << escaped(layer.style) << "</Style>"
            << (latLon ? QStringLiteral("<LatLonBoundingBox")
                       : QStringLiteral("<BoundingBox SRS=\"%1\"").arg(escaped(definition.crsFixed())))
            << "  minx=\"" << number(r.x()) << "\" miny=\"" << number(r.y()) << "\" maxx=\"" << number(r.x() + r.width())
            << "\" maxy=\"" << number(r.y() + r.height()) << "\"/></Layer>\n";
    }
    out << "</MI_WMS_MapDefinition>\n";
    // Text still waiting in the stream's buffer could not have failed yet, so the error state
    // means something only after the flush.
    out.flush();
    if (xml.error() != QFileDevice::NoError)
        throw std::runtime_error(
            utils::pathOpenError(QCoreApplication::translate("QObject", "Ошибка создания файла '%0'%1"), externalFile().absoluteFilePath(), QStringLiteral(". "))
                .toStdString());
}

// If the file cannot be opened or parsed, the root stays a null element. Nothing is thrown;
// attributes and texts then read as empty and layers() returns an empty list.
WmsXmlParser::WmsXmlParser(const QFileInfo &file)
{
    QFile xml(file.absoluteFilePath());
    if (xml.open(QIODevice::ReadOnly) && m_document.setContent(&xml))
        m_root = m_document.documentElement();
}

// Gives each layer the rectangle that belongs to the map's own system and throws if a layer has
// none.
QList<WmsLayerProperties> WmsXmlParser::layers() const
{
    // Both the map's SRS and the SRS of each box pass through the same function, so that they can
    // be compared as keys.
    const QString key = extractEpsgFromCrsAsString(m_root.firstChildElement(QStringLiteral("SRS")).text());
    QList<WmsLayerProperties> result;
    for (QDomElement layer = m_root.firstChildElement(QStringLiteral("Layer")); !layer.isNull();
         layer = layer.nextSiblingElement(QStringLiteral("Layer"))) {
        QHash<QString, QRectF> boxes;
        const QDomElement latLon = layer.firstChildElement(QStringLiteral("LatLonBoundingBox"));
        if (!latLon.isNull())
            boxes.insert(CrsDefinition::string4326(), boxOf(latLon));
        const QDomElement box = layer.firstChildElement(QStringLiteral("BoundingBox"));
        // Inserting under a key already present replaces the value, so an explicit EPSG:4326 box
        // wins over the LatLonBoundingBox.
        if (!box.isNull())
            boxes.insert(extractEpsgFromCrsAsString(box.attribute(QStringLiteral("SRS"))), boxOf(box));
        // A map in EPSG:3857 whose layer has only a LatLonBoundingBox ends here: a box in another
        // system is not converted.
        if (!boxes.contains(key))
            throw std::logic_error(QCoreApplication::translate("QObject", "Не задан ограничивающий прямоугольник").toStdString());
        WmsLayerProperties properties;
        properties.name = layer.firstChildElement(QStringLiteral("Name")).text();
        properties.style = layer.firstChildElement(QStringLiteral("Style")).text();
        properties.rect = boxes.value(key);
        result << properties;
    }
    return result;
}

dp::DataSourceDefinitionPtr WmsTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    const WmsXmlParser xml(parser.externalFile());
    const QString address = fixUrlForRead(xml.root().firstChildElement(QStringLiteral("HTTP")).attribute(QStringLiteral("GetMap")));
    return std::make_shared<dp::WebDefinition>(QUrl(address, QUrl::TolerantMode));
}

dp::DataObjectDefinitionPtr WmsTabFileExtension::objectDefinition(const dp::TabFileParser &parser) const
{
    const WmsXmlParser xml(parser.externalFile());
    auto definition = std::make_shared<WmsObjectDefinition>();
    definition->setImageFormat(xml.root().firstChildElement(QStringLiteral("Image")).attribute(QStringLiteral("format")));
    const QDomElement srs = xml.root().firstChildElement(QStringLiteral("SRS"));
    definition->setCrs(srs.text());
    if (srs.hasAttribute(QStringLiteral("OverrideCoordinateOrder"))) {
        const bool override = utils::boolFromXmlString(srs.attribute(QStringLiteral("OverrideCoordinateOrder")));
        const bool versioned = xml.root().hasAttribute(QStringLiteral("wms_version"));
        // Dots are removed before the conversion, so "1.3.0" becomes 130 and "1.1.1" becomes 111.
        // A missing attribute gives 0.
        const int version = xml.root().attribute(QStringLiteral("wms_version")).remove(QLatin1Char('.')).toInt();
        // A 1.3.0 server already names such systems north first.
        if (!versioned || version != 130 || !cs::pool::axisIsSwapped(srs.text())) {
            LOG_TRACE() << QStringLiteral("Swap axis for %1!").arg(srs.text());
            definition->setOverrideSwapAxis(override);
        }
    }
    // May throw for a layer without a fitting box, in which case no definition is returned.
    const QList<WmsLayerProperties> layers = xml.layers();
    definition->setLayers(layers);
    if (!layers.isEmpty())
        definition->setName(definition->listLayerNames().join(QLatin1Char(';')));
    return definition;
}

dp::DataObjectPropertiesPtr WmsTabFileExtension::objectProperties(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::DataObjectProperties>(parser);
}

} // namespace norvia
