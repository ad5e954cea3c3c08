// Schema change of an OGR table: in place where OGR can alter the fields,
// else a rebuild of the layer that replaces the old one only once the new
// one holds every feature.

#include <norvia/ogr/OgrTable.h>

#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrErrors.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/SchemaIndexes.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/TemporaryDir.h>

#include <QCoreApplication>
#include <QTextCodec>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace norvia {

namespace {

QString trObject(const char *text) { return QCoreApplication::translate("QObject", text); }

// One simple attribute of the old or the new schema; -1: none.
struct FieldPairing
{
    // Comes from the new schema for a kept or added attribute, from the old one for a removed
    // attribute. Not owned: both schemas must outlive the pairing.
    const OgrSimpleAttributeDefinition *definition = nullptr;
    // The field's index before the change; it is not updated while fields are deleted, which is
    // why changeTableSchema keeps a separate map of current places.
    int oldIndex = -1;
    int newIndex = -1;
};

// The schema with every simple attribute an OGR one at its field index.
dp::ModifiedTableSchema ogrSchema(const dp::TableSchema &requested, const dp::TableSchema &current)
{
    dp::AttributeList attributes;
    // Counts simple attributes only: in a schema of geometry, A, B the fields A and B get 0 and 1,
    // though their schema positions are 1 and 2.
    int field = 0;
    for (const auto &attribute : requested.attributes()) {
        if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(attribute.constData())) {
            auto *made = new OgrSimpleAttributeDefinition(*simple, field++);
            made->setId(simple->id());
            made->setAlias(simple->alias());
            attributes.append(dp::AttributeDefinitionPtr(made));
        } else {
            attributes.append(attribute);
        }
    }
    dp::ModifiedTableSchema schema(attributes, {});
    // Ties the attributes to their places in the current schema; pairFields and the feature copy
    // read these links through indexInSource.
    dp::resetIndexes(schema, current);
    return schema;
}

// Old fields come first, in field order, then the added ones. Old A, B, C and new C, A, D give A
// (0, 1), B (1, -1), C (2, 0) and D (-1, 2), written as old index, new index.
std::vector<FieldPairing> pairFields(const dp::TableSchema &current, const dp::ModifiedTableSchema &target)
{
    std::vector<FieldPairing> entries;
    // Keyed by schema position, as indexInSource answers in those, while the pairing itself holds
    // field indexes that skip the non-simple attributes.
    QHash<int, size_t> byPosition;
    int index = 0;
    for (const auto &item : *dp::attributePlan<OgrSimpleAttributeDefinition>(current)) {
        byPosition.insert(item.position, entries.size());
        entries.push_back({item.definition, index++, -1});
    }
    index = 0;
    for (const auto &item : *dp::attributePlan<OgrSimpleAttributeDefinition>(target)) {
        const int source = target.indexInSource(item.position);
        if (source >= 0 && byPosition.contains(source)) {
            FieldPairing &entry = entries[byPosition.value(source)];
            entry.definition = item.definition;
            entry.newIndex = index++;
        } else {
            entries.push_back({item.definition, -1, index++});
        }
    }
    return entries;
}

// Besides an unchanged type, accepts integer to 64-bit integer, and a change to string when the
// new length covers the old width: a field of width 9 may become a string of 10, but not of 5.
bool typeChangesInPlace(OGRFieldDefnH field, const OgrSimpleAttributeDefinition &definition)
{
    const OGRFieldType from = OGR_Fld_GetType(field);
    const OGRFieldType to = definition.ogrFieldType();
    if (from == to)
        return true;
    return (from == OFTInteger && to == OFTInteger64) || (to == OFTString && definition.length() >= OGR_Fld_GetWidth(field));
}

// A string narrower than its stored values could be, or a type OGR cannot alter into.
bool needsRebuild(OGRFeatureDefnH layerDefinition, const std::vector<FieldPairing> &entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const FieldPairing &entry) {
        // Removing or adding a field never forces a rebuild by itself.
        if (entry.oldIndex < 0 || entry.newIndex < 0)
            return false;
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(layerDefinition, entry.oldIndex);
        // Needs its own test because typeChangesInPlace accepts equal types whatever their widths:
        // a string going from 80 to 20 is rebuilt, from 20 to 80 altered in place.
        const bool narrowed = OGR_Fld_GetType(field) == OFTString && entry.definition->ogrFieldType() == OFTString
            && entry.definition->length() < OGR_Fld_GetWidth(field);
        return narrowed || !typeChangesInPlace(field, *entry.definition);
    });
}

// A layer whose read failed before its end (a truncated file): its rebuild would lose the rows after.
QString unreadLayer(GIntBig read)
{
    return trObject("Слой прочитан не до конца (прочитано объектов: %1): структура не изменена, чтобы не потерять "
                    "остальные записи")
        .arg(read);
}

[[noreturn]] void abortChange()
{
    throw err::OperationAborted(trObject("Изменение структуры таблицы отменено"));
}

// Called just before the real file operation, so an injected fault surfaces as a FileError and the
// operation is not run.
void passOrFail(utils::fault::Operation operation, const QString &path)
{
    if (!utils::fault::pass(operation, path))
        throw err::FileError(QObject::tr("Ошибка записи в файл '%1'").arg(path));
}

} // namespace

void OgrTable::modifyTableSchema_impl(const dp::ModifiedTableSchema &schema)
{
    changeSchemaWithProgress(schema, concurrent::ProgressHandler::neverCanceled());
    // Reached only on success, as a failed change throws, and after changeTableSchema has released
    // its locks.
    emit informSchemaChange();
}

// Turns a false result into one exception carrying the collected messages, one per line. After a
// success the same messages are partial failures: they are logged and returned. A cancel passes
// through as OperationAborted.
QStringList OgrTable::changeSchemaWithProgress(const dp::ModifiedTableSchema &schema,
                                               const concurrent::ProgressHandlerPtr &progress)
{
    QStringList messages;
    const bool done = changeTableSchema(schema, messages, progress);
    for (const QString &message : messages)
        LOG_WARNING() << message;
    if (!done)
        throw std::runtime_error(messages.join(QLatin1Char('\n')).toStdString());
    return messages;
}

// Works in place in a fixed order: alter kept fields, delete removed ones, create new ones,
// reorder. A field that OGR refuses to alter, delete or create adds a message and the change goes
// on, so false comes only from a failed rebuild.
bool OgrTable::changeTableSchema(const dp::TableSchema &requested, QStringList &messages,
                                 const concurrent::ProgressHandlerPtr &progress)
{
    if (!m_source)
        throw std::logic_error(QCoreApplication::translate("QObject", "Не задан источник OGR").toStdString());
    const dp::ModifiedTableSchema target = ogrSchema(requested, m_schema);
    // Table lock first, then source lock, both held to the end, through a rebuild too. Code that
    // takes them in the opposite order could deadlock with this.
    QWriteLocker tableLock(m_lock.get());
    QWriteLocker sourceLock(&m_source->sourceLock);
    OGRLayerH handle = layer();
    const std::vector<FieldPairing> entries = pairFields(m_schema, target);
    QTextCodec *textCodec = codec();

    bool rebuild = needsRebuild(OGR_L_GetLayerDefn(handle), entries);
    // Fields altered in place change the files at once: no stopping half way.
    if (!rebuild) {
        // Cancelling is switched off before the check, so a request made up to that moment is
        // still honoured, and none is accepted once fields start to change. A rebuild keeps it on
        // for longer.
        progress->disableCancelable();
        if (progress->isCanceled())
            abortChange();
    }
    // Kept fields, from the last to the first.
    for (auto it = entries.rbegin(); !rebuild && it != entries.rend(); ++it) {
        if (it->oldIndex < 0 || it->newIndex < 0)
            continue;
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(OGR_L_GetLayerDefn(handle), it->oldIndex);
        const handles::OgrFieldDefn altered(
            OGR_Fld_Create(textCodec->fromUnicode(it->definition->name()).constData(), it->definition->ogrFieldType()));
        OGR_Fld_SetSubType(altered.get(), it->definition->ogrFieldSubType());
        // Only the differences are asked for: a string renamed and widened from 20 to 40 gets the
        // name and width flags but not the type flag. A field without flags is not touched.
        int flags = 0;
        // The layer holds the name as bytes in the table's codec, so it is decoded before
        // comparing.
        if (it->definition->name() != textCodec->toUnicode(OGR_Fld_GetNameRef(field)))
            flags |= ALTER_NAME_FLAG;
        if (OGR_Fld_GetType(field) != it->definition->ogrFieldType())
            flags |= ALTER_TYPE_FLAG;
        if (it->definition->length() != OGR_Fld_GetWidth(field) || it->definition->precision() != OGR_Fld_GetPrecision(field))
            flags |= ALTER_WIDTH_PRECISION_FLAG;
        OGR_Fld_SetWidth(altered.get(), it->definition->length());
        OGR_Fld_SetPrecision(altered.get(), it->definition->precision());
        if (!flags)
            continue;
        passOrFail(utils::fault::Operation::Write, sourcefilePath());
        gdal::resetError();
        const OGRErr result = OGR_L_AlterFieldDefn(handle, it->oldIndex, altered.get(), flags);
        // The loop condition ends the walk at the first such refusal, and the rebuild below takes
        // over the whole change.
        if (result == OGRERR_UNSUPPORTED_OPERATION)
            rebuild = true;
        else if (result != OGRERR_NONE)
            messages << trObject("Неполное соответствие атрибута %0").arg(it->definition->name());
    }
    if (rebuild) {
        const bool rebuilt = rebuildTableWithNewSchema(target, messages, progress);
        // Runs whether the rebuild succeeded or returned false; a cancel throws past it and leaves
        // m_schema as it was.
        reloadSchema(target);
        return rebuilt;
    }

    // Removed fields, from the last to the first.
    std::vector<FieldPairing> byOld = entries;
    // As unsigned, -1 is the largest value, so added fields sort after the old ones. The reverse
    // walk then deletes field 3 before field 1, and each lower index still names its field.
    std::sort(byOld.begin(), byOld.end(), [](const FieldPairing &a, const FieldPairing &b) {
        return unsigned(a.oldIndex) < unsigned(b.oldIndex);
    });
    QSet<int> gone;
    for (auto it = byOld.rbegin(); it != byOld.rend(); ++it) {
        if (it->oldIndex < 0 || it->newIndex >= 0)
            continue;
        passOrFail(utils::fault::Operation::Write, sourcefilePath());
        if (OGR_L_DeleteField(handle, it->oldIndex) == OGRERR_NONE)
            gone.insert(it->oldIndex);
        else
            messages << trObject("Не удалось удалить атрибут %0").arg(it->definition->name());
    }
    // The current place of each old field that is left.
    const int oldCount = int(std::count_if(entries.begin(), entries.end(), [](const FieldPairing &e) { return e.oldIndex >= 0; }));
    // With four old fields and field 1 deleted this becomes 0, -1, 1, 2. The -1 is not read later,
    // since only fields without a new index are deleted.
    QVector<int> current(oldCount, -1);
    for (int i = 0, shift = 0; i < oldCount; ++i) {
        if (gone.contains(i))
            ++shift;
        else
            current[i] = i - shift;
    }
    // New fields after the kept ones, then the order of the new schema.
    int fieldCount = oldCount - gone.size();
    // Sorted by new index, so walking it yields the fields in the order of the new schema.
    std::map<int, int> placeOfNew; // new index -> current field index
    QSet<int> placed;
    for (const FieldPairing &entry : entries) {
        if (entry.newIndex < 0)
            continue;
        if (entry.oldIndex >= 0) {
            placeOfNew[entry.newIndex] = current[entry.oldIndex];
            placed.insert(current[entry.oldIndex]);
            continue;
        }
        passOrFail(utils::fault::Operation::Write, sourcefilePath());
        try {
            ShpExportTarget::createField(handle, *entry.definition, textCodec);
            // OGR appends a created field, so its index is the count so far. If creation throws,
            // neither the count nor the maps change, and later fields still get the right index.
            placeOfNew[entry.newIndex] = fieldCount;
            placed.insert(fieldCount++);
        } catch (const std::exception &e) {
            messages << QString::fromUtf8(e.what());
        }
    }
    // Element i is the current index of the field that must end up at place i, as
    // OGR_L_ReorderFields expects. Old A, B, C changed to C, A, D: after B is deleted and D
    // appended, the fields are A, C, D and the map is 1, 0, 2.
    QVector<int> map;
    for (const auto &pair : placeOfNew)
        map.append(pair.second);
    // A field that could not be deleted stays, after the schema's fields.
    for (int i = 0; i < fieldCount; ++i)
        if (!placed.contains(i))
            map.append(i);
    // A sorted map holds every field at its own place, so there is nothing to move.
    if (!std::is_sorted(map.begin(), map.end())) {
        passOrFail(utils::fault::Operation::Write, sourcefilePath());
        OGR_L_ReorderFields(handle, map.data());
    }
    // The files changed in place are this table's own: its next save goes on over them.
    OGR_L_SyncToDisk(handle);
    // Comes after the sync, so that the files are stamped with the changes already written out.
    m_source->stampFiles();
    // The layer is read back instead of adopting the target, since refused fields can make the two
    // differ.
    reloadSchema(target);
    return true;
}

// Without transactions a new file set is filled in a temporary directory and swapped in; with them
// a second layer is filled in the same dataset, then takes the old one's name. Runs under the
// locks of changeTableSchema. Errors become a message and false, while a cancel is rethrown so
// that callers can tell it from a failure.
bool OgrTable::rebuildTableWithNewSchema(const dp::ModifiedTableSchema &schema, QStringList &messages,
                                         const concurrent::ProgressHandlerPtr &progress)
{
    try {
        OGRLayerH old = layer();
        const QByteArray name = OGR_L_GetName(old);
        // Names of the old schema, as the features are read by it and their values then picked by
        // old position.
        const QStringList names = *dp::attributeNames<dp::AttributeDefinition>(m_schema);
        const ogr_geos::ContextPtr geos = ogr_geos::createContext();
        progress->setMessage(trObject("Перестраиваем слой %1").arg(QString::fromUtf8(name)));

        // The features go one by one from the old layer into the new one. Answers how many were written.
        const auto copyInto = [&](OGRLayerH layer, const QString &path) {
            // Fields are made before the first feature and in schema order, which gives them the
            // indexes that ogrSchema assigned.
            for (const auto &item : *dp::attributePlan<OgrSimpleAttributeDefinition>(schema)) {
                passOrFail(utils::fault::Operation::Create, path);
                ShpExportTarget::createField(layer, *item.definition, codec());
            }
            const OgrWriteContext context{layer, geos.get()};
            // Without forcing, OGR may answer -1 when counting would be costly; the range then
            // collapses to 0 to 0 and the copy still runs.
            progress->setProgressRange({0, double(std::max<GIntBig>(OGR_L_GetFeatureCount(old, FALSE), 0))});
            GIntBig tried = 0;
            OGR_L_ResetReading(old);
            const bool whole = visitFeatures(old, names, utils::PageRange(), [&](const dp::FeaturePtr &feature) {
                if (progress->isCanceled())
                    abortChange();
                QVector<QVariant> values(schema.count());
                for (int i = 0; i < schema.count(); ++i) {
                    const int source = schema.indexInSource(i);
                    // An attribute with no source is new, and its value stays null.
                    if (source < 0)
                        continue;
                    QVariant value = feature->getAttribute(source);
                    // Conversion works on the copy in place, hence the message reads the original
                    // again. One value that does not convert, such as a text going into a number
                    // field, stops the rebuild instead of being dropped. Nulls skip the
                    // conversion.
                    if (!value.isNull() && !schema.attribute(i).normalizeValue(value))
                        throw std::runtime_error(trObject("Значение '%1' атрибута %2 не может быть преобразовано")
                                                     .arg(feature->getAttribute(source).toString(), schema.attribute(i).name())
                                                     .toStdString());
                    values[i] = value;
                }
                // Carries the old feature's id over.
                const dp::Feature copy(schema, feature->id(), values);
                const handles::SharedOgrFeature created = OgrFieldSupport::ogrFeatureFromFeature(copy, codec(), context);
                passOrFail(utils::fault::Operation::Write, path);
                // Clears earlier errors so that the check below judges this call alone.
                gdal::resetError();
                gdal::checkOgr(OGR_L_CreateFeature(layer, created.get()));
                // Counted after the write has passed its check, so the total is the number of
                // features written.
                progress->setProgress(double(++tried));
                return true;
            });
            // Ends the old layer's read, which would hold its table.
            OGR_L_ResetReading(old);
            if (!whole)
                throw std::runtime_error(unreadLayer(tried).toStdString());
            return tried;
        };
        // From here the new data takes the old one's place; a cancel asked before still counts.
        const auto replacing = [&] {
            progress->disableCancelable();
            if (progress->isCanceled())
                abortChange();
        };

        if (!m_source->transactionSupport()) {
            // A new set beside the file, which replaces the old one whole.
            const OgrFileSetLock lock{QFileInfo(sourcefilePath())};
            // Checked under the lock, and before any time goes into copying.
            m_source->refuseFilesChangedElsewhere();
            utils::TemporaryDir directory = m_source->rewriteDirectory();
            // The new set is built under the old file name, ready to take its place.
            const QString path = directory.filePath(QFileInfo(sourcefilePath()).fileName());
            {
                passOrFail(utils::fault::Operation::Create, path);
                // Lives in this inner block so that the dataset is closed, with its files
                // complete, before replaceFilesFrom moves them.
                handles::GdalDataset rebuilt = m_source->newDataSource(QFileInfo(path));
                OGRLayerH layer = m_source->newLayer(rebuilt.get(), old, name);
                const GIntBig written = copyInto(layer, path);
                passOrFail(utils::fault::Operation::Sync, path);
                // The forced count compares what the new layer holds with what was written: 1000
                // written and 999 found throws here, with the old files still in place.
                if (OGR_L_SyncToDisk(layer) != OGRERR_NONE || OGR_L_GetFeatureCount(layer, TRUE) != written)
                    throw std::runtime_error(gdal::lastErrorMessage(trObject("Ошибка OGR")).toStdString());
            }
            replacing();
            m_source->replaceFilesFrom(directory);
            return true;
        }

        GDALDatasetH dataset = m_source->dataset();
        const QString path = sourcefilePath();
        passOrFail(utils::fault::Operation::Write, path);
        // FALSE asks OGR not to emulate a transaction where the driver has no efficient one; the
        // call then fails and nothing has been changed.
        if (GDALDatasetStartTransaction(dataset, FALSE) != OGRERR_NONE)
            throw std::runtime_error(gdal::lastErrorMessage(trObject("Ошибка OGR")).toStdString());
        try {
            // GeoPackage takes no braces or dashes in layer names.
            const QByteArray temporary = "rebuilt_" + QUuid::createUuid().toByteArray(QUuid::Id128);
            // The old layer still holds the real name, so the new one needs a temporary one until
            // the swap.
            OGRLayerH layer = m_source->newLayer(dataset, old, temporary);
            copyInto(layer, path);
            // GDAL deletes layers by index, so the old one is looked up by its handle, after the
            // new layer has been added.
            int oldIndex = -1;
            for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i)
                if (GDALDatasetGetLayer(dataset, i) == old)
                    oldIndex = i;
            replacing();
            passOrFail(utils::fault::Operation::Write, path);
            gdal::resetError();
            gdal::checkOgr(GDALDatasetDeleteLayer(dataset, oldIndex));
            // Possible only after the delete has freed the name; both belong to the transaction,
            // so a failure here brings the old layer back.
            gdal::checkOgr(OGR_L_Rename(layer, name.constData()));
            passOrFail(utils::fault::Operation::Sync, path);
            gdal::checkOgr(GDALDatasetCommitTransaction(dataset));
        } catch (...) {
            // Cancels come through here as well. A failed rollback is only logged, so that the
            // original exception is the one rethrown.
            if (GDALDatasetRollbackTransaction(dataset) != OGRERR_NONE) {
                LOG_ERROR() << CPLGetLastErrorMsg();
                CPLErrorReset();
            }
            // The rollback discards the new layer and may invalidate layer handles, so they are
            // fetched again before anyone calls layer().
            m_source->initLayers(dataset);
            throw;
        }
        // The old layer's handle died with the delete; this makes layer() find the renamed one,
        // which reloadSchema reads next.
        m_source->initLayers(dataset);
        return true;
    } catch (const err::OperationAborted &) {
        throw;
    } catch (const std::exception &e) {
        messages << QString::fromUtf8(e.what());
        return false;
    }
}

// Takes the simple fields from the layer as it now stands, but the geometry definition from the
// given schema. Needs a valid layer handle, so it follows initLayers after a rebuild.
void OgrTable::reloadSchema(const dp::TableSchema &schema)
{
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(schema);
    const dp::GeometryAttributeDefinition *geometry = geometries->empty() ? nullptr : geometries->front().definition;
    // Set before the layer is read, because getSchemaForLayer is given it; null when the schema
    // has no geometry.
    m_coordSystem = geometry ? geometry->coordSystem() : nullptr;
    dp::TableSchema reloaded = m_source->getSchemaForLayer(layer(), m_coordSystem, geometry ? geometry->name() : QString());
    if (geometry) {
        const int index = reloaded.tryIndexOf(geometry->name(), Qt::CaseSensitive);
        // If the layer reports no attribute of exactly that name, its schema is kept as read.
        if (index >= 0) {
            dp::AttributeList attributes = reloaded.attributes();
            attributes[index] = dp::AttributeDefinitionPtr(geometry->clone());
            reloaded = dp::TableSchema(attributes);
        }
    }
    m_schema = reloaded;
}

} // namespace norvia
