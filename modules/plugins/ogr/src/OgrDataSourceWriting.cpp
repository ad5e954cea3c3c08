// The writing side of OgrDataSource: saves in place inside a transaction,
// and the rewrite of a dataset without transactions into a directory beside
// its file, whose new file set then replaces the old one whole.
//
// Every call that makes GDAL write, and every file operation, passes
// fault::pass first, so crash and I/O-error tests can stop a save at any
// of them.

#include <norvia/ogr/OgrDataSource.h>

#include <norvia/ogr/OgrErrors.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/OgrTableSchemaDriver.h>
#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/FileSetReplacement.h>
#include <norvia/utils/NamedMutex.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TemporaryDir.h>

#include <QElapsedTimer>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace norvia {

namespace fault = utils::fault;

namespace {

// Indices of the old geometry that GDAL would trust over the new one.
const QStringList StaleCompanions{QStringLiteral("qix"), QStringLiteral("sbn"), QStringLiteral("sbx")};
// Relative to the rewrite folder. Its presence means the replacement had got as far as a plan, and
// such a folder must not be swept away as abandoned.
const QString PlanFile = QStringLiteral("plan/replace");

// Returns the exception for the caller to throw. It has to be called right after the failed GDAL
// call, before another one changes the last error.
std::logic_error gdalFailure()
{
    return std::logic_error(gdal::lastErrorMessage(QObject::tr("Ошибка OGR")).toStdString());
}

// Fails as an I/O error where a fault test stops the operation.
void passOrFail(fault::Operation operation, const QString &path)
{
    if (!fault::pass(operation, path))
        throw err::FileError(QObject::tr("Ошибка записи в файл '%1'").arg(path));
}

void check(OGRErr result)
{
    if (result != OGRERR_NONE)
        throw gdalFailure();
}

// Both locks for writing, in their order.
class WriteLocks
{
public:
    // The table lock is taken before the source lock, and the destructor releases them in reverse.
    // Code that needs both must keep this order, or two threads could wait for each other.
    WriteLocks(QReadWriteLock &table, QReadWriteLock &source) : m_table(table), m_source(source)
    {
        m_table.lockForWrite();
        m_source.lockForWrite();
    }
    ~WriteLocks()
    {
        m_source.unlock();
        m_table.unlock();
    }
    // A copy would unlock both locks a second time.
    WriteLocks(const WriteLocks &) = delete;
    WriteLocks &operator=(const WriteLocks &) = delete;

private:
    QReadWriteLock &m_table;
    QReadWriteLock &m_source;
};

// Stored features are addressed by number: the id "12" gives 12, while an id that isn't a number
// throws before GDAL is asked for the feature.
qlonglong fidOf(const dp::FeatureId &id)
{
    bool ok = false;
    const qlonglong fid = id.toLongLong(&ok);
    if (!ok)
        throw std::logic_error(QObject::tr("Неверный идентификатор объекта OGR: %1").arg(id.toString()).toStdString());
    return fid;
}

// The stored feature with only the edited attributes of `edited` written over it.
handles::OgrFeature mergedFeature(OGRFeatureH stored, const dp::Feature &edited, const QTextCodec *codec,
                                  const OgrWriteContext &context)
{
    // Works on a clone, so the stored feature stays as read. Fields without an edit keep their
    // stored form and aren't decoded and encoded again.
    handles::OgrFeature merged(OGR_F_Clone(stored));
    if (!merged)
        throw gdalFailure();
    const dp::TableSchema &schema = edited.schema();
    for (int i = 0; i < schema.count(); ++i) {
        if (!edited.isModified(i))
            continue;
        // The cast is to a reference, so an attribute without OGR support throws std::bad_cast and
        // stops the save.
        const auto &support = dynamic_cast<const OgrFieldSupport &>(schema.attribute(i));
        support.writeValue(context, merged.get(), codec, edited.getAttribute(i));
    }
    return merged;
}

// Created in a layer like the stored one, which another dataset owns.
handles::OgrFeature featureForLayer(OGRFeatureH stored, OGRLayerH layer)
{
    // A feature is tied to the definition of its layer, so it is created from the target's and
    // then filled. TRUE lets GDAL go on when some fields don't match.
    handles::OgrFeature copy(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    if (!copy || OGR_F_SetFrom(copy.get(), stored, TRUE) != OGRERR_NONE)
        throw gdalFailure();
    // SetFrom doesn't carry the id over, so it is copied separately.
    OGR_F_SetFID(copy.get(), OGR_F_GetFID(stored));
    return copy;
}

} // namespace

// Saves the snapshot by one of two ways and returns a map from old feature ids to new ones. Both
// locks are held throughout, since a rewrite closes the dataset and replaces the layer handles
// that readers use. An empty snapshot returns before a lock is taken.
dp::FeatureIdMap OgrDataSource::commit(const dp::SaveInfo &info, OgrTable *table)
{
    if (!table || info.snapshot.isEmpty())
        return {};
    const WriteLocks locks(table->tableLock(), sourceLock);
    const ogr_geos::ContextPtr geos = ogr_geos::createContext();
    gdal::resetError();
    // Direct editing writes into the open files even where the driver has no transactions; in that
    // case an error halfway leaves the earlier changes in place.
    if (m_transactionSupported || m_directEditing) {
        const dp::FeatureIdMap ids = directCommit(info.snapshot, *table, geos.get());
        // Files written without a transaction are stamped again, or a later rewrite would take
        // this save for a change by another program.
        if (!m_transactionSupported)
            stampFiles();
        return ids;
    }
    return rollbackCommit(info.snapshot, *table, geos.get());
}

// Applies deletions and edits to the open layer, then the insertions, and commits. Edited features
// keep their numbers, so the returned map holds only the inserted ones.
dp::FeatureIdMap OgrDataSource::directCommit(const dp::HistorySnapshot &snapshot, OgrTable &table,
                                             GEOSContextHandle_t geos)
{
    const QString path = m_definition->path();
    if (m_transactionSupported) {
        passOrFail(fault::Operation::Write, path);
        // FALSE refuses transactions that GDAL could only emulate.
        if (GDALDatasetStartTransaction(dataset(), FALSE) != OGRERR_NONE)
            throw gdalFailure();
    }
    try {
        OGRLayerH layer = table.layer();
        const OgrWriteContext context{layer, geos};
        const QTextCodec *codec = dataSourceCodec();
        OGR_L_ResetReading(layer);
        for (const auto &[id, feature] : snapshot.modifications()) {
            const qlonglong fid = fidOf(id);
            passOrFail(fault::Operation::Write, path);
            // A null feature in the modifications stands for a deletion.
            if (!feature) {
                check(OGR_L_DeleteFeature(layer, fid));
                continue;
            }
            // The stored feature is read again, so that attributes the user didn't edit are
            // written back with their current contents.
            const handles::OgrFeature stored(OGR_L_GetFeature(layer, fid));
            if (!stored)
                continue;
            const handles::OgrFeature merged = mergedFeature(stored.get(), *feature, codec, context);
            check(OGR_L_SetFeature(layer, merged.get()));
        }
        dp::FeatureIdMap ids = writeInsertedFeatures(context, snapshot.inserted(), path);
        if (m_transactionSupported) {
            // Comes before the commit, so a fault raised here still reaches the rollback below.
            passOrFail(fault::Operation::Sync, path);
            if (GDALDatasetCommitTransaction(dataset()) != OGRERR_NONE)
                throw gdalFailure();
        } else {
            passOrFail(fault::Operation::Sync, path);
            OGR_L_SyncToDisk(layer);
        }
        return ids;
    } catch (...) {
        // A failed rollback is only logged, so the caller gets the exception that caused it and
        // not a second one.
        if (m_transactionSupported && GDALDatasetRollbackTransaction(dataset()) != OGRERR_NONE) {
            LOG_ERROR() << CPLGetLastErrorMsg();
            CPLErrorReset();
        }
        throw;
    }
}

// Serves both ways of saving: context.layer is the open layer in one and the layer of the new
// dataset in the other. A feature that the driver stores as number 42 gives an entry from its
// provisional id to 42.
dp::FeatureIdMap OgrDataSource::writeInsertedFeatures(const OgrWriteContext &context, const QList<dp::FeaturePtr> &features,
                                                      const QString &path) const
{
    dp::FeatureIdMap ids;
    for (const dp::FeaturePtr &feature : features) {
        const handles::SharedOgrFeature created = OgrFieldSupport::ogrFeatureFromFeature(*feature, dataSourceCodec(), context);
        OGRFeatureH handle = created.get();
        // The driver numbers new features itself.
        OGR_F_SetFID(handle, OGRNullFID);
        passOrFail(fault::Operation::Write, path);
        check(OGR_L_CreateFeature(context.layer, handle));
        ids[feature->id()] = QVariant(static_cast<qlonglong>(OGR_F_GetFID(handle)));
    }
    return ids;
}

// The name comes from the path with its extension replaced, so the files of one set share a lock:
// roads.shp and roads.dbf both lead to roads.$rb.
QString OgrFileSetLock::nameOf(const QFileInfo &file)
{
    return utils::NamedMutex::nameOfFile(utils::makeByExtension(file, QStringLiteral("$rb"), QString()));
}

// Tries every 20 ms and gives up once 10 seconds have passed, with FileInUse. A constructed object
// therefore holds the lock, until it is destroyed.
OgrFileSetLock::OgrFileSetLock(const QFileInfo &file) : m_mutex(std::make_unique<utils::NamedMutex>())
{
    if (!m_mutex->open(nameOf(file)))
        throw err::FileError(QObject::tr("Не удалось открыть блокировку таблицы '%1' в %2")
                                 .arg(file.absoluteFilePath(), utils::NamedMutex::lockDirectory()));
    QElapsedTimer waited;
    waited.start();
    while (!m_mutex->tryLock()) {
        if (waited.elapsed() >= 10000)
            throw err::FileInUse(QObject::tr("Таблица '%1' уже используется: её сохраняет другая программа")
                                     .arg(file.absoluteFilePath()));
        QThread::msleep(20);
    }
}

OgrFileSetLock::~OgrFileSetLock() = default;

// Copies all layers into a new dataset in a folder beside the file, applying the edits on the way,
// and swaps the file sets only after the copy is complete and closed. An exception before the swap
// leaves the old files untouched. The returned map holds inserted features and stored ones whose
// number changed.
dp::FeatureIdMap OgrDataSource::rollbackCommit(const dp::HistorySnapshot &snapshot, OgrTable &table,
                                               GEOSContextHandle_t geos)
{
    const QFileInfo file = fileInfo();
    const OgrFileSetLock lock(file);
    // Checked with the lock already held, so another rewrite that respects the lock can't change
    // the files between this check and the replacement.
    refuseFilesChangedElsewhere();
    // Declared after the lock and so destroyed before it: the folder is dealt with while other
    // openers still see the file set as locked.
    utils::TemporaryDir directory = rewriteDirectory();
    const QString newPath = directory.filePath(file.fileName());

    dp::FeatureIdMap ids;
    {
        passOrFail(fault::Operation::Create, newPath);
        handles::GdalDataset rewritten = newDataSource(QFileInfo(newPath));
        OGRLayerH tableLayer = table.layer();
        const QTextCodec *codec = dataSourceCodec();
        // The new file set replaces the old one whole, so layers other than the table's are copied
        // too, without edits.
        for (int i = 0; i < GDALDatasetGetLayerCount(dataset()); ++i) {
            OGRLayerH layer = GDALDatasetGetLayer(dataset(), i);
            passOrFail(fault::Operation::Create, newPath);
            OGRLayerH target = newLayer(rewritten.get(), layer);
            // Fields have to exist before the first feature is made from the layer's definition.
            createFields(target, OGR_L_GetLayerDefn(layer));
            const OgrWriteContext context{target, geos};
            OGR_L_ResetReading(layer);
            // written is compared with the size of the new layer at the end; read only tells the
            // user how far reading came.
            GIntBig written = 0;
            GIntBig read = 0;
            // Clears errors left by creating the layer, which would otherwise be taken for a
            // failed read.
            CPLErrorReset();
            while (OGRFeatureH next = OGR_L_GetNextFeature(layer)) {
                const handles::OgrFeature stored(next);
                ++read;
                // A feature read with a damaged part (a geometry cut off) is kept with what was read.
                if (CPLGetLastErrorType() > CE_Warning)
                    LOG_WARNING() << CPLGetLastErrorMsg();
                // Cleared for each row, so that an error found after the loop doesn't come from
                // reading an earlier row.
                CPLErrorReset();
                const qlonglong old = OGR_F_GetFID(stored.get());
                handles::OgrFeature copy;
                if (layer == tableLayer) {
                    // Rows fall into three groups: deleted ones are skipped, edited ones are
                    // merged, and those without a valid edit are copied as stored.
                    dp::FeatureSnapshot edit = snapshot.featureSnapshot(QVariant(old));
                    if (edit.isGone())
                        continue;
                    if (edit.isValid()) {
                        const dp::FeaturePtr edited = edit.moveTo();
                        if (!edited)
                            throw std::logic_error(QObject::tr("Изменённый объект %1 не найден").arg(old).toStdString());
                        // The row is first moved to the new layer's definition and then merged,
                        // because mergedFeature clones what it is given and the clone must belong
                        // to the target.
                        copy = featureForLayer(stored.get(), target);
                        copy = mergedFeature(copy.get(), *edited, codec, context);
                    }
                }
                if (!copy)
                    copy = featureForLayer(stored.get(), target);
                // Renumbered from 0 in the stored order.
                OGR_F_SetFID(copy.get(), OGRNullFID);
                passOrFail(fault::Operation::Write, newPath);
                check(OGR_L_CreateFeature(target, copy.get()));
                ++written;
                // Deletions shift the rows after them: with rows 0, 1 and 2 and row 1 deleted, row
                // 2 is stored as 1 and the map gets 2 to 1. Unchanged numbers aren't entered.
                const qlonglong fid = OGR_F_GetFID(copy.get());
                if (fid != old && layer == tableLayer)
                    ids[QVariant(old)] = QVariant(fid);
            }
            // The read that ended the loop failed (a truncated file): the rows after it would be lost.
            if (CPLGetLastErrorType() > CE_Warning)
                throw std::runtime_error(
                    tr("Слой '%1' прочитан не до конца (прочитано объектов: %2; %3): сохранение отменено, чтобы не "
                       "потерять остальные его записи")
                        .arg(QString::fromUtf8(OGR_L_GetName(layer)))
                        .arg(read)
                        .arg(QString::fromUtf8(CPLGetLastErrorMsg()))
                        .toStdString());
            // Inserted features follow the stored rows, so they take the numbers after them.
            if (layer == tableLayer) {
                const dp::FeatureIdMap inserted = writeInsertedFeatures(context, snapshot.inserted(), newPath);
                ids.insert(inserted.begin(), inserted.end());
                written += static_cast<GIntBig>(inserted.size());
            }
            passOrFail(fault::Operation::Sync, newPath);
            // The new layer must hold exactly the rows counted: 10 stored, 2 deleted and 3
            // inserted require 11. TRUE makes GDAL count even if that is slow. A mismatch stops
            // the save while the old files are still in place.
            if (OGR_L_SyncToDisk(target) != OGRERR_NONE || OGR_L_GetFeatureCount(target, TRUE) != written)
                throw gdalFailure();
        }
        passOrFail(fault::Operation::Sync, newPath);
        // Closing makes GDAL write out what it still holds and releases the files, which must
        // happen before they are moved.
        rewritten.reset();
    }
    replaceFilesFrom(directory);
    return ids;
}

// Compares the files with the stamp taken at the last opening or direct save. It throws before the
// rewrite folder is made, so neither the files nor the pending edits are touched.
void OgrDataSource::refuseFilesChangedElsewhere() const
{
    const QString changed = m_filesStamp.changedFile();
    if (changed.isEmpty())
        return;
    throw err::FilesChangedElsewhere(
        tr("Файлы '%1' изменила другая программа (файл '%2') после того, как они были открыты. Запись отменена, "
           "чтобы не стереть её изменения; несохранённые правки не потеряны. Отмените их и откройте таблицу "
           "заново, чтобы увидеть её новое содержимое.")
            .arg(fileInfo().absoluteFilePath(), changed));
}

utils::TemporaryDir OgrDataSource::rewriteDirectory() const
{
    // The folder is placed beside the table's file, and failing to make it ends the save before
    // GDAL writes.
    const QFileInfo file = fileInfo();
    utils::TemporaryDir directory(file, utils::TemporaryDir::Remove);
    if (!directory.isValid())
        throw err::FileError(QObject::tr("Не удалось создать временный каталог рядом с файлом '%1'").arg(file.absoluteFilePath()));
    return directory;
}

// Closes the dataset, swaps the files and opens it again. Layer handles obtained earlier are
// invalid afterwards and must be fetched anew.
void OgrDataSource::replaceFilesFrom(utils::TemporaryDir &directory)
{
    // GDAL keeps the files open while any handle lives.
    m_layers.clear();
    m_dataset.reset();
    try {
        replaceFileSet(directory);
    } catch (...) {
        // The source is opened again even after a failed swap, so that it remains usable, and then
        // the error goes on to the caller.
        reopen();
        throw;
    }
    // The committed plan goes before the opening, which would take it for
    // one a crash left and finish it again.
    directory.remove();
    reopen();
}

// Builds the full list of moves and drops first and carries it out in the last two calls, so
// nothing in the target folder is replaced while the list is still being made.
void OgrDataSource::replaceFileSet(utils::TemporaryDir &directory)
{
    const QFileInfo file = fileInfo();
    const QDir target = file.absoluteDir();
    utils::FileSetReplacement replacement(directory);
    for (const QFileInfo &made : directory.dir().entryInfoList(QDir::Files | QDir::Hidden)) {
        const QFileInfo old = utils::findExistingFile(QFileInfo(target.filePath(made.fileName())));
        // The old system file stays as it was written.
        if (utils::hasSuffix(made, QStringLiteral("prj")) && old.exists())
            continue;
        // A file that already exists is replaced under the name it has on disk; a new one gets the
        // name GDAL gave it.
        replacement.move(made.fileName(), old.exists() ? old : QFileInfo(target.filePath(made.fileName())));
    }
    for (const QString &suffix : StaleCompanions) {
        const QFileInfo stale = utils::findExistingFileWithExtension(file, suffix);
        if (stale.exists())
            replacement.drop(stale);
    }
    // commit is reached only if replace didn't throw; a failure of either goes to
    // replaceFilesFrom, which reopens the source.
    replacement.replace();
    replacement.commit();
}

// Also takes a new stamp and driver through initDataSource, so the next save compares against the
// files just put in place.
void OgrDataSource::reopen()
{
    initDataSource(m_definition->path());
    initLayers(dataset());
}

void OgrDataSource::settleInterruptedRewrites(const QFileInfo &file)
{
    // A folder beside the files is another rewrite's (this process's or
    // another's) while its holder keeps the lock.
    utils::NamedMutex lock;
    // If the lock can't be had, the folders are left alone and the opening goes on without
    // settling.
    if (!lock.open(OgrFileSetLock::nameOf(file)) || !lock.tryLock())
        return;
    // Runs before the sweep, so a replacement that already has a plan is completed and not
    // discarded.
    utils::finishInterruptedReplacement(file);
    // A rewrite stopped before its plan holds only new copies of this file
    // set (and second names of the old files): the old set is whole.
    const QDir dir = file.absoluteDir();
    // For roads.shp the prefix is "roads.". A folder holding roads.shp and roads.dbf belongs to
    // this file set, while one with rivers.shp in it is another table's and stays.
    const QString prefix = file.completeBaseName() + QLatin1Char('.');
    for (const QFileInfo &temp :
         dir.entryInfoList({QStringLiteral(".norvia-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QDir abandoned(temp.absoluteFilePath());
        if (abandoned.exists(PlanFile))
            continue;
        const QStringList files = abandoned.entryList(QDir::Files | QDir::Hidden);
        const QStringList dirs = abandoned.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        const bool ours = std::all_of(files.begin(), files.end(),
                                      [&](const QString &name) { return name.startsWith(prefix, Qt::CaseInsensitive); })
            && std::all_of(dirs.begin(), dirs.end(), [](const QString &name) {
                   return name == QLatin1String("old") || name == QLatin1String("plan");
               });
        if (ours) {
            LOG_WARNING() << "Removing an interrupted rewrite of" << file.absoluteFilePath();
            abandoned.removeRecursively();
        }
    }
}

// Uses the driver of the open dataset, so the copy has the same format. The zero sizes and
// GDT_Unknown ask GDAL for a dataset without raster bands.
handles::GdalDataset OgrDataSource::newDataSource(const QFileInfo &file) const
{
    GDALDriverH driver = GDALGetDatasetDriver(dataset());
    handles::GdalDataset created(GDALCreate(driver, file.absoluteFilePath().toUtf8().constData(), 0, 0, 0,
                                            GDT_Unknown, nullptr));
    if (!created)
        throw std::runtime_error(tr("Ошибка создания файла '%1'").arg(file.absoluteFilePath()).toStdString());
    return created;
}

OGRLayerH OgrDataSource::newLayer(GDALDatasetH target, OGRLayerH layer) const
{
    // The name is handed on as the bytes GDAL returned, with no conversion between encodings.
    return newLayer(target, layer, QByteArray(OGR_L_GetName(layer)));
}

OGRLayerH OgrDataSource::newLayer(GDALDatasetH target, OGRLayerH layer, const QByteArray &name) const
{
    handles::CplStringList options;
    // Only a shapefile with a known codec gets the option, so the copy's attribute text is stored
    // in the encoding the source is read with.
    if (isOfDriver(QStringLiteral("Shapefile")) && dataSourceCodec())
        options.reset(CSLSetNameValue(nullptr, "ENCODING", ShpExportTarget::gdalEncodingName(*dataSourceCodec()).constData()));
    OGRLayerH created = GDALDatasetCreateLayer(target, name.constData(), OGR_L_GetSpatialRef(layer),
                                               OGR_L_GetGeomType(layer), options.get());
    if (!created)
        throw std::runtime_error(tr("Ошибка создания слоя  %1").arg(QString::fromUtf8(name)).toStdString());
    return created;
}

// Fields are created in the order of the definition, which keeps the indices that the table's
// attributes were made with. TRUE lets the driver adjust a field it can't store exactly; a refused
// one ends the rewrite.
void OgrDataSource::createFields(OGRLayerH layer, OGRFeatureDefnH definition)
{
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
        if (OGR_L_CreateField(layer, OGR_FD_GetFieldDefn(definition, i), TRUE) != OGRERR_NONE)
            throw std::runtime_error(tr("Не удалось создать поле %0").arg(i).toStdString());
    }
}

// Adds a layer to the open dataset, creates its columns from the JSON attributes and returns it as
// a table. The layer enters m_layers only after its creation was synced, so a failed attempt isn't
// visible to lookups.
dp::DataObjectPtr OgrDataSource::createDataObjectFromJson_impl(const QString &name, const QJsonValue &json)
{
    // Creation changes both the dataset and the layer list, so readers are kept out until the
    // layer is registered.
    QWriteLocker locker(&sourceLock);
    const OgrTableSchemaDriver driver;
    dp::AttributeList attributes = driver.makeAttributesFromJson(json);
    attributes.append(dp::AttributeDefinitionPtr(new OgrRenditionAttributeDefinition()));
    const dp::TableSchema schema(attributes);
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    handles::OgrSpatialReference srs;
    OGRwkbGeometryType type = wkbNone;
    if (!geometries->empty()) {
        // wkbUnknown lets the layer take geometries of mixed types; wkbNone remains for a schema
        // without a geometry attribute.
        type = wkbUnknown;
        if (const cs::CoordSystemPtr system = geometries->front().definition->coordSystem())
            srs.reset(OSRNewSpatialReference(system->exportToWkt().toUtf8().constData()));
    }
    // Without a codec of its own the source gets its layer and field names in UTF-8.
    QTextCodec *codec = dataSourceCodec() ? dataSourceCodec() : QTextCodec::codecForName("UTF-8");
    // The last error is examined after the sync below, so one left by earlier work must not
    // remain.
    gdal::resetError();
    passOrFail(fault::Operation::Create, m_definition->path());
    OGRLayerH layer = GDALDatasetCreateLayer(dataset(), codec->fromUnicode(name).constData(), srs.get(), type, nullptr);
    if (!layer)
        throw std::runtime_error(tr("Не удалось создать слой OGR").toStdString());
    // A field GDAL refuses fails the creation, which takes the layer back: the table would lack it.
    const auto refuse = [&](const QString &field) {
        // The message is taken before the layer is deleted, as the deletion may change the last
        // error.
        const QString message = gdal::lastErrorMessage(tr("Не удалось создать поле %0").arg(field));
        // GDAL deletes layers by index, so the handle is searched for. Going downwards keeps the
        // indices still to be visited valid after a deletion.
        for (int i = GDALDatasetGetLayerCount(dataset()) - 1; i >= 0; --i)
            if (GDALDatasetGetLayer(dataset(), i) == layer)
                GDALDatasetDeleteLayer(dataset(), i);
        throw std::runtime_error(message.toStdString());
    };
    const auto create = [&](const QString &field, OGRFieldType fieldType, int width, int precision) {
        const handles::OgrFieldDefn definition(OGR_Fld_Create(codec->fromUnicode(field).constData(), fieldType));
        OGR_Fld_SetWidth(definition.get(), width);
        OGR_Fld_SetPrecision(definition.get(), precision);
        if (OGR_L_CreateField(layer, definition.get(), TRUE) != OGRERR_NONE)
            refuse(field);
    };
    // The temporary OGR definition serves only to map the attribute's type to a field type; length
    // and precision come from the attribute itself.
    for (const auto &item : *dp::attributePlan<dp::SimpleAttributeDefinition>(schema))
        create(item.definition->name(), OgrSimpleAttributeDefinition(*item.definition, 0).ogrFieldType(),
               item.definition->length(), item.definition->precision());
    // A temporary source keeps renditions in a text column of this name, which getSchemaForLayer
    // recognizes when it reads the layer back. Width 0 sets no limit.
    if (m_definition->isTemporary())
        create(OgrRenditionFieldName, OFTString, 0, 0);
    // Drivers that make the table only when it is first used (GeoPackage) refuse here.
    if (OGR_L_SyncToDisk(layer) != OGRERR_NONE || CPLGetLastErrorType() >= CE_Failure)
        refuse(name);
    // The name is read back from the layer, since a driver may alter the requested one; the list
    // and the table's definition must agree for the lookup to succeed.
    m_layers.append({QString::fromUtf8(OGR_L_GetName(layer)), layer});
    // Released before the table is made, so its constructor runs without this lock held.
    locker.unlock();
    return std::make_shared<OgrTable>(std::make_shared<dp::NamedObjectDefinition>(QString::fromUtf8(OGR_L_GetName(layer))), this);
}

} // namespace norvia
