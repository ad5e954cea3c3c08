// The SQL query command's dialog over a query service of the test: names
// inserted as the chosen dialect quotes them, the check's answer, the
// statement run behind the progress dialog into a result of the typed name,
// a failure shown and nothing made, the last statement and choices back.

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SqlQueryDialog.h>

#include <norvia/TypedSettings.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/core/sql/QueryService.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace norvia::gui {
namespace {

// One string column is enough for the catalog's table and for the empty results the service hands
// out.
dp::TableSchema oneColumn(const QString &name)
{
    return dp::TableSchema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, QMetaType::QString))});
}

// Statements holding "bad" fail; the others give an empty result.
class TestQueryService : public sql::QueryService
{
public:
    // An empty string means the statement is accepted. runs stays untouched here, so a test can
    // tell a mere check from a run.
    QString check(const sql::DialectQuery &query) const override
    {
        return query.text.contains(QLatin1String("bad")) ? QStringLiteral("near \"bad\": syntax error") : QString();
    }
    std::shared_ptr<sql::QueryTable> run(const sql::DialectQuery &query, const QString &name) override
    {
        // Counted before the wait and before the throw, so a failing statement still counts as one
        // run.
        ++runs;
        // A held run lasts until the progress dialog has been asked for, however fast the machine.
        while (held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wording differs from the complaint of check(), so the message a test sees tells
        // which of the two calls it came from.
        if (query.text.contains(QLatin1String("bad")))
            throw std::runtime_error("no such column: bad");
        return std::make_shared<sql::QueryTable>(name, oneColumn(QStringLiteral("n")), QVector<QVector<QVariant>>{}, query,
                                                 QStringList());
    }
    void cancel() override {}
    QStringList functionNames() const override { return {QStringLiteral("Area"), QStringLiteral("Buffer")}; }
    std::unique_ptr<sql::FeatureExpressionEvaluator> evaluator(const dp::TableSchema &, int) override
    {
        throw std::runtime_error("no expressions here");
    }

    // Atomic, as is held, so that run() may work in one thread while the test's thread reads the
    // count or clears the flag.
    std::atomic<int> runs{0};
    std::atomic<bool> held{false};
};

class SqlQueryDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A statement, dialect or name left by an earlier test would otherwise come back in the
        // next dialog and spoil the expected defaults.
        settings.setValue(DefaultSettingsList::SqlFormLastValues, QVariantMap());
        // The space in the column name forces quoting, which makes the dialect's quote characters
        // visible in the statement.
        catalog.add(std::make_shared<sql::QueryTable>(QStringLiteral("roads"), oneColumn(QStringLiteral("Nom Commune")),
                                                      QVector<QVector<QVariant>>{}, sql::DialectQuery{}, QStringList()));
    }

    // Stores each request in the order asked and replies with a default answer. It captures the
    // fixture, so the answerer must not outlive the test.
    DialogAnswerer recording()
    {
        return [this](const DialogRequest &request) {
            requests.append(request);
            // The request for the progress dialog releases a held run. Without this a run started
            // with held set would wait forever.
            if (request.kind == DialogRequest::Progress)
                service.held = false;
            return DialogAnswer{};
        };
    }

    TestQueryService service;
    dp::DataCatalogWithSelection catalog;
    TypedSettings settings;
    QList<DialogRequest> requests;
};

// Emits the list's signal directly instead of sending mouse events. The current row is set first,
// so a slot that reads the current row and one that uses the passed item see the same entry.
void doubleClick(QListWidget *list, int row)
{
    list->setCurrentRow(row);
    emit list->itemDoubleClicked(list->item(row));
}

TEST_F(SqlQueryDialogTest, NamesGoInQuotedAsTheDialectWritesThem)
{
    SqlQueryDialog dialog(&service, &catalog, &settings);
    ASSERT_EQ(dialog.tableList()->count(), 1);
    EXPECT_EQ(dialog.functionList()->count(), 2);
    doubleClick(dialog.tableList(), 0);
    // The column list belongs to the chosen table, so it is looked at only after the table's row
    // has been picked.
    ASSERT_EQ(dialog.columnList()->count(), 1);
    dialog.statementEdit()->insertPlainText(QStringLiteral(" "));
    doubleClick(dialog.columnList(), 0);
    dialog.statementEdit()->insertPlainText(QStringLiteral(" "));
    // The switch affects later insertions only: the column already inserted keeps its backticks,
    // and the same column inserted again gets double quotes.
    dialog.dialectBox()->setCurrentIndex(dialog.dialectBox()->findText(QStringLiteral("sqlite")));
    doubleClick(dialog.columnList(), 0);
    dialog.statementEdit()->insertPlainText(QStringLiteral(" "));
    doubleClick(dialog.functionList(), 0);
    // The table name stands unquoted, and the function ends in an open parenthesis, ready for its
    // arguments.
    EXPECT_EQ(dialog.statementEdit()->toPlainText(),
              catalog.allDataObjectRefs().first()->name() + QStringLiteral(" `Nom Commune` \"Nom Commune\" Area("));
}

TEST_F(SqlQueryDialogTest, TheCheckShowsTheDialectsComplaintAndRunsNothing)
{
    const ScopedDialogAnswerer answerer(recording());
    SqlQueryDialog dialog(&service, &catalog, &settings);
    dialog.statementEdit()->setPlainText(QStringLiteral("Select bad"));
    dialog.check();
    dialog.statementEdit()->setPlainText(QStringLiteral("Select 1"));
    dialog.check();
    // Each check asks for one dialog, with the complaint or with the approval, so the two requests
    // stand in the order of the two statements.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].text, QStringLiteral("near \"bad\": syntax error"));
    EXPECT_EQ(requests[1].text, QStringLiteral("Запрос составлен правильно"));
    EXPECT_EQ(service.runs, 0);
}

TEST_F(SqlQueryDialogTest, AcceptedTheStatementHasRunAndItsChoicesComeBackNextTime)
{
    {
        const ScopedDialogAnswerer answerer(recording());
        // Set before accept(), so the run cannot finish until the Progress request has been
        // recorded. An instant run might otherwise end with no progress dialog asked for, and the
        // expectation on the first request would depend on timing.
        service.held = true;
        SqlQueryDialog dialog(&service, &catalog, &settings);
        EXPECT_EQ(dialog.nameEdit()->text(), QStringLiteral("Query"));
        EXPECT_EQ(dialog.selectionFlags(), SelectionFlags(ShowTableWindow | AddLayer));
        dialog.statementEdit()->setPlainText(QStringLiteral("Select 1 From roads"));
        dialog.dialectBox()->setCurrentIndex(dialog.dialectBox()->findText(QStringLiteral("sqlite")));
        dialog.nameEdit()->setText(QStringLiteral("ones"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The run is over when accept() returns, so the table can be read at once without waiting.
        ASSERT_TRUE(dialog.resultTable());
        EXPECT_EQ(dialog.resultTable()->name(), QStringLiteral("ones"));
        EXPECT_EQ(dialog.resultTable()->query(),
                  (sql::DialectQuery{QStringLiteral("Select 1 From roads"), sql::SqliteDialect}));
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.first().kind, DialogRequest::Progress);
    }
    // The first dialog is gone with its block and the service stores no statement, so the text and
    // the dialect have to come back through the settings.
    const SqlQueryDialog again(&service, &catalog, &settings);
    EXPECT_EQ(again.query(), (sql::DialectQuery{QStringLiteral("Select 1 From roads"), sql::SqliteDialect}));
}

TEST_F(SqlQueryDialogTest, AFailingStatementIsNamedAndMakesNothing)
{
    const ScopedDialogAnswerer answerer(recording());
    SqlQueryDialog dialog(&service, &catalog, &settings);
    dialog.statementEdit()->setPlainText(QStringLiteral("Select bad From roads"));
    // held is still false here, so run() goes straight to its throw.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.resultTable());
    ASSERT_FALSE(requests.isEmpty());
    // The last request is looked at, not the first, since a progress dialog may have been asked
    // for before the failure.
    EXPECT_EQ(requests.last().kind, DialogRequest::Message);
    EXPECT_EQ(requests.last().text, QStringLiteral("no such column: bad"));
    EXPECT_EQ(service.runs, 1);
}

} // namespace
} // namespace norvia::gui
