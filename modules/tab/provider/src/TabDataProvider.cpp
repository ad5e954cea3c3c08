/*
 * Connects the "tab" file type to the provider framework: file definitions and JSON requests
 * become TabDataSource objects, and the reading and writing of tables is left to them. Service
 * operations skip the data source and work on the files of an existing table by path. Export puts
 * the requested coordinate system into the geometry attribute and then hands the rows to
 * ProviderExportSupport. A change of coordinate system concerns both the TAB header and the MAP
 * file, which are updated in that order under one write lock.
 */
#include <norvia/tab/provider/TabDataProvider.h>

#include "TabFileSet.h"

#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/tab/provider/TabJson.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/render/CursorStyleAdapter.h>
#include <norvia/utils/Exceptions.h>

#include <QJsonObject>

#include <stdexcept>

namespace norvia {

namespace {

// Whether the header records a coordinate system of its own (items 0-2 or
// the clause parameters), which a change of the MAP file's system must follow.
bool hasCoordSystemRecord(const TorvelTabFileParser &parser)
{
    // An identity affine counts as no record, so a header that sets none of these three is judged
    // by its metadata keys below.
    const dp::TabOrvexParams &params = parser.coordSystemParams();
    if (!params.clause.isEmpty() || !params.bounds.isEmpty() || !params.affine.isIdentity())
        return true;
    for (const auto key : {dp::TabMetaKey::CoordSysText, dp::TabMetaKey::CoordSysType, dp::TabMetaKey::CoordSysDescription}) {
        // The presence of one key is enough, whatever its value.
        if (parser.metadata().contains(key))
            return true;
    }
    return false;
}

} // namespace

TabDataProvider::TabDataProvider(QObject *parent) : dp::FileDataProviderWithExportSupport(parent) {}

dp::FileCategoriesList TabDataProvider::fileTypeCategories() const
{
    // The category takes a non-const provider, while this method is const, hence the cast.
    return {dp::FileCategory({QStringLiteral("tab")}, QStringLiteral("Torvel Tab"),
                             std::make_shared<dp::FileDefinition>(QString()),
                             const_cast<TabDataProvider *>(this))};
}

dp::DataSourcePtr TabDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    if (!definition)
        return nullptr;
    return std::make_shared<TabDataSource>(definition, this);
}

dp::DataSourcePtr TabDataProvider::createDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    // A null definition and one that is not a file definition both end in a null source, not in an
    // exception.
    auto file = std::dynamic_pointer_cast<dp::FileDefinition>(definition);
    if (!file)
        return nullptr;
    // NewTable makes the source treat the table as absent even if the file is there, so it offers
    // creation options. Files on disk stay untouched until a data object is created.
    return std::make_shared<TabDataSource>(file, this, TabDataSource::NewTable);
}

bool TabDataProvider::createDataSourceFromJson_impl(const dp::JsonDefinition &json, std::shared_ptr<dp::DataSource> &out)
{
    const QString path = dp::JsonController::source(json);
    if (path.isEmpty())
        return false;
    // The concrete type matters: TabDataSource::writeFileSet looks for a TabFileDefinition to
    // learn the version and uses DefaultTabVersion for any other definition. No file is written at
    // this point.
    auto definition = std::make_shared<TabFileDefinition>(path);
    definition->setAccessMode(dp::JsonController::accessMode(json));
    definition->setTabVersion(TabJsonController::tabVersion(json));
    out = createDataSource_impl(definition);
    return true;
}

// Returns false for a request without a path or a usable "operation" entry, but throws for a
// missing file or an unknown operation. The file is checked first, so a missing file throws even
// when the data part is malformed.
bool TabDataProvider::serviceOperation_impl(const dp::JsonDefinition &json)
{
    const QString path = dp::JsonController::source(json);
    if (path.isEmpty())
        return false;
    const QFileInfo tabFile(path);
    if (!tabFile.exists())
        throw std::runtime_error(QStringLiteral("File '%1' not exist").arg(path).toStdString());
    const QJsonValue data = dp::JsonController::data(json);
    const QJsonObject object = data.toObject();
    if (!data.isObject() || object.isEmpty() || !object.contains(QStringLiteral("operation")))
        return false;
    const QString operation = object.value(QStringLiteral("operation")).toString();
    // Operation names match in any letter case: "Change_CS" is handled as "change_cs".
    const QString lowered = operation.toLower();
    if (lowered == QLatin1String("change_cs")) {
        const QString prj = object.value(QStringLiteral("dest_prj")).toString();
        return !prj.isEmpty() && changeCoordSystem(tabFile, prj);
    }
    if (lowered == QLatin1String("remove_file"))
        return removeTorvelFiles(tabFile);
    if (lowered == QLatin1String("copy_file")) {
        const QString dest = object.value(QStringLiteral("dest")).toString();
        // All refusals come before the first file is copied. The exact destination is tested
        // first, then its sibling files, so a leftover member of an old set blocks the copy even
        // when the destination itself is free.
        refuseSharedFiles(tabFile, QFileInfo(dest));
        if (QFileInfo::exists(dest))
            throw std::runtime_error(QStringLiteral("File '%1' already exist").arg(dest).toStdString());
        const QFileInfo existing = firstExistingTabSetFile(QFileInfo(dest), tabFileSuffixes());
        if (existing.exists())
            throw std::runtime_error(QStringLiteral("File '%1' already exist").arg(existing.absoluteFilePath()).toStdString());
        return copyTorvelFiles(tabFile, QFileInfo(dest));
    }
    // The exception carries the name as the caller spelled it, not the lowered form.
    throw err::UnsupportedOperation(operation);
}

dp::EditableTablePtr TabDataProvider::exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                                         const dp::JsonDefinition &json, quint64 &count)
{
    const QString prj = dp::JsonController::prj(json);
    // The target keeps the attributes the context gives it; without a target, the source's.
    dp::ModifiedTableSchema target =
        context.targetSchema.isEmpty() ? dp::ModifiedTableSchema(context.sourceSchema) : context.targetSchema;
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(target);
    // Without a requested system or a geometry attribute there is nothing to adapt, and a cursor
    // that is already a CursorStyleAdapter is not wrapped a second time. These cases go to the
    // base export with the context unchanged.
    if (prj.isEmpty() || geometries->empty() || dynamic_cast<render::CursorStyleAdapter *>(&cursor))
        return ProviderExportSupport::exportFeatures_impl(cursor, context, json, count);

    // A tagged text ("epsg:3857") or a clause.
    const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->createFromTaggedString(prj);
    // An unknown system stops the export before the base class has started on it.
    if (!system)
        throw err::UnexpectedValue(QStringLiteral("Unknown coordinate system '%1'").arg(prj));
    // Only the first geometry attribute receives the system; further ones keep theirs.
    const int at = geometries->front().position;
    dp::AttributeDefinitionPtr geometry = target.attributePtr(at);
    // The definition may be shared with the context's schemas. Detaching gives this export its own
    // copy, so setting the system below does not alter theirs.
    geometry.detach();
    static_cast<dp::GeometryAttributeDefinition *>(geometry.data())->setCoordSystem(system);
    target.setAttribute(at, geometry);

    // The adapter and the base export get the same adapted context, so the rows delivered and the
    // schema of the target table name the same coordinate system.
    dp::ProviderExportContext adapted = context;
    adapted.setTargetSchema(target);
    render::CursorStyleAdapter adapter(cursor);
    adapter.withGeometry(geometry).withExportContext(adapted);
    return ProviderExportSupport::exportFeatures_impl(adapter, adapted, json, count);
}

bool TabDataProvider::changeCoordSystem(const QFileInfo &tabFile, const QString &prj)
{
    // Held until the function returns, so the header rewrite and the MAP change fall under one
    // lock.
    const TableWriteLock lock(tabFile);
    const cs::CoordSystemPtr system = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(prj);
    // A record of the old system in the header would win over the MAP
    // file's new one at reopening; it goes first, so that a failure of the
    // MAP change leaves a header that defers to the MAP file.
    TorvelTabFileParser parser;
    // The tests run left to right, so the record is replaced only in a header that parsed and
    // already has one. Any other header is left as it is, and just the MAP file changes.
    if (parser.parse(tabFile) && hasCoordSystemRecord(parser) && parser.setCoordSystemRecord(system)) {
        parser.initSchema();
        parser.save(parser.tableSchema(), tabFile, true);
    }
    map::MapWriteFile::directChangeCoordSystem(tabSetFile(tabFile, QStringLiteral("map")), system);
    return true;
}

} // namespace norvia
