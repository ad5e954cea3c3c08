/*
 * Translates between tile service connections and a pair of files: a TAB file with the coordinate
 * system and an XML companion with the address, levels and tile size. For reading, isSupport
 * filters by the companion's Type, and initSourceDefinition and sourceJsonDefinition both take
 * their values from loadTileServerXml, one into a TmsDefinition, the other into JSON. For writing,
 * the export gathers JSON from an open source and hands it to write, which produces both files.
 */
#include <norvia/tms/TmsTabFile.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/TextStreamFromFile.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <QXmlStreamWriter>

namespace norvia {

namespace {

// A null parent yields a null element, and the text and attributes of that are empty strings, so
// callers chain lookups without testing each step.
QDomElement firstChild(const QDomElement &root, const char *name)
{
    return root.isNull() ? QDomElement() : root.firstChildElement(QLatin1String(name));
}

// A missing, empty or non-numeric element counts as 0, because toInt returns 0 when it fails: " 18
// " gives 18, "x" gives 0.
int intText(const QDomElement &root, const char *name)
{
    return firstChild(root, name).text().trimmed().toInt();
}

// 256 stands in only for an absent element or attribute; one that is present is converted as it
// is, so Width="512" gives 512 and Width="" gives 0.
int sizeAttribute(const QDomElement &tileSize, const char *name)
{
    if (tileSize.isNull() || !tileSize.hasAttribute(QLatin1String(name)))
        return 256;
    return tileSize.attribute(QLatin1String(name)).trimmed().toInt();
}

bool isQuadKey(const QDomElement &root)
{
    return root.attribute(QStringLiteral("Type")).compare(QLatin1String("quadkey"), Qt::CaseInsensitive) == 0;
}

QSize tileSizeOf(const QDomElement &root)
{
    const QDomElement size = firstChild(root, "TileSize");
    return QSize(sizeAttribute(size, "Width"), sizeAttribute(size, "Height"));
}

QString attributionFont(const QDomElement &root)
{
    return firstChild(root, "AttributionText").attribute(QStringLiteral("Font"));
}

// Borrows the stream writer's escaping, which covers double quotes as well as the markup
// characters, so the result fits both element text and a quoted attribute such as Font.
// Surrounding blanks are removed first.
QString escapeXmlText(const QString &text)
{
    QString escaped;
    QXmlStreamWriter writer(&escaped);
    writer.writeCharacters(text.trimmed());
    return escaped;
}

// The locale's codec, Windows-1251 in place of UTF-8 (the TAB family's readers expect a code page).
QTextCodec *tabCodec()
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    return codec->mibEnum() == 106 ? QTextCodec::codecForMib(2251) : codec;
}

// Commits the stream or throws. The fault hook is asked before commit(), so an injected failure
// leaves commit() uncalled and takes the same path as a real one. toStdString makes the message
// UTF-8.
void writeOrThrow(utils::TextStreamFromFile &stream)
{
    if (!stream.isOpen() || !utils::fault::pass(utils::fault::Operation::Rename, stream.fileName()) || !stream.commit())
        throw std::runtime_error(
            QCoreApplication::translate("QObject", "Не могу записать файл '%1': %2").arg(stream.fileName(), stream.errorString()).toStdString());
}

} // namespace

// A companion without the xml suffix is no error: it gives a null root, from which the helpers
// read empty values. A file that cannot be opened or parsed throws instead. root is a handle into
// document, so the two are returned together.
TileServerXml loadTileServerXml(const QFileInfo &info)
{
    TileServerXml xml;
    if (info.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
        return xml;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(QCoreApplication::translate("QObject", "Не могу открыть файл '%1'").arg(info.absoluteFilePath()).toStdString());
    if (!xml.document.setContent(&file))
        throw std::logic_error(QCoreApplication::translate("QObject", "Ошибка разбора xml").toStdString());
    xml.root = xml.document.documentElement();
    return xml;
}

bool TmsTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    // The companion is parsed only when it exists and the table is of the TileServer kind. A
    // malformed companion makes this check throw rather than return false.
    if (parser.typeSource() != dp::TabFileParser::TileServer || !parser.externalFile().exists())
        return false;
    const QString type = loadTileServerXml(parser.externalFile()).root.attribute(QStringLiteral("Type"));
    return type.compare(QLatin1String("quadkey"), Qt::CaseInsensitive) == 0
           || type.compare(QLatin1String("LevelRowColumn"), Qt::CaseInsensitive) == 0;
}

QString TmsTabFileExtension::providerId() const
{
    return TmsDataProvider::Id;
}

dp::DataSourceDefinitionPtr TmsTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    auto definition = std::make_shared<TmsDefinition>();
    initSourceDefinition(definition.get(), parser);
    return definition;
}

dp::DataObjectDefinitionPtr TmsTabFileExtension::objectDefinition(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::NamedObjectDefinition>(parser.tabFile().completeBaseName());
}

dp::DataObjectPropertiesPtr TmsTabFileExtension::objectProperties(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::DataObjectProperties>(parser);
}

void TmsTabFileExtension::initSourceDefinition(TmsDefinition *definition, const dp::TabFileParser &parser)
{
    const TileServerXml xml = loadTileServerXml(parser.externalFile());
    definition->setTemplateUrl(firstChild(xml.root, "Url").text());
    definition->setTypeAddress(isQuadKey(xml.root) ? TmsDefinition::QuadKey : TmsDefinition::LevelRowColumn);
    definition->setMinLevel(intText(xml.root, "MinLevel"));
    definition->setMaxLevel(intText(xml.root, "MaxLevel"));
    definition->setTileSize(tileSizeOf(xml.root));
    definition->setCoordSystemStr(parser.orvexString());
    definition->setSrcName(parser.externalFile().completeBaseName());
    definition->setWatermarkText(firstChild(xml.root, "AttributionText").text());
    // A font is applied only together with a text; otherwise the style the definition already has
    // is kept.
    if (!definition->watermarkText().isEmpty() && !attributionFont(xml.root).isEmpty())
        definition->setWatermarkStyle(attributionFont(xml.root));
}

dp::JsonDefinition TmsTabFileExtension::sourceJsonDefinition(const dp::TabFileParser &parser)
{
    const TileServerXml xml = loadTileServerXml(parser.externalFile());
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, TmsDataProvider::Id);
    dp::JsonController::setSource(json, firstChild(xml.root, "Url").text());
    dp::JsonController::setObject(json, parser.externalFile().completeBaseName());
    TmsJsonController::setTypeAddress(json, isQuadKey(xml.root) ? TmsDefinition::QuadKey : TmsDefinition::LevelRowColumn);
    TmsJsonController::setMinLevel(json, intText(xml.root, "MinLevel"));
    TmsJsonController::setMaxLevel(json, intText(xml.root, "MaxLevel"));
    TmsJsonController::setTileSize(json, tileSizeOf(xml.root));
    // The string goes through a coordinate system object, so the JSON holds the spelling of
    // prjStr() and not that of the file.
    dp::JsonController::setPrj(json, cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(parser.orvexString())->prjStr());
    TmsJsonController::setWatermarkText(json, firstChild(xml.root, "AttributionText").text());
    TmsJsonController::setWatermarkStyle(json, attributionFont(xml.root));
    return json;
}

void TmsTabFileExtension::write(const QDir &dir, const dp::JsonDefinition &json)
{
    const QString name = dp::JsonController::object(json);
    const QString prj = dp::JsonController::prj(json);
    // Checked before either stream is opened, so a connection without a coordinate system stops
    // here with no file touched.
    if (prj.isEmpty())
        throw std::logic_error(QCoreApplication::translate("QObject", "На задана система координат").toStdString());
    const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(prj);
    const QString xmlName = name + QStringLiteral(".xml");

    // One codec serves both the encoding of the TAB text and its !charset line; changed
    // separately, the two would contradict each other.
    QTextCodec *codec = tabCodec();
    utils::TextStreamFromFile tab(dir.absoluteFilePath(name + QStringLiteral(".tab")), QIODevice::WriteOnly);
    tab.setCodec(codec);
    // Other programs read "CoordSys"; both keywords are read back.
    tab << QStringLiteral("!table\n!version %3\n!charset %0\n\nDefinition Table\n  File \"%1\"\n  Type \"TILESERVER\"\n  CoordSys %2\nReadOnly\n")
               .arg(dp::TabFileParser::tabCharset(codec), xmlName, system->prjStr())
               .arg(800);

    const QString watermark = TmsJsonController::watermarkText(json);
    // A blank watermark drops the whole element, its font included; read back, the absent element
    // again gives an empty text.
    const QString attribution =
        watermark.trimmed().isEmpty()
            ? QString()
            : QStringLiteral("<AttributionText Font=\"%1\">%2</AttributionText>")
                  .arg(escapeXmlText(TmsJsonController::watermarkStyle(json)), escapeXmlText(watermark));
    const QSize size = TmsJsonController::tileSize(json);
    utils::TextStreamFromFile xml(dir.absoluteFilePath(xmlName), QIODevice::WriteOnly);
    xml.setCodec("UTF-8");
    xml << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TileServerInfo Type=\"%1\">\n  <Url>%2</Url>\n"
                          "  <MinLevel>%3</MinLevel>\n  <MaxLevel>%4</MaxLevel>\n  <TileSize Height=\"%5\" Width=\"%6\" />\n"
                          "  %7\n</TileServerInfo>\n")
               .arg(TmsJsonController::typeAddress(json) == TmsDefinition::QuadKey ? QStringLiteral("QuadKey")
                                                                                    : QStringLiteral("LevelRowColumn"),
                    escapeXmlText(dp::JsonController::source(json)))
               .arg(TmsJsonController::minLevel(json))
               .arg(TmsJsonController::maxLevel(json))
               .arg(size.height())
               .arg(size.width())
               .arg(attribution);
    // The companion first: a TAB file never names a missing or half-written one.
    writeOrThrow(xml);
    writeOrThrow(tab);
}

// Returns 2 when there is no object or its source is not a TmsDataSource, and 1 once both files
// are written; a failed write leaves as an exception from write.
int TmsTabFileExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile, dp::DataProvider *)
{
    auto source = object ? std::dynamic_pointer_cast<TmsDataSource>(object->originalSource()) : nullptr;
    if (!source)
        return 2;
    const TmsDefinition *definition = source->tmsDefinition();
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerId());
    dp::JsonController::setSource(json, definition->templateUrl());
    // The address type follows from the template: only the exact, case-sensitive marker {QUADKEY}
    // selects QuadKey. Otherwise the field stays unset, and write goes by what typeAddress reports
    // for it.
    if (definition->templateUrl().contains(QLatin1String("{QUADKEY}")))
        TmsJsonController::setTypeAddress(json, TmsDefinition::QuadKey);
    // The name comes from the target file, since write builds both file names from it: city.v2.tab
    // gives city.v2, and so city.v2.tab and city.v2.xml.
    dp::JsonController::setObject(json, tabFile.completeBaseName());
    dp::JsonController::setPrj(json, source->geoRect().coordSystem()->prjStr());
    TmsJsonController::setTileSize(json, definition->tileSize());
    TmsJsonController::setMinLevel(json, definition->minLevel());
    TmsJsonController::setMaxLevel(json, definition->maxLevel());
    write(tabFile.absoluteDir(), json);
    return 1;
}

} // namespace norvia
