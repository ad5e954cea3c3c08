/*
 * Looks up tables by name in a data catalog, giving null when there is no catalog, the name is
 * unknown or the object found is not a table.
 */
#include <norvia/core/sql/DataCatalogTableContext.h>

namespace norvia::sql {

DataCatalogTableContext::DataCatalogTableContext(dp::DataCatalog *catalog, QObject *parent)
    : QObject(parent), m_catalog(catalog)
{
}

DataCatalogTableContext::~DataCatalogTableContext() = default;

dp::TablePtr DataCatalogTableContext::table(const QString &name) const
{
    if (!m_catalog)
        return nullptr;
    const dp::DataObjectRefPtr ref = m_catalog->findDataObjectRef(name);
    return ref ? std::dynamic_pointer_cast<dp::Table>(ref->dataObject()) : nullptr;
}

} // namespace norvia::sql
