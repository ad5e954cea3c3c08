#pragma once
// The SQL side's view of the data catalog: the tables that queries and the
// thematic builder can name are those of the catalog, by catalog name.

#include <norvia/dp/DataCatalog.h>

#include <QObject>
#include <QPointer>

namespace norvia::sql {

class DataCatalogTableContext : public QObject
{
    Q_OBJECT
public:
    explicit DataCatalogTableContext(dp::DataCatalog *catalog, QObject *parent = nullptr);
    ~DataCatalogTableContext() override;

    // Null once the catalog is gone.
    dp::DataCatalog *catalog() const { return m_catalog; }
    // The catalog's table of that name (letter case ignored); null when none.
    dp::TablePtr table(const QString &name) const;

private:
    QPointer<dp::DataCatalog> m_catalog;
};

} // namespace norvia::sql
