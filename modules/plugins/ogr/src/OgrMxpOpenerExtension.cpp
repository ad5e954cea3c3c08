/*
 * Carries an OGR object's source settings into workspace metadata and turns stored file
 * definitions into the JSON that opens them again. On the way out the charset comes from the
 * object's source definition and the projection clause from its table; on the way back both are
 * read from the metadata, if the definition has any. An empty charset or clause adds nothing to
 * the JSON.
 */
#include <norvia/ogr/OgrMxpOpenerExtension.h>

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Json.h>
#include <norvia/utils/Paths.h>

#include <QRegularExpression>
#include <QTextCodec>

namespace norvia {

namespace {

// The clause with its keyword, which the factory keeps without it; files
// other programs read name it "CoordSys".
QString coordSysClause(const QString &text)
{
    // Removes the keyword only as a whole word at the very start, which is why the text is trimmed
    // first: " coordsys Earth" and "Earth" both come out as "CoordSys Earth".
    static const QRegularExpression keyword(QStringLiteral("^(CoordSys|Orvex)\\b\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    return QStringLiteral("CoordSys ") + text.trimmed().remove(keyword);
}

} // namespace

QString OgrMxpOpenerExtension::providerIdString() const
{
    return OgrDataProvider::Id;
}

gui::mxp::DataSourceDefinitionPtr
OgrMxpOpenerExtension::getDefinitionForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    auto definition = std::make_unique<gui::mxp::FileDataSourceMetadataType>();
    if (!object)
        return definition;
    if (const dp::DataSourcePtr source = object->originalSource()) {
        if (const auto file = std::dynamic_pointer_cast<OgrFileDefinition>(source->dataSourceDefinition()))
            definition->setCharset(QString::fromUtf8(file->codec()->name()));
    }
    if (const auto *table = qobject_cast<const OgrTable *>(object.get())) {
        const cs::CoordSystemPtr system = table->coordSystem();
        // Only a system made from a Prj text has a clause to pass on; for others the projection
        // stays unset.
        if (system && system->sourceData().type == cs::CoordSystem::Prj)
            definition->setPrj(coordSysClause(system->sourceData().text));
    }
    return definition;
}

QJsonObject OgrMxpOpenerExtension::getJsonForMxp(const gui::mxp::AbstractDataSourceDefinitionType *definition) const
{
    const auto *file = dynamic_cast<const gui::mxp::FileDataSourceDefinitionBase *>(definition);
    if (!file)
        return QJsonObject();
    dp::JsonDefinition json;
    dp::JsonController::setOpenWith(json, providerIdString());
    dp::JsonController::setSource(json, file->fileName());
    if (!file->objectName().isEmpty() && !utils::hasSuffix(QFileInfo(file->fileName()), QStringLiteral("tab")))
        dp::JsonController::setObject(json, file->objectName());
    if (const auto *metadata = dynamic_cast<const gui::mxp::FileDataSourceMetadataType *>(file)) {
        if (!metadata->charset().isEmpty()) {
            // The name stored is the codec's own, so an alias of a charset is written as the name
            // Qt uses for it. A charset Qt does not know passes a null string.
            QTextCodec *codec = QTextCodec::codecForName(metadata->charset().toLocal8Bit());
            dp::JsonController::setCodec(json, codec ? QString::fromLatin1(codec->name()) : QString());
        }
        if (!metadata->prj().isEmpty()) {
            // Read once here so that a clause the factory cannot read fails the workspace's reading.
            cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(metadata->prj());
            dp::JsonController::setPrj(json, metadata->prj());
        }
    }
    return json.object();
}

} // namespace norvia
