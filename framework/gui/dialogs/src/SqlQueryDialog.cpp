/*
 * Lets the user compose an SQL statement, check it and run it, with lists of tables, columns and
 * functions whose entries are inserted by a double click. The constructor fills the lists once and
 * restores the last values; only the columns follow the current table later. Accepting leads
 * through finish(), which saves the form, runs the query by runQueryWithProgress() and keeps the
 * table in m_result. The dialog closes as accepted only when there is such a result. Service,
 * catalog and settings may each be null; the parts that depend on them are then skipped.
 */
#include <norvia/gui/SqlQueryDialog.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>

#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/core/sql/QueryService.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace norvia::gui {

namespace {

// storeLastValues() writes under these keys and restoreLastValues() reads them back, so a renamed
// key makes that value fall back to its default.
const QString StatementKey = QStringLiteral("statement");
const QString DialectKey = QStringLiteral("dialect");
const QString FlagsKey = QStringLiteral("flags");

QListWidget *insertList(const QString &name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

SqlQueryDialog::SqlQueryDialog(sql::QueryService *service, dp::DataCatalog *catalog, TypedSettings *settings,
                               QWidget *parent)
    : QDialog(parent), m_service(service), m_catalog(catalog), m_settings(settings),
      m_statement(new QPlainTextEdit(this)), m_tables(insertList(QStringLiteral("tableList"), this)),
      m_columns(insertList(QStringLiteral("columnList"), this)),
      m_functions(insertList(QStringLiteral("functionList"), this)), m_dialect(new QComboBox(this)),
      m_name(new QLineEdit(this)), m_showTable(new QCheckBox(tr("Показать таблицу"), this)),
      m_addLayer(new QCheckBox(tr("Добавить слой на карту"), this)),
      m_zoom(new QCheckBox(tr("Показать найденное на карте"), this))
{
    setObjectName(QStringLiteral("SqlQueryDialog"));
    setWindowTitle(tr("SQL-запрос"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_statement->setObjectName(QStringLiteral("statementEdit"));
    // Tab moves on to the next widget instead of putting a tab character into the statement.
    m_statement->setTabChangesFocus(true);
    m_dialect->setObjectName(QStringLiteral("dialectCombo"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_showTable->setObjectName(QStringLiteral("showTableCheck"));
    m_addLayer->setObjectName(QStringLiteral("addLayerCheck"));
    m_zoom->setObjectName(QStringLiteral("zoomCheck"));
    // The id is stored as item data; query() and restoreLastValues() go by it and not by the row,
    // so the order of the items may change.
    for (int id : {sql::NorviaDialect, sql::SqliteDialect})
        m_dialect->addItem(sql::dialectName(id), id);

    if (catalog) {
        for (const dp::DataObjectRefPtr &ref : catalog->allDataObjectRefs())
            if (std::dynamic_pointer_cast<dp::Table>(ref->dataObject()))
                m_tables->addItem(ref->name());
        m_name->setText(catalog->uniqueName(QStringLiteral("Query")));
    }
    if (service && !service->selection().isEmpty())
        m_tables->addItem(dp::DataCatalogWithSelection::selectionTableName());
    if (service)
        m_functions->addItems(service->functionNames());

    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(tr("Таблицы:"), this), 0, 0);
    lists->addWidget(new QLabel(tr("Колонки:"), this), 0, 1);
    lists->addWidget(new QLabel(tr("Функции:"), this), 0, 2);
    lists->addWidget(m_tables, 1, 0);
    lists->addWidget(m_columns, 1, 1);
    lists->addWidget(m_functions, 1, 2);
    auto *form = new QFormLayout;
    form->addRow(tr("Диалект:"), m_dialect);
    form->addRow(tr("Имя результата:"), m_name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // ActionRole keeps this button from accepting or closing the dialog; its click only runs
    // check().
    QPushButton *checkButton = buttons->addButton(tr("Проверить"), QDialogButtonBox::ActionRole);
    checkButton->setObjectName(QStringLiteral("checkButton"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Запрос:"), this));
    layout->addWidget(m_statement, 1);
    layout->addLayout(lists, 1);
    layout->addLayout(form);
    layout->addWidget(m_showTable);
    layout->addWidget(m_addLayer);
    layout->addWidget(m_zoom);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SqlQueryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SqlQueryDialog::reject);
    connect(checkButton, &QPushButton::clicked, this, &SqlQueryDialog::check);
    connect(m_tables, &QListWidget::currentRowChanged, this, &SqlQueryDialog::fillColumns);
    // The dialect is read at the double click, so a name is quoted for whatever the combo shows at
    // that moment.
    const auto quoted = [this](QListWidgetItem *item) {
        insertText(sql::QueryService::quotedName(item->text(), m_dialect->currentData().toInt()));
    };
    connect(m_tables, &QListWidget::itemDoubleClicked, this, quoted);
    connect(m_columns, &QListWidget::itemDoubleClicked, this, quoted);
    connect(m_functions, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertText(item->text() + QLatin1Char('(')); });
    // Has to follow the filling of the dialect combo, because the saved dialect is looked up among
    // its items.
    restoreLastValues();
    m_statement->setFocus();
}

SqlQueryDialog::~SqlQueryDialog() = default;

sql::DialectQuery SqlQueryDialog::query() const
{
    return {m_statement->toPlainText().trimmed(), m_dialect->currentData().toInt()};
}

SelectionFlags SqlQueryDialog::selectionFlags() const
{
    SelectionFlags flags;
    flags.setFlag(ShowTableWindow, m_showTable->isChecked());
    flags.setFlag(AddLayer, m_addLayer->isChecked());
    flags.setFlag(ZoomToSelection, m_zoom->isChecked());
    return flags;
}

void SqlQueryDialog::fillColumns()
{
    // Cleared first, so no current row, a name that is not found or an object that is not a table
    // leaves the list empty.
    m_columns->clear();
    const QListWidgetItem *item = m_tables->currentItem();
    dp::DataObjectPtr object = item && m_catalog ? m_catalog->findDataObject(item->text()) : nullptr;
    // "Selection" has the columns of the selected table.
    if (!object && item && m_service && item->text() == dp::DataCatalogWithSelection::selectionTableName())
        object = m_service->selection().dataObject();
    if (const auto table = std::dynamic_pointer_cast<dp::Table>(object)) {
        const dp::TableSchema schema = table->tableSchema();
        for (int i = 0; i < schema.count(); ++i)
            m_columns->addItem(schema.attribute(i).name());
    }
}

void SqlQueryDialog::insertText(const QString &text)
{
    // Replaces the selected text if there is some, else inserts at the cursor. The focus then
    // returns from the list so that typing can go on.
    m_statement->textCursor().insertText(text);
    m_statement->setFocus();
}

void SqlQueryDialog::restoreLastValues()
{
    // Without settings or saved values the map is empty, which gives an empty statement, the
    // Norvia dialect, and the table and layer boxes checked.
    const QVariantMap last = m_settings ? m_settings->value(DefaultSettingsList::SqlFormLastValues).toMap() : QVariantMap();
    m_statement->setPlainText(last.value(StatementKey).toString());
    m_statement->moveCursor(QTextCursor::End);
    const int dialect = m_dialect->findData(last.value(DialectKey, int(sql::NorviaDialect)).toInt());
    // findData gives -1 for an id that is not in the combo; qMax turns that into the first row.
    m_dialect->setCurrentIndex(qMax(dialect, 0));
    const int flags = last.value(FlagsKey, int(ShowTableWindow | AddLayer)).toInt();
    m_showTable->setChecked(flags & ShowTableWindow);
    m_addLayer->setChecked(flags & AddLayer);
    m_zoom->setChecked(flags & ZoomToSelection);
}

void SqlQueryDialog::storeLastValues() const
{
    if (!m_settings)
        return;
    const sql::DialectQuery current = query();
    m_settings->setValue(DefaultSettingsList::SqlFormLastValues,
                         QVariantMap{{StatementKey, current.text},
                                     {DialectKey, current.dialectId},
                                     {FlagsKey, int(selectionFlags())}});
}

void SqlQueryDialog::check()
{
    if (!m_service)
        return;
    // An empty string means that the service found no problem; otherwise it is the text to show.
    const QString problem = m_service->check(query());
    if (problem.isEmpty())
        messageDlg(BaseMsg(windowTitle(), tr("Запрос составлен правильно")), this);
    else
        messageDlg(WarningMsg(windowTitle(), problem), this);
}

int SqlQueryDialog::run()
{
    // A result left from an earlier run would make the test below skip finish().
    m_result.reset();
    const int result = execDialog(*this);
    // accept() closes the dialog only after finish() has set m_result. Accepted without a result
    // therefore means that the dialog ended some other way, and the query still has to run here;
    // if it fails, the caller gets Rejected.
    if (result == Accepted && !m_result && !finish())
        return Rejected;
    return result;
}

void SqlQueryDialog::accept()
{
    // On failure the dialog stays open with the statement in place, so the user can correct it and
    // try again.
    if (finish())
        QDialog::accept();
}

bool SqlQueryDialog::finish()
{
    const sql::DialectQuery current = query();
    if (!m_service || current.text.isEmpty())
        return false;
    // Saved before the run, so that a statement that fails is remembered too.
    storeLastValues();
    const QString name = m_name->text().trimmed().isEmpty() ? QStringLiteral("Query") : m_name->text().trimmed();
    try {
        m_result = runQueryWithProgress(*m_service, current, name, this);
    } catch (const std::exception &e) {
        messageDlg(WarningMsg(windowTitle(), QString::fromUtf8(e.what())), this);
        return false;
    }
    // A run that ends without an exception but with a null table also counts as not finished.
    return m_result != nullptr;
}

std::shared_ptr<sql::QueryTable> runQueryWithProgress(sql::QueryService &service, const sql::DialectQuery &query,
                                                      const QString &name, QWidget *parent)
{
    // The QPointer becomes null when the service is destroyed, and both closures below test it
    // before they call the service. The query and the name are copied into the task, so it does
    // not refer to the caller's arguments.
    QPointer<sql::QueryService> guarded(&service);
    ProgressSpec spec(SqlQueryDialog::tr("Выполнение запроса"), parent, ProgressSpec::Cancelable, SqlQueryDialog::tr("Выполнение запроса"));
    spec.onCancel = [guarded] {
        if (guarded)
            guarded->cancel();
    };
    auto *task = new concurrent::FunctionTask<std::shared_ptr<sql::QueryTable>>(
        std::function<std::shared_ptr<sql::QueryTable>()>([guarded, query, name] {
            if (!guarded)
                throw std::runtime_error(SqlQueryDialog::tr("SQL недоступен").toStdString());
            return guarded->run(query, name);
        }));
    // The future is taken before the task is handed over; after startWithProgress the task pointer
    // is not used again, and the result or the failure arrives through the future.
    concurrent::Future<std::shared_ptr<sql::QueryTable>> result = task->future();
    startWithProgress(task, ProgressElementFactory::makeDialog(spec));
    try {
        return result.get();
    } catch (const std::exception &e) {
        // The task wraps the failure; the query's own problem is what the user reads.
        try {
            // Throws the inner exception when there is one. Its text then goes out as a plain
            // runtime_error, so callers cannot tell failures apart by type. Without an inner
            // exception control reaches the last throw, which passes on the original.
            std::rethrow_if_nested(e);
        } catch (const std::exception &inner) {
            throw std::runtime_error(inner.what());
        }
        throw;
    }
}

} // namespace norvia::gui
