/*
 * Changes a table's schema through a modal dialog. changeTableSchema first refuses tables that
 * cannot be changed or that hold unsaved edits, then shows the dialog for a spec made by the
 * table's driver and applies the accepted schema. A stored table that can report progress is
 * changed by changeWithProgress inside a task; others are changed directly. The result is true
 * once the change is applied, and false after a refusal, a cancel or a reported failure.
 */
#include <norvia/gui/TableSchemaDialogInvoker.h>

#include <norvia/gui/DataObjectSpecDialogExtension.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>

#include <norvia/concurrent/Task.h>
#include <norvia/dp/SchemaChangeWithProgress.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>

namespace norvia::gui {

namespace {

// The context lupdate gives the texts of the class's members.
QString trInvoker(const char *text)
{
    return QCoreApplication::translate("norvia::gui::TableSchemaDialogInvoker", text);
}

// A cancelled change reaches the waiting thread nested in the task's failure.
bool wasCancelled(const std::exception &failure)
{
    // rethrow_if_nested does nothing when no exception is nested, which yields false. Other nested
    // exceptions are swallowed here too: the caller still has the outer one and rethrows it.
    try {
        std::rethrow_if_nested(failure);
    } catch (const err::OperationAborted &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

bool TableSchemaDialogInvoker::changeWithProgress(dp::EditableTable &table, dp::SchemaChangeWithProgress &change,
                                                  const dp::ModifiedTableSchema &schema)
{
    const auto tr = trInvoker;
    ProgressSpec spec(tr("Изменение структуры таблицы «%1»").arg(table.name()), parentWidget(), ProgressSpec::Cancelable,
                      tr("Изменение структуры таблицы"));
    // The task refers to change, which outlives it because result.get() waits below; the schema is
    // captured by value.
    auto *task = new concurrent::FunctionTask<QStringList>(
        [&change, schema](const concurrent::ProgressHandlerPtr &progress) {
            return change.changeSchemaWithProgress(schema, progress);
        });
    concurrent::Future<QStringList> result = task->future();
    startWithProgress(task, ProgressElementFactory::makeDialog(spec));
    QStringList problems;
    try {
        problems = result.get();
    } catch (const std::exception &e) {
        // A cancel ends quietly and without a signal to the views. Other failures go on to
        // changeTableSchema, which shows them.
        if (wasCancelled(e))
            return false;
        throw;
    }
    // Views learn the new schema on this thread.
    emit table.informSchemaChange();
    // Problems do not make the call fail: the new schema is in place, and the message lists what
    // was not carried over.
    if (!problems.isEmpty())
        messageDlg(WarningMsg(tr("Изменение структуры таблицы"),
                              tr("Структура таблицы «%1» изменена, но не всё перенесено:").arg(table.name())
                                  + QLatin1Char('\n') + problems.join(QLatin1Char('\n'))),
                   parentWidget());
    return true;
}

TableSchemaDialogInvoker::TableSchemaDialogInvoker(Gui *gui, QWidget *parent, QList<dp::TablePtr> tables,
                                                   dp::TablePtr table)
    : m_gui(gui)
    , m_parent(parent)
    , m_tables(std::move(tables))
{
    // The list has to be filled first, as setTable accepts only its members. A table outside it
    // leaves m_table null, and changeTableSchema then refuses.
    setTable(table);
}

// A rejected table leaves the earlier choice in place.
bool TableSchemaDialogInvoker::setTable(const dp::TablePtr &table)
{
    if (!table || !m_tables.contains(table))
        return false;
    m_table = table;
    return true;
}

bool TableSchemaDialogInvoker::changeTableSchema(const DataObjectSpecDialogRegistry &registry)
{
    const auto tr = trInvoker;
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
        const dp::ModifiedTableSchema schema(spec->schema().attributes(), {});
        // A change that rewrites every feature runs as a task the user may cancel.
        const auto *transactional = dynamic_cast<const dp::TransactionalTable *>(editable.get());
        // A transactional table is a wrapper, so the table inside it is asked for the progress
        // interface; pending edits were ruled out above. Without that interface the change goes
        // through editable, wrapper included.
        const dp::EditableTablePtr stored = transactional ? transactional->wrappedTable() : editable;
        if (auto *change = dynamic_cast<dp::SchemaChangeWithProgress *>(stored.get()))
            return changeWithProgress(*stored, *change, schema);
        editable->modifyTableSchema(schema);
        return true;
    } catch (...) {
        // This also catches what changeWithProgress lets through, so a failed task ends as a
        // message and a false result.
        messageDlg(initErrorMessageBox(ErrorTracer::traceFatalError(), tr("Изменение структуры таблицы")),
                   parentWidget());
        return false;
    }
}

} // namespace norvia::gui
