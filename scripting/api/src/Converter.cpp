/*
 * Writes tables out through the data provider that a JSON definition names, and passes file
 * operations on existing tables to such a provider. One export path opens a source and hands its
 * table to an exporter; the other streams records from a cursor, shaped by a schema from the
 * definition. Both look up the provider in the running core, require it to support export and
 * refuse a target that already exists, before anything is written. Failures surface as exceptions.
 */
#include <norvia/python/core/dp/Converter.h>

#include <norvia/Core.h>
#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/CompatibleSchema.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/render/TableExport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <stdexcept>

namespace norvia::python::core::dp {

namespace {

// The read lock covers the lookup alone. The reference is used after it is released, so the core
// has to outlive the call that asked for it.
Core &runningCore()
{
    QReadLocker lock(&serviceLocator.lock());
    Core *core = serviceLocator.get<Core>();
    if (!core)
        throw std::runtime_error("No running application: ShadowGui.create() makes one");
    return *core;
}

// Ids are compared exactly, case included. A definition without a "provider" value asks for the
// empty id, which ends in the exception unless a provider has that id.
norvia::dp::DataProvider &providerById(const QString &id)
{
    for (norvia::dp::DataProvider *provider : runningCore().dataProviders())
        if (provider->id() == id)
            return *provider;
    throw std::runtime_error(QStringLiteral("Could not find provider with id: '%1'.").arg(id).toStdString());
}

QString providerOf(const QJsonObject &definition)
{
    return definition.value(QStringLiteral("provider")).toString();
}

// The TAB provider's operation on the table "src".
void tabOperation(const QJsonObject &definition, const QJsonObject &operation)
{
    norvia::dp::DataProvider &provider = providerById(providerOf(definition));
    norvia::dp::JsonDefinition json;
    norvia::dp::JsonController::setSource(json, definition.value(QStringLiteral("src")).toString());
    norvia::dp::JsonController::setData(json, operation);
    // The provider reports a failed operation by its return value, which is turned into an
    // exception here so that it cannot pass unnoticed.
    if (!provider.serviceOperation(json))
        throw std::runtime_error("Operation failed");
}

// The operation object with the definition's value under `key`, when it has one.
QJsonObject operationWith(const QString &name, const QJsonObject &definition, const QString &key = {})
{
    QJsonObject operation{{QStringLiteral("operation"), name}};
    // A key the definition lacks stays absent instead of being sent as null. With the default
    // empty key the object holds the operation name alone.
    if (!key.isEmpty() && definition.contains(key))
        operation.insert(key, definition.value(key));
    return operation;
}

// The files of the folder that share the target's base name (a TAB table's
// .tab, .dat, .map, .id, ...), by absolute path.
QStringList filesOfSet(const QFileInfo &target)
{
    QStringList result;
    const QDir folder = target.absoluteDir();
    // completeBaseName drops only the last suffix: for the target roads.tab, ROADS.dat belongs to
    // the set, but roads.old.dat does not, since its base name is "roads.old".
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
        if (file.completeBaseName().compare(target.completeBaseName(), Qt::CaseInsensitive) == 0)
            result.append(file.absoluteFilePath());
    return result;
}

} // namespace

// What a provider can do is found by casting it to the support interfaces. The "export" key is
// present only when export is supported, and "extensions" only for file providers, so a reader has
// to allow for their absence.
QVector<QJsonObject> Converter::providersInfo()
{
    QVector<QJsonObject> result;
    for (norvia::dp::DataProvider *provider : runningCore().dataProviders()) {
        QJsonObject info{{QStringLiteral("id"), provider->id()},
                         {QStringLiteral("description"), provider->displayDescription()}};
        if (dynamic_cast<norvia::dp::ProviderExportSupport *>(provider))
            info.insert(QStringLiteral("export"), true);
        if (const auto *files = dynamic_cast<norvia::dp::FileDataProvider *>(provider)) {
            info.insert(QStringLiteral("type"), QStringLiteral("file"));
            QStringList extensions;
            for (const norvia::dp::FileCategory &category : files->fileTypeCategories())
                extensions += category.suffixes();
            info.insert(QStringLiteral("extensions"), QJsonArray::fromStringList(extensions));
        } else {
            // A provider that is neither a file nor a database provider is reported as a service.
            info.insert(QStringLiteral("type"), dynamic_cast<norvia::dp::DatabaseProvider *>(provider)
                                                    ? QStringLiteral("database")
                                                    : QStringLiteral("service"));
        }
        result.append(info);
    }
    return result;
}

// The provider and the target are checked before the source is opened, so a wrong request fails
// without reading any data.
void Converter::convert(const QJsonObject &source, const QJsonObject &dest)
{
    norvia::dp::DataProvider &provider = providerById(providerOf(dest));
    if (!dynamic_cast<norvia::dp::ProviderExportSupport *>(&provider))
        throw std::runtime_error(
            QStringLiteral("Provider '%1' does not support export.").arg(provider.id()).toStdString());
    const QString target = dest.value(QStringLiteral("src")).toString();
    // A conversion makes a new data object, never one over another's files.
    if (QFileInfo::exists(target))
        throw std::runtime_error(QStringLiteral("File '%1' already exist").arg(target).toStdString());
    // Opened for the copy only, into no catalog.
    const auto table =
        std::dynamic_pointer_cast<norvia::dp::Table>(ShadowIO(&runningCore()).open(source, true));
    // The cast gives null both when the opened object is another kind of data object and when
    // there is no object, so one check covers both.
    if (!table)
        throw std::runtime_error("DataObject is not a Table");
    callWithTrace([&] {
        norvia::dp::JsonDefinition destination;
        norvia::dp::JsonController::setSource(destination, QFileInfo(target).absoluteFilePath());
        norvia::dp::JsonController::setOpenWith(destination, provider.id());
        const QString object = dest.value(QStringLiteral("dataobject")).toString();
        if (!object.isEmpty())
            norvia::dp::JsonController::setObject(destination, object);
        render::TableExport exporter(&provider);
        exporter.assignTable(table);
        // The exporter is given the first geometry attribute of the table and later ones are not
        // passed on. A table without geometry is exported without this call.
        for (const auto &attribute : table->tableSchema().attributes())
            if (dynamic_cast<const norvia::dp::GeometryAttributeDefinition *>(attribute.constData())) {
                exporter.withGeometry(attribute);
                break;
            }
        exporter.exportTo(destination);
        // Turns an export that ended without an error but left no file into a failure. An empty
        // target names no file to look for, so the check is skipped for it.
        if (!target.isEmpty() && !QFileInfo::exists(target))
            throw std::runtime_error(QStringLiteral("Nothing was written to '%1'").arg(target).toStdString());
    });
}

// Records become features one by one through Feature::toFeature, which throws on a field the
// schema does not have. The schema comes from the definition and not from the records, so the
// definition has to list each field the records carry.
void Converter::saveAs(RecordCursor &records, const QJsonObject &definition)
{
    norvia::dp::DataProvider &provider = providerById(providerOf(definition));
    auto *support = dynamic_cast<norvia::dp::ProviderExportSupport *>(&provider);
    if (!support)
        throw std::runtime_error(
            QStringLiteral("Provider '%1' does not support export.").arg(provider.id()).toStdString());
    const QFileInfo target(QFileInfo(definition.value(QStringLiteral("src")).toString()).absoluteFilePath());
    if (target.exists())
        throw std::runtime_error(QStringLiteral("File '%1' already exist").arg(target.filePath()).toStdString());
    // Remembers which files with this base name were there before the export, so that the cleanup
    // can tell them from new ones. If roads.txt existed and the export of roads.tab fails after
    // writing roads.dat, roads.dat is removed and roads.txt stays. Both lists hold absolute paths
    // of the same folder, which makes comparing them as strings work.
    const QStringList before = filesOfSet(target);
    try {
        callWithTrace([&] {
            const norvia::dp::TableSchema schema(attributesOf(definition.value(QStringLiteral("schema")).toObject(),
                                                              norvia::dp::TableSchemaDriver::instance()));
            const QString name = target.completeBaseName();
            // The conversion refers to schema and name by reference, so both are declared before
            // the sequence and outlive it.
            RecordFeatures features(records, [&](const Feature &record) { return record.toFeature(schema, name); });
            norvia::dp::ProviderExportContext context;
            context.sourceSchema = schema;
            context.setTargetSchema(norvia::dp::ModifiedTableSchema(schema));
            // Only a Gui has a data catalog; with a plain Core the context goes without one.
            if (auto *gui = dynamic_cast<Gui *>(&runningCore()))
                context.setDataCatalog(gui->dataCatalog());
            norvia::dp::JsonDefinition destination;
            norvia::dp::JsonController::setSource(destination, target.filePath());
            norvia::dp::JsonController::setOpenWith(destination, provider.id());
            // Unknown until the records are read.
            quint64 count = 0;
            support->exportFeatures(features, context, destination, count);
        });
    } catch (...) {
        // A failed export leaves no part of a new table behind.
        for (const QString &file : filesOfSet(target))
            if (!before.contains(file))
                QFile::remove(file);
        // Rethrown after the cleanup, so the caller sees the original exception and its type.
        throw;
    }
}

// Sends "change_cs" with the value under "dest_prj" for the table named by "src". The provider is
// the one the definition names, not a fixed one.
void Converter::convertTabToTab(const QJsonObject &definition)
{
    callWithTrace([&] { tabOperation(definition, operationWith(QStringLiteral("change_cs"), definition,
                                                               QStringLiteral("dest_prj"))); });
}

// The table is given by "src" alone; the operation carries no further value.
void Converter::removeTabFiles(const QJsonObject &definition)
{
    callWithTrace([&] { tabOperation(definition, operationWith(QStringLiteral("remove_file"), definition)); });
}

// Sends "copy_file" with the target under "dest"; a definition without that key sends the
// operation without a target.
void Converter::copyTabFiles(const QJsonObject &definition)
{
    tabOperation(definition, operationWith(QStringLiteral("copy_file"), definition, QStringLiteral("dest")));
}

} // namespace norvia::python::core::dp
