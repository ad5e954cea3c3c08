/*
 * Holds one open TAB table for a linked object and answers cache and style requests from it. The
 * pointer is null when what was opened is not a TabTable, so its users here test it first. After a
 * save with a database object, the query's result is exported to the TAB path and the exported
 * table replaces the held one.
 */
#include <norvia/tab/provider/TabLinkedObject.h>

#include <norvia/tab/provider/TabTable.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/TableExport.h>

namespace norvia::dp {

TabLinkedObject::TabLinkedObject(const std::shared_ptr<const SqlTabObjectDefinition> &definition,
                                 DataProvider &provider, const std::shared_ptr<DatabaseSource> &source)
    : LinkedObject(definition, source),
      m_table(std::dynamic_pointer_cast<TabTable>(openTableLinked(definition, provider)))
{
}

TabLinkedObject::~TabLinkedObject() = default;

std::shared_ptr<TabTable> TabLinkedObject::tableLinked() const
{
    return m_table;
}

TablePtr TabLinkedObject::localTable() const
{
    return m_table;
}

void TabLinkedObject::cleanCache(bool deferred)
{
    if (m_table)
        m_table->cleanCache(deferred);
}

render::StyleWithDataList TabLinkedObject::usedStyles_impl() const
{
    return m_table ? m_table->usedStyles_impl() : render::StyleWithDataList();
}

FeatureIdMap TabLinkedObject::refreshAfterSave(const SaveInfo &info, DatabaseObject *database)
{
    // Without a database object there is no query text to run again, so the base class does the
    // save.
    if (!database)
        return LinkedObject::save_impl(info);
    const auto &source = databaseSource();
    const TablePtr fresh = std::dynamic_pointer_cast<Table>(
        source->openDataObject(std::make_shared<SqlObjectDefinition>(database->sqlText(), QString())));
    render::TableExport exporter(source->linkedProvider());
    exporter.assignTable(fresh);
    if (fresh) {
        for (const auto &attribute : fresh->tableSchema().attributes()) {
            if (dynamic_cast<const GeometryAttributeDefinition *>(attribute.constData())) {
                exporter.withGeometry(attribute);
                // Stops at the first geometry attribute, so at most one is handed to the exporter.
                break;
            }
        }
        if (const auto *catalogued = dynamic_cast<const render::HasStylesMapcatalog *>(fresh.get());
            catalogued && catalogued->storeStyleExternal())
            exporter.withDefaultStyle(catalogued->tableStyles());
    }
    cleanCache(false);
    // The path comes from the table still held, or from the link definition when none was opened.
    const QString path = m_table ? m_table->tabFileName() : linkDefinition()->tabFileInfo().absoluteFilePath();
    if (auto exported = std::dynamic_pointer_cast<TabTable>(exporter.exportToFile(path))) {
        m_table = exported;
        m_table->dataReset();
        return {};
    }
    // Reached when the export gave no TabTable; m_table is then still the old one.
    return LinkedObject::save_impl(info);
}

} // namespace norvia::dp
