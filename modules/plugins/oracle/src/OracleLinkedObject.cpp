/*
 * Saves edits of a linked table to Oracle first and then brings the local TAB copy in line. A save
 * settles the Oracle columns and a single-column unique key, translates the snapshot to them and
 * commits. After that the copy is either refreshed through refreshAfterSave or rewritten whole by
 * rebuildLocalCopy. A standard exception in that second half marks the copy stale and is shown to
 * the user instead of being thrown, and the flag sends the next save to the full rewrite.
 */
#include <norvia/oracle/OracleLinkedObject.h>

#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleMetadata.h>
#include <norvia/oracle/OracleTabFile.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

OracleLinkedObject::OracleLinkedObject(const std::shared_ptr<const dp::SqlTabObjectDefinition> &definition,
                                       dp::DataProvider &linkedProvider, const std::shared_ptr<OracleDataSource> &source)
    : dp::TabLinkedObject(definition, linkedProvider, source), OracleDatabaseObject(definition, source)
{
}

OracleLinkedObject::~OracleLinkedObject() = default;

dp::AttributeDefinitionPtr OracleLinkedObject::getDefinitionOracleField(const dp::TableSchema *, const QString &name) const
{
    // Case matters because Oracle can hold ID and a quoted "Id" as two separate columns. An
    // unknown name yields a null pointer.
    const int index = m_oracleSchema.tryIndexOf(name, Qt::CaseSensitive);
    return index < 0 ? dp::AttributeDefinitionPtr() : m_oracleSchema.attributePtr(index);
}

dp::FeatureIdMap OracleLinkedObject::rebuildLocalCopy()
{
    // Through the link's own TAB-file writer: the TAB family's rebuild would
    // write a plain TAB file (the link's header lost) and refuses one that exists.
    const dp::DataObjectPtr fresh =
        dataSource()->openDataObject(std::make_shared<dp::SqlObjectDefinition>(sqlText(), QString()));
    // Checked before the cache is cleaned and the writer runs, so a query that does not open
    // leaves the file unwritten.
    if (!fresh)
        throw std::runtime_error(QStringLiteral("%1 does not open in Oracle").arg(sqlText()).toStdString());
    cleanCache(false);
    OracleTabFileExtension writer(nullptr);
    if (writer.exportToTabFile(fresh.get(), linkDefinition()->tabFileInfo(), dataSource()->linkedProvider()) != 1)
        throw std::runtime_error(
            QStringLiteral("The local copy %1 was not written").arg(linkDefinition()->tabFileInfo().absoluteFilePath()).toStdString());
    dataReset();
    return {};
}

dp::FeatureIdMap OracleLinkedObject::save_impl(const dp::SaveInfo &info)
{
    if (m_oracleSchema.count() == 0)
        m_oracleSchema = initTableSchemaFromSql(sqlText());
    if (uniqueField().isEmpty()) {
        const dp::DbTableName &table = baseTableName();
        const QString owner = table.schema.isEmpty() ? dataSource()->oracleMetadata()->currentSchema() : table.schema;
        // The first unique index made of exactly one schema column wins: with indexes (A, B) and
        // (ID), the pair is skipped and ID is taken.
        for (const QStringList &columns : dataSource()->oracleMetadata()->tableUniqueFields(owner, table.table))
            if (columns.size() == 1 && m_oracleSchema.tryIndexOf(columns.first(), Qt::CaseSensitive) >= 0) {
                setUniqueField(columns.first());
                break;
            }
    }
    if (uniqueField().isEmpty())
        throw err::UnsupportedOperation(
            trText(QT_TRANSLATE_NOOP("QObject", "Таблица %1 не имеет уникального поля")).arg(baseTableName().table));

    const dp::HistorySnapshot oracle = transformSnapshotToSchema(info.snapshot, m_oracleSchema, uniqueField());
    // Stays outside the try block, so an exception from the commit reaches the caller before the
    // local copy is refreshed.
    commitChanges(oracle.inserted(), oracle.modifications());

    bool readOnly = m_stale;
    for (const auto &attribute : m_oracleSchema.attributes())
        readOnly = readOnly || attribute->isReadOnly();
    try {
        dp::FeatureIdMap result = readOnly ? rebuildLocalCopy() : refreshAfterSave(info, nullptr);
        // Cleared only once the copy is up to date; an exception above leaves the rewrite to the
        // next save.
        m_stale = false;
        return result;
    } catch (const std::exception &e) {
        // Oracle holds the edits: failing now would have the next save insert the new rows again.
        m_stale = true;
        LOG_ERROR().noquote() << "The local copy of" << name() << "was not brought up to date:" << e.what();
        NotificationManager::staticPush(
            QString(),
            trText(QT_TRANSLATE_NOOP("QObject", "Изменения сохранены в Oracle, но локальная копия таблицы %1 устарела: %2"))
                .arg(name(), QString::fromUtf8(e.what())),
            1, 5000);
        return {};
    }
}

} // namespace norvia
