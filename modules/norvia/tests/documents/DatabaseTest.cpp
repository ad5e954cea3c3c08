// Database connections open once as sources of the catalog and close with
// their objects after a question; their tables get fresh logs.

#include "DocumentTestSupport.h"

#include <norvia/testing/TestDatabaseProvider.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Transactional.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/plugin/ExtensionManager.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Runs the connect, open-table and close commands against a test provider, with list rows and
// button answers scripted ahead. A test first opens connections or tables, then clears the
// recorded requests where it must count just the dialogs of closing.
class Database : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // Without a provider the table command shows no dialog, as the test on the plain fixture
        // further down checks.
        gui->extensionManager()->addExtension(new TestDatabaseProviderExtension);
    }

    // Answers list dialogs with these rows (one list after another) and boxes with `button`.
    void answer(QList<QList<int>> lists, int button = QMessageBox::Yes)
    {
        // The lambda is mutable because it uses up its own copy of the lists. With {{0}, {0}} the
        // first two list dialogs get row 0 and a third gets no rows, which amounts to choosing
        // nothing.
        dialogs.answer = [lists, button](const gui::DialogRequest &request) mutable {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::List)
                reply.rows = lists.isEmpty() ? QList<int>() : lists.takeFirst();
            else
                reply.button = button;
            return reply;
        };
    }
    QList<dp::DataSourcePtr> sources() const { return impl()->dataCatalog()->dataSources(); }
    void openTables(int connection, const QList<int> &tables)
    {
        // Each answer() call replaces the one before. The first picks the connection, the second
        // the tables, so the rows of one step can't spill into the other.
        answer({{connection}});
        impl()->openDatabaseConnect();
        answer({tables});
        impl()->openDatabaseSql();
    }
};

} // namespace

TEST_F(Database, OneConnectionOpenedTwiceIsOneSource)
{
    // Both commands pick the same row, so the second asks for a connection that is already open.
    answer({{0}, {0}});
    impl()->openDatabaseConnect();
    impl()->openDatabaseConnect();
    ASSERT_EQ(sources().size(), 1);
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(Database, TablesOpenWrappedWithAFreshLogThatNeverReplays)
{
    openTables(0, {0, 1});
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    ASSERT_EQ(refs.size(), 2);
    QStringList logs;
    for (const auto &ref : refs) {
        auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(ref->dataObject());
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->logFileName().isEmpty());
        EXPECT_FALSE(table->hasChanges());
        logs << table->logFileName();
    }
    // A shared log would mix the edits of two tables.
    EXPECT_NE(logs[0], logs[1]);
    // Aspatial tables: table windows.
    EXPECT_EQ(viewsOf<gui::TableWindow>(*windows()).size(), 2);
    // Opening the tables must leave the setting for how opened data is shown as it was.
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}

TEST_F(Database, ClosingAConnectionWithOpenObjectsAsksAndNoKeepsBoth)
{
    openTables(0, {0});
    // Drops the dialogs of opening, so the lookup below sees what closing asked.
    dialogs.requests.clear();
    // The empty list means that any list dialog would get no rows; with a single connection the
    // close must work without a choice.
    answer({}, QMessageBox::No);
    impl()->closeDatabaseConnect();
    const auto question = dialogs.requestsTitled(QStringLiteral("Открытые данные"));
    ASSERT_EQ(question.size(), 1);
    EXPECT_EQ(question.first().text, QStringLiteral("С данной сессией связаны открытые объекты.\nЗакрыть их?"));
    EXPECT_EQ(question.first().detail, QStringLiteral("roads"));
    EXPECT_EQ(sources().size(), 1);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);

    // The refusal changed nothing, so the same command can be run again and this time agreed to.
    answer({}, QMessageBox::Yes);
    impl()->closeDatabaseConnect();
    EXPECT_TRUE(sources().isEmpty());
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(Database, AConnectionWithoutObjectsClosesWithoutAQuestion)
{
    // Connects without opening a table, which leaves nothing to ask about.
    answer({{1}});
    impl()->openDatabaseConnect();
    ASSERT_EQ(sources().size(), 1);
    dialogs.requests.clear();
    impl()->closeDatabaseConnect();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(sources().isEmpty());
}

TEST_F(Database, SeveralConnectionsAreChosenAndEachGetsItsOwnQuestion)
{
    openTables(0, {0});
    openTables(1, {2});
    ASSERT_EQ(sources().size(), 2);
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
    dialogs.requests.clear();
    // One list dialog with both rows picked; Yes then answers every question that follows.
    answer({{0, 1}}, QMessageBox::Yes);
    impl()->closeDatabaseConnect();
    const auto choice = dialogs.requestsTitled(QStringLiteral("Выберите источник данных"));
    ASSERT_EQ(choice.size(), 1);
    EXPECT_EQ(choice.first().items.size(), 2);
    EXPECT_TRUE(choice.first().items.first().contains(QStringLiteral("alpha")));
    // One question for each connection, since each has an open table of its own.
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Открытые данные")).size(), 2);
    EXPECT_TRUE(sources().isEmpty());
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(DocumentWindowTest, WithoutADatabaseProviderTheTableCommandDoesNothing)
{
    // The plain fixture is used here, so the Database set-up that adds a provider does not run.
    impl()->openDatabaseSql();
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST(EditLogs, EachObjectOfAFileOfSeveralHasItsOwnLogAndATableFileKeepsItsName)
{
    TestDatabaseProvider provider;
    const auto source = provider.openDataSource(provider.knownConnections().first());
    ASSERT_NE(source, nullptr);
    const auto roads = source->openDataObject(source->contents()[0]);
    const auto rivers = source->openDataObject(source->contents()[1]);
    const QString file = QStringLiteral("/data/база.sqlite");
    // The object's name goes between the file name and ".hlog"; without it roads and rivers of one
    // file would share a log.
    EXPECT_EQ(transactional::logFileFor(file, *roads), QStringLiteral("/data/база.sqlite.roads.hlog"));
    EXPECT_EQ(transactional::logFileFor(file, *rivers), QStringLiteral("/data/база.sqlite.rivers.hlog"));
    // Called without an object, the name is simply the file plus ".hlog".
    EXPECT_EQ(transactional::logFileFor(QStringLiteral("/data/first_table.tab")), QStringLiteral("/data/first_table.tab.hlog"));
}
