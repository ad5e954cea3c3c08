/*
 * Gives the user an action that reloads open database-linked tables and rewrites the TAB files
 * behind them. The catalog's update signal decides whether the action is enabled. A click narrows
 * the open objects to refreshable tables, asks which ones when there are several, and hands them
 * one at a time to refreshTable. That method settles unsaved edits first, then opens the stored
 * SQL query again, exports the result to the table's TAB file and finally resets the open table.
 */
#include <norvia/app/RefreshDbTablesAction.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/MessageBox.h>

#include <QSignalBlocker>

namespace norvia {

namespace {

bool isLinked(const dp::DataObjectPtr &object)
{
    return object && dynamic_cast<dp::LinkedObject *>(object->originalObject()) != nullptr;
}

} // namespace

RefreshDbTablesAction::RefreshDbTablesAction(dp::DataCatalog *catalog, Core *core, QObject *parent)
    : QAction(parent), m_catalog(catalog), m_core(core)
{
    setText(tr("Обновить таблицу БД"));
    setIcon(QIcon::fromTheme(QStringLiteral("refresh_db")));
    setToolTip(tr("Повторная загрузка данных таблицы из базы данных"));
    setObjectName(QStringLiteral("RefreshDbTables"));
    // Starts disabled because nothing is known to be open yet; in this class only the catalog's
    // signal, connected below, enables it.
    setEnabled(false);
    connect(this, &QAction::triggered, this, &RefreshDbTablesAction::onActionTriggered);
    if (catalog)
        connect(catalog, &dp::DataCatalog::updated, this, &RefreshDbTablesAction::onDataCatalogUpdated);
}

void RefreshDbTablesAction::onDataCatalogUpdated()
{
    const QList<dp::DataObjectPtr> objects = m_catalog ? m_catalog->openObjects() : QList<dp::DataObjectPtr>();
    setEnabled(std::any_of(objects.begin(), objects.end(), isLinked));
}

void RefreshDbTablesAction::onActionTriggered()
{
    QList<dp::DataObjectPtr> candidates;
    if (m_catalog) {
        for (const dp::DataObjectPtr &object : m_catalog->openObjects()) {
            const auto *table = dynamic_cast<const dp::Table *>(object.get());
            // Stricter than the test that enables the action: a linked object that is not a table,
            // or a table whose changes belong to another object, is left out. The list can
            // therefore be empty although the action was enabled.
            if (table && table->sourceOfChanges() == table && isLinked(object))
                candidates.append(object);
        }
    }
    if (candidates.isEmpty()) {
        LOG_DEBUG() << "Table list is empty";
        return;
    }
    if (candidates.size() == 1) {
        refreshTable(candidates.first());
        return;
    }
    QStringList names;
    for (const auto &candidate : candidates)
        names << candidate->name();
    gui::ChoiceOneDialog dialog(tr("Выберите таблицы"), QString(), qobject_cast<QWidget *>(parent()));
    dialog.setSelectionMode(QAbstractItemView::MultiSelection);
    dialog.addItems(names);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Rows stand for the candidates in list order.
    for (int row : dialog.resultRows())
        refreshTable(candidates.value(row));
}

void RefreshDbTablesAction::refreshTable(const dp::DataObjectPtr &table)
{
    // A row outside the candidate list comes from value() as a null pointer and ends here.
    if (!table)
        return;
    LOG_DEBUG() << tr("Обновление таблицы %1").arg(table->name());
    const dp::DataObjectPropertiesPtr properties = table->properties();
    if (!properties || properties->tabFile().isEmpty())
        return;
    const QString tabFile = properties->tabFile();

    // Any answer but Yes leaves the table and its edits as they are and skips the refresh.
    if (dp::isModifiedAndCanSave(table.get())) {
        gui::QuestionMsg question(tr("Обновление таблицы"), tr("Таблица %1 имеет изменения.").arg(table->name()));
        question.setDetailedText(tr("Отменить их?"));
        if (gui::messageDlg(question) != QMessageBox::Yes)
            return;
        auto *transactional = static_cast<dp::TransactionalTable *>(table.get());
        // Mutes the table's signals during the rollback. The blocker dies with this block, so
        // signals flow again before dataReset at the end.
        const QSignalBlocker blocker(transactional);
        transactional->restore(0);
    }

    const auto query = std::dynamic_pointer_cast<const dp::SqlObjectDefinition>(table->definition());
    const std::shared_ptr<dp::DataSource> source = table->originalSource();
    if (!query || !source)
        return;
    const dp::DataObjectPtr fresh =
        source->openDataObject(std::make_shared<dp::SqlObjectDefinition>(query->sqlText(), QString()));
    auto *provider = dynamic_cast<dp::DatabaseProvider *>(table->originalProvider());
    dp::DataProvider *linked = provider ? provider->linkedProvider() : nullptr;
    if (auto *object = dynamic_cast<dp::LinkedObject *>(table->originalObject()))
        object->cleanCache(false);
    if (m_core)
        m_core->tabExtensionManager()->exportToTabFile(fresh.get(), QFileInfo(tabFile), linked);
    // Comes last, so the table is reset after its TAB file has been rewritten and not while the
    // old rows are still there.
    if (auto *typed = dynamic_cast<dp::Table *>(table.get()))
        typed->dataReset();
}

} // namespace norvia
