#pragma once
// The command "Обновить таблицу БД": reloads tables linked to a database
// from their query and rewrites their TAB files. Enabled while the catalog
// holds a linked object; offers the linked tables that are their own source
// of changes (one is refreshed at once, several are chosen from a list).
// Pending edits are discarded only when the user agrees.

#include <QAction>
#include <QPointer>

#include <memory>

namespace norvia {
class Core;
namespace dp {
class DataCatalog;
class DataObject;
} // namespace dp

class RefreshDbTablesAction : public QAction
{
    Q_OBJECT
public:
    RefreshDbTablesAction(dp::DataCatalog *catalog, Core *core, QObject *parent);

    void refreshTable(const std::shared_ptr<dp::DataObject> &table);

public slots:
    void onDataCatalogUpdated();
    void onActionTriggered();

private:
    QPointer<dp::DataCatalog> m_catalog;
    Core *m_core;
};

} // namespace norvia
