/*
 * Turns a WMTS layer on the map into a workspace entry, and such an entry back into the JSON it is
 * reopened from. The layer's address, matrix set and identifier are recovered by parsing the
 * connection string in the URL of its data source. The entry stores them as XML elements, and
 * getJsonForMxp() writes them under the keys that WmtsDataSource reads. An object with an existing
 * TAB file is stored as that file instead.
 */
#include <norvia/wmts/WmtsMxpOpenerExtension.h>

#include <norvia/dp/DataObject.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Json.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsDownloader.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace norvia {

namespace {

// The GDAL_WMTS elements of the object's source; empty for another source.
QMap<QString, QString> connectionOf(const dp::DataObject &object)
{
    const auto source = object.originalSource();
    const auto *web = source ? dynamic_cast<const dp::WebDefinition *>(source->dataSourceDefinition().get()) : nullptr;
    return web ? WmtsDownloader::parseGdalWmtsString(WmtsObjectDefinition::dataText(web->url())) : QMap<QString, QString>();
}

} // namespace

const QString WmtsDataSourceDefinition::TypeName = QStringLiteral("WmtsDataSourceDefinition");
// The inner quotation marks are part of the value.
const QString WmtsMxpOpenerExtension::TabProviderText = QStringLiteral("\"TABDataProvider\"");

void WmtsDataSourceDefinition::save(QDomElement &element) const
{
    AbstractDataSourceDefinitionType::save(element);
    // The element names must match those in load(), or a saved entry comes back without its
    // address or matrix set.
    writeText(element, QStringLiteral("Url"), m_url.toString());
    writeText(element, QStringLiteral("TileMatrixSet"), m_tileMatrixSet);
}

void WmtsDataSourceDefinition::load(const QDomElement &element)
{
    AbstractDataSourceDefinitionType::load(element);
    m_url = QUrl(readText(element, QStringLiteral("Url")));
    m_tileMatrixSet = readText(element, QStringLiteral("TileMatrixSet"));
}

WmtsMxpOpenerExtension::WmtsMxpOpenerExtension()
{
    // Makes the entry type known to the factory as soon as the extension exists.
    registerWmtsWorkspaceDefinition();
}

bool WmtsMxpOpenerExtension::canAcceptDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    const dp::DataProvider *provider = object ? object->originalProvider() : nullptr;
    // WMTS layers are opened through the GDAL provider and so carry its id; the connection string
    // is what tells them from its other objects.
    if (!provider || provider->id() != QLatin1String("GdalDataProvider"))
        return false;
    return !connectionOf(*object).isEmpty();
}

gui::mxp::DataSourceDefinitionPtr
WmtsMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    if (!object)
        throw err::UnexpectedType(QStringLiteral("dp::WebDefinition"));
    const dp::DataObjectPropertiesPtr properties = object->originalObject()->properties();
    // A TAB file takes precedence, provided it still exists on disk; a stale path falls through to
    // the WMTS entry.
    if (properties && !properties->tabFile().isEmpty() && QFileInfo::exists(properties->tabFile())) {
        auto tab = std::make_unique<gui::mxp::TABFileDataSourceDefinition>();
        tab->setFileName(properties->tabFile());
        tab->setProviderId(TabProviderText);
        return tab;
    }
    const auto source = object->originalSource();
    const dp::DataSourceDefinitionPtr definition = source ? source->dataSourceDefinition() : nullptr;
    if (!dynamic_cast<const dp::WebDefinition *>(definition.get()))
        throw err::UnexpectedType(QStringLiteral("%1, expected dp::WebDefinition").arg(definition ? definition->class_id() : QStringLiteral("null")));
    const QMap<QString, QString> connection = connectionOf(*object);
    const QString address = connection.value(QStringLiteral("GetCapabilitiesUrl"));
    // Also reached for a web source that is no GDAL_WMTS string, since connectionOf() is empty
    // then.
    if (address.isEmpty())
        throw std::logic_error(
            QCoreApplication::translate("WmtsMxpOpenerExtension", "Не удалось определить URL для получения метаданных")
                .toUtf8()
                .toStdString());
    auto entry = std::make_unique<WmtsDataSourceDefinition>();
    entry->setUrl(QUrl(address));
    // Matched as the string writes it: the provider's options are lower case.
    entry->setTileMatrixSet(connection.value(QStringLiteral("tilematrixset")));
    // The layer's identifier as the string holds it: the catalog and the user may rename the object.
    const QString layer = connection.value(QStringLiteral("layer"));
    // This name becomes the JSON's object and from there the layer element of the new connection,
    // so it must be the identifier the service knows.
    entry->setName(layer.isEmpty() ? object->name() : layer);
    // The WMTS provider's id, although the object came from GDAL's: canAcceptDefinition() tests
    // for it.
    entry->setProviderId(providerIdString());
    return entry;
}

bool WmtsMxpOpenerExtension::canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    // The cast comes first, so a null definition is rejected before it is dereferenced.
    return dynamic_cast<const WmtsDataSourceDefinition *>(definition) && definition->providerId() == providerIdString();
}

QJsonObject WmtsMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    json.setValue(QStringLiteral("type"), QStringLiteral("WMTS"));
    // For another definition type the JSON holds just the provider and the type.
    if (const auto *wmts = dynamic_cast<const WmtsDataSourceDefinition *>(definition)) {
        dp::JsonController::setSource(json, wmts->url().toString());
        dp::JsonController::setObject(json, wmts->name());
        // An empty matrix set leaves no key, so no tilematrixset element is written on reopening.
        WmtsJsonController::setMatrixSet(json, wmts->tileMatrixSet());
    }
    return json.object();
}

QString WmtsMxpOpenerExtension::providerIdString() const
{
    return WmtsDataProvider::Id;
}

void registerWmtsWorkspaceDefinition()
{
    // The factory makes a blank entry, whose fields load() can then fill.
    gui::mxp::DataSourceDefinitionFactory::instance().registerType(
        WmtsDataSourceDefinition::TypeName, [] { return std::make_unique<WmtsDataSourceDefinition>(); });
}

} // namespace norvia
