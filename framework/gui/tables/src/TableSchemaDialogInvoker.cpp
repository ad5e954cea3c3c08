#include <norvia/gui/TableSchemaDialogInvoker.h>

#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/utils/ErrorTracer.h>

#include <QCoreApplication>

namespace norvia::gui {

TableSchemaDialogInvoker::TableSchemaDialogInvoker(Gui *gui, QWidget *parent, QList<dp::TablePtr> tables,
                                                   dp::TablePtr table)
    : m_gui(gui)
    , m_parent(parent)
    , m_tables(std::move(tables))
{
    setTable(table);
}

bool TableSchemaDialogInvoker::setTable(const dp::TablePtr &table)
{
    if (!table || !m_tables.contains(table))
        return false;
    m_table = table;
    return true;
}

bool TableSchemaDialogInvoker::changeTableSchema(const DataObjectSpecDialogRegistry &registry)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("TableSchemaDialogInvoker", text); };
    const auto refuse = [&](const QString &text) {
        messageDlg(ErrorMsg(tr("Изменение структуры таблицы"), text), parentWidget());
        return false;
    };
    const auto editable = std::dynamic_pointer_cast<dp::EditableTable>(m_table);
    const dp::TableSchemaDriver *driver = m_table ? m_table->tableSchemaDriver() : nullptr;
    if (!editable || !driver)
        return refuse(tr("Структуру таблицы «%1» изменить нельзя.").arg(m_table ? m_table->name() : QString()));
    // The new files are built from the stored rows: unsaved edits would be lost.
    if (const auto *transactional = dynamic_cast<const dp::TransactionalTable *>(editable.get());
        transactional && transactional->hasChanges())
        return refuse(tr("В таблице «%1» есть несохранённые изменения. Сохраните или отмените их, "
                         "прежде чем менять структуру таблицы.")
                          .arg(m_table->name()));
    const std::unique_ptr<dp::TableSchemaSpec> spec = driver->makeSchemaSpec();
    if (!spec)
        return refuse(tr("Структуру таблицы «%1» изменить нельзя.").arg(m_table->name()));
    spec->setSchema(m_table->tableSchema());
    try {
        // A kind without a dialog goes on unchanged: nothing to write then.
        if (!registry.dispatcher().canHandle(*spec) || !registry.showModal(*spec, {m_gui, parentWidget(), this}))
            return false;
        // Columns are paired with the old ones by their identities, which the definitions carry.
        editable->modifyTableSchema(dp::ModifiedTableSchema(spec->schema().attributes(), {}));
        return true;
    } catch (...) {
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError(), tr("Изменение структуры таблицы")),
                   parentWidget());
        return false;
    }
}

} // namespace norvia::gui
