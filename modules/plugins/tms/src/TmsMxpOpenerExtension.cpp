/*
 * Translates tile sources to and from the elements of an mxp workspace. On the way out,
 * getDefinitionForDataObject copies the address, tile size, levels and coordinate system of an
 * object into an element. On the way in, canAcceptDefinition picks the elements of this provider
 * and getJsonForMxp turns one into a JSON definition. The provider id links the two directions.
 */
#include <norvia/tms/TmsMxpOpenerExtension.h>

#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsDefinition.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/DataObject.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/gui/mxp/TmsDataSourceDefinition.h>

#include <QRegularExpression>

namespace norvia {

namespace {

// The template without the password of its user info: a workspace is no
// place for it (the template is text, no QUrl, when it names a server group).
QString withoutPassword(const QString &templateUrl)
{
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:]*):[^/?#@]*@"));
    return QString(templateUrl).replace(userInfo, QStringLiteral("\\1@"));
}

} // namespace

gui::mxp::DataSourceDefinitionPtr
TmsMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    auto element = std::make_unique<gui::mxp::TmsDataSourceDefinition>();
    element->setProviderId(providerIdString());
    // A null object still yields an element, one that carries just the provider id.
    if (!object)
        return element;
    element->setName(object->name());
    const auto source = object->originalSource();
    // Holds the definition while the raw pointer from the cast below is in use.
    const dp::DataSourceDefinitionPtr found = source ? source->dataSourceDefinition() : nullptr;
    if (const auto *definition = dynamic_cast<const TmsDefinition *>(found.get())) {
        // The plain address loses its whole user info, while the template keeps the user name.
        element->connection.url = definition->url().adjusted(QUrl::RemoveUserInfo);
        element->templateUrl = withoutPassword(definition->templateUrl());
        element->tileSize = definition->tileSize();
        element->minLevel = definition->minLevel();
        element->maxLevel = definition->maxLevel();
    }
    if (const auto tiles = std::dynamic_pointer_cast<TmsDataSource>(source))
        element->connection.coordSystem = gui::mxp::csToString(tiles->geoRect().coordSystem());
    return element;
}

bool TmsMxpOpenerExtension::canAcceptDefinition(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    // A plain URL element with this provider id is accepted too; getJsonForMxp then works without
    // template, tile size and levels.
    const auto *url = dynamic_cast<const gui::mxp::UrlDataSourceDefinition *>(definition);
    return url && url->providerId() == providerIdString();
}

QJsonObject TmsMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    const auto *url = dynamic_cast<const gui::mxp::UrlDataSourceDefinition *>(definition);
    if (!url)
        return {};
    const auto *tms = dynamic_cast<const gui::mxp::TmsDataSourceDefinition *>(definition);
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    // QUrl percent-encodes braces, so DecodeReserved is needed to bring placeholders back;
    // otherwise the {QUADKEY} test below would miss them.
    const QString text = tms && !tms->templateUrl.isEmpty() ? tms->templateUrl
                                                            : url->connection.url.toString(QUrl::DecodeReserved);
    if (text.contains(QLatin1String("{QUADKEY}"), Qt::CaseInsensitive))
        TmsJsonController::setTypeAddress(json, TmsDefinition::QuadKey);
    dp::JsonController::setSource(json, text);
    if (tms) {
        if (tms->tileSize.isValid())
            TmsJsonController::setTileSize(json, tms->tileSize);
        // -1 stands for a level that was not set, so level 0 is a real value and is written.
        if (tms->minLevel != -1)
            TmsJsonController::setMinLevel(json, tms->minLevel);
        if (tms->maxLevel != -1)
            TmsJsonController::setMaxLevel(json, tms->maxLevel);
    }
    // A system name that cannot be resolved costs only the projection entry; the rest of the
    // definition is still returned.
    try {
        if (const cs::CoordSystemPtr system = gui::mxp::orvexFromSrsName(url->connection.coordSystem))
            dp::JsonController::setPrj(json, system->prjStr());
    } catch (const std::exception &error) {
        LOG_WARNING() << "The workspace names an unknown system" << url->connection.coordSystem << error.what();
    }
    return json.object();
}

QString TmsMxpOpenerExtension::providerIdString() const
{
    // Used for writing, accepting and opening alike: after a change of this id, workspaces saved
    // with the old one would be refused by canAcceptDefinition.
    return TmsDataProvider::Id;
}

} // namespace norvia
