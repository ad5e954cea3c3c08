/*
 * Exercises TransactionalTable, which keeps edits in a history and a log file until saveChanges()
 * writes them to the wrapped MemoryTable. The recovery tests make edits through one wrapper, then
 * open a second one on the same path, so that the log is the only thing carrying the edits over.
 * Others hold, fail or cancel a save, read through pending edits, or step back and forth in the
 * history. The expected numbers rest on the three rows a MemoryTable starts with here, ids 0 to 2
 * with values 0, 10 and 20.
 */
#include "../dp_support/MemoryTable.h"

#include <norvia/dp/TransactionalTable.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

using namespace norvia;
using namespace norvia::dp;
using norvia::dp::fixtures::all;
using norvia::dp::fixtures::MemoryTable;

namespace {

// Passes the table's path from the crash test to the child process; when it is unset, the child
// test skips itself.
const char *ChildEnv = "NORVIA_JOURNAL_CHILD_PATH";

// Edit i of the sequence the child runs: even edits insert a feature with
// value i, odd edits set the value of row 0 to i.
void runEdit(TransactionalTable &table, int i)
{
    // Edits 0 to 4 insert value 0, set row 0 to 1, insert 2, set row 0 to 3 and insert 4. The
    // values therefore tell which edits arrived, and n edits hold (n + 1) / 2 inserts.
    if (i % 2 == 0) {
        auto feature = std::make_shared<Feature>(table.tableSchema(), FeatureId());
        feature->setAttribute("name", QStringLiteral("new %1").arg(i));
        feature->setAttribute("value", i);
        table.insertFeature(feature);
    } else {
        auto feature = std::make_shared<Feature>(table.tableSchema(), 0, QVector<QVariant>{"row 0", 0});
        feature->setAttribute("value", i);
        table.modifyFeature(feature);
    }
}

struct Wrapped
{
    // The log name is derived from *memory, so memory has to be initialised first; the member
    // order below guarantees that. Two Wrapped objects on one path have separate memory tables but
    // the same log file.
    explicit Wrapped(const QString &path)
        : memory(std::make_shared<MemoryTable>(path)),
          table(std::make_shared<TransactionalTable>(memory, TransactionalTable::generateLogFileName(*memory)))
    {
    }
    std::shared_ptr<MemoryTable> memory;
    std::shared_ptr<TransactionalTable> table;
};

// Not a test of its own: the child process of the crash test. It edits
// until it is killed and reports each edit once it is journaled.
TEST(JournalChild, editsUntilKilled)
{
    const QByteArray path = qgetenv(ChildEnv);
    if (path.isEmpty())
        GTEST_SKIP() << "runs as the child of TransactionalTable.journalSurvivesAKilledProcess";
    Wrapped wrapped(QString::fromUtf8(path));
    // The bound lets the child end by itself if nobody kills it.
    for (int i = 0; i < 1000000; ++i) {
        runEdit(*wrapped.table, i);
        // Prints the number of edits done so far, so 1 after edit 0. It must come after runEdit(),
        // since the parent takes the number as a promise that those edits are in the log.
        std::printf("%d\n", i + 1);
        // Output to a pipe is buffered in blocks; without the flush the parent would wait for
        // lines the child has already printed.
        std::fflush(stdout);
    }
}

TEST(TransactionalTable, journalSurvivesAKilledProcess)
{
    const QString path = norvia::testing::newScratchDir() + "/crash.tab";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildEnv, path);
    child.setProcessEnvironment(env);
    // Starts this same test program again, filtered down to the one test that edits until killed.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=JournalChild.*"});
    ASSERT_TRUE(child.waitForStarted());
    int acknowledged = 0;
    // Ends after 25 reported edits, or when the child stays silent for five seconds; the assertion
    // after the kill tells the two apart.
    while (acknowledged < 25 && child.waitForReadyRead(5000)) {
        // Takes whole lines only, so a number cut off by the pipe is not misread. Lines that are
        // no number, such as the test framework's own output, convert to 0, and qMax keeps the
        // count reached.
        while (child.canReadLine())
            acknowledged = qMax(acknowledged, child.readLine().trimmed().toInt());
    }
    child.kill(); // lands anywhere, possibly inside a log write
    // The log may be opened only once the child is gone and can no longer write to it.
    child.waitForFinished();
    ASSERT_GE(acknowledged, 25);

    // A fresh memory table on the child's path: it has none of the child's edits, so whatever
    // shows up comes from the log.
    Wrapped reopened(path);
    ASSERT_TRUE(QFile::exists(reopened.table->logFileName()));
    ASSERT_TRUE(reopened.table->recoverHistory());
    const HistorySnapshot history = reopened.table->history();
    // The recovered edits are exactly a prefix of the child's edits, each once,
    // and hold every edit the child reported.
    const int inserted = history.inserted().size();
    // Works out how many edits were recovered. The last of n inserts is edit 2n - 2, which makes
    // at least 2n - 1 edits: 13 inserts mean 25.
    int edits = 2 * inserted - 1;
    if (!history.modifications().empty()) {
        // The odd edits all change row 0, so they fold into a single entry holding the latest
        // value.
        ASSERT_EQ(history.modifications().size(), 1u);
        const int value = history.modifications().begin()->second->getAttribute("value").toInt();
        ASSERT_EQ(value % 2, 1);
        // A row value v was set by edit v, which makes v + 1 edits. With 13 inserts, a value of 25
        // means 26 edits, while 23 leaves the count at 25.
        edits = qMax(edits, value + 1);
        // The last odd edit must fit the count: 26 edits end with value 25, and 25 edits end with
        // an insert, leaving 23 from the edit before it. Anything else means a lost or reordered
        // edit.
        EXPECT_EQ(value, edits % 2 == 0 ? edits - 1 : edits - 2);
    }
    // More edits than reported are fine, because the child may have journaled some whose number
    // was not read before the kill.
    EXPECT_GE(edits, acknowledged);
    EXPECT_EQ(inserted, (edits + 1) / 2);
    // Insert k came from edit 2k; a duplicate or a gap would shift the values behind it.
    for (int k = 0; k < inserted; ++k)
        EXPECT_EQ(history.inserted()[k]->getAttribute("value"), 2 * k);
    // The history is already loaded, so a second recovery must not add the same edits again.
    EXPECT_FALSE(reopened.table->recoverHistory());

    // Saved once, the edits are never replayed again.
    reopened.table->saveChanges();
    // The three original rows plus each recovered insert once; the changes of row 0 add no row.
    EXPECT_EQ(reopened.memory->rows().size(), size_t(3 + inserted));
    EXPECT_FALSE(QFile::exists(reopened.table->logFileName()));
    Wrapped third(path);
    EXPECT_FALSE(third.table->recoverHistory());
    EXPECT_FALSE(third.table->hasChanges());
}

TEST(TransactionalTable, tornLogTailIsDroppedAndTheLogContinues)
{
    const QString path = norvia::testing::newScratchDir() + "/torn.tab";
    QString log;
    {
        // The braces destroy the first wrapper before the log is altered from outside.
        Wrapped first(path);
        for (int i = 0; i < 4; ++i)
            runEdit(*first.table, i);
        log = first.table->logFileName();
    }
    // A crash inside the fifth record leaves part of it.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Append mode puts these nine bytes behind the four whole records, which stay as they were.
    file.write(QByteArray::fromHex("0000004002deadbeef"));
    file.close();

    Wrapped second(path);
    ASSERT_TRUE(second.table->recoverHistory());
    // Edits 0 and 2 were the inserts; the torn tail adds nothing and does not make the recovery
    // fail.
    EXPECT_EQ(second.table->history().inserted().size(), 2);
    runEdit(*second.table, 4); // continues behind the last whole record
    // Deletes a stored row, so the continued log also gets a record of another sort than those of
    // runEdit().
    second.table->deleteFeature(1);

    // Opened while the second wrapper still exists, so its records must be readable from the file
    // without the writer being closed first.
    Wrapped third(path);
    ASSERT_TRUE(third.table->recoverHistory());
    const HistorySnapshot history = third.table->history();
    EXPECT_EQ(history.inserted().size(), 3);
    EXPECT_EQ(history.inserted()[2]->getAttribute("value"), 4);
    // A deletion counts as a modification too: one entry is row 0 with value 3, the other is row
    // 1, marked as gone. Row 2 was not touched and has no valid snapshot.
    ASSERT_EQ(history.modifications().size(), 2u);
    EXPECT_TRUE(history.featureSnapshot(1).isGone());
    EXPECT_EQ(history.modifications().at(0)->getAttribute("value"), 3);
    EXPECT_FALSE(history.featureSnapshot(2).isValid());
}

TEST(TransactionalTable, failedOrCancelledSaveIsNeverReportedDone)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/save.tab");
    int saved = 0;
    // The signal is counted separately from the return of saveChanges(), because it has to stay
    // silent for both the failed and the cancelled attempt.
    QObject::connect(wrapped.table.get(), &TransactionalTable::saved, [&saved] { ++saved; });
    runEdit(*wrapped.table, 0);
    runEdit(*wrapped.table, 1);

    wrapped.memory->failSave = true;
    EXPECT_THROW(wrapped.table->saveChanges(), std::runtime_error);
    EXPECT_TRUE(wrapped.table->hasChanges());
    EXPECT_TRUE(QFile::exists(wrapped.table->logFileName()));
    EXPECT_EQ(saved, 0);

    wrapped.memory->failSave = false;
    wrapped.memory->cancelSave = true;
    const FeatureIdMap cancelled = wrapped.table->saveChanges();
    // A cancelled save returns normally and even hands out an id for the new feature. Callers
    // can't tell from the map that the edits are still pending; hasChanges() and the missing
    // signal show it.
    EXPECT_EQ(cancelled.size(), 1u);
    EXPECT_TRUE(wrapped.table->hasChanges());
    EXPECT_EQ(saved, 0);

    // The failed attempts left the log replayable.
    {
        // A second table on the same path sees only what the log file holds, not the history in
        // memory.
        Wrapped other(wrapped.memory->originalSource()->dataSourceDefinition()->url().toLocalFile());
        ASSERT_TRUE(other.table->recoverHistory());
        EXPECT_EQ(other.table->history().inserted().size(), 1);
    }

    wrapped.memory->cancelSave = false;
    // Read before the save, since a successful save empties the history and the temporary id could
    // no longer be looked up.
    const FeatureId transient = wrapped.table->history().inserted().front()->id();
    const FeatureIdMap ids = wrapped.table->saveChanges();
    ASSERT_EQ(ids.size(), 1u);
    // The stored rows have ids 0 to 2, so the new feature becomes row 3.
    EXPECT_EQ(ids.at(transient), 3);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(wrapped.table->hasChanges());
    EXPECT_FALSE(QFile::exists(wrapped.table->logFileName()));
    EXPECT_EQ(wrapped.memory->rows().at(0)->getAttribute("value"), 1);
    // The failed, the cancelled and the successful attempt each reached the memory table once.
    EXPECT_EQ(wrapped.memory->saves, 3);
}

// A save held half way: the edits made meanwhile stay in the history and in
// the log, a new feature changed meanwhile becomes an edit of the stored
// one, and a second save waits for the first instead of writing its inserts again.
TEST(TransactionalTable, editsMadeWhileASaveRunsStayAndASecondSaveWaits)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/latch.tab");
    runEdit(*wrapped.table, 0);
    runEdit(*wrapped.table, 1);
    const FeatureId transient = wrapped.table->history().inserted().front()->id();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // Lets only the first save stop at the latch. The second save runs the same hook, and another
    // set_value() on the promise would throw.
    std::atomic<int> held{0};
    wrapped.memory->duringSave = [&] {
        if (held++ == 0) {
            entered.set_value();
            released.wait();
        }
    };
    auto first = std::async(std::launch::async, [&] { return wrapped.table->saveChanges(); });
    // From here the first save is known to be inside the memory table, so the edits below surely
    // fall into the running save.
    entered.get_future().wait();
    runEdit(*wrapped.table, 3); // row 0 again
    runEdit(*wrapped.table, 4); // a new feature
    // Uses the temporary id, the only one known while the insert is under way. Once the save has
    // given the feature its stored id, this edit must be carried over to that id.
    auto again = std::make_shared<Feature>(wrapped.table->tableSchema(), transient, QVector<QVariant>{"new 0", 40});
    wrapped.table->modifyFeature(again); // the feature being inserted
    auto second = std::async(std::launch::async, [&] { return wrapped.table->saveChanges(); });
    // Gives the second save time to reach the memory table if it did not wait; the count below
    // would then be 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wrapped.memory->saves, 1) << "the second save runs only after the first";
    // Must come before first.get(), which would otherwise wait forever for the held save.
    release.set_value();
    const FeatureIdMap ids = first.get();
    second.get();
    // The first save did the insert, so its map, not that of the second, translates the temporary
    // id.
    ASSERT_EQ(ids.count(transient), 1u);
    EXPECT_EQ(wrapped.memory->saves, 2);
    EXPECT_FALSE(wrapped.table->hasChanges());
    // Every edit reached the table once: row 0 as last set, the first new
    // feature as changed meanwhile, the second one once.
    EXPECT_EQ(wrapped.memory->rows().size(), 5u);
    // Edit 1 was part of the first save and set 1; edit 3 came during it and reaches the row
    // through the second.
    EXPECT_EQ(wrapped.memory->rows().at(0)->getAttribute("value"), 3);
    // The insert was written with value 0 and then changed to 40 under its stored id. An insert
    // repeated by the second save would have made six rows instead of five.
    EXPECT_EQ(wrapped.memory->rows().at(ids.at(transient).toInt())->getAttribute("value"), 40);
    EXPECT_FALSE(QFile::exists(wrapped.table->logFileName()));
}

// The edits kept through a save are in the log: a crash right after loses none.
TEST(TransactionalTable, editsKeptThroughASaveAreJournaled)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/kept.tab");
    runEdit(*wrapped.table, 0);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // Has no counter as in the test before, so it allows just one save: a second call would set
    // the promise again and throw.
    wrapped.memory->duringSave = [&] {
        entered.set_value();
        released.wait();
    };
    auto first = std::async(std::launch::async, [&] { return wrapped.table->saveChanges(); });
    entered.get_future().wait();
    // Edit 1 changes row 0 and edit 2 inserts a feature. Edit 0 is already being saved, so exactly
    // these two must be left afterwards.
    runEdit(*wrapped.table, 1);
    runEdit(*wrapped.table, 2);
    release.set_value();
    first.get();
    ASSERT_TRUE(wrapped.table->hasChanges());
    EXPECT_EQ(wrapped.table->history().inserted().size(), 1);
    EXPECT_EQ(wrapped.table->history().modifications().size(), 1u);
    // Stands for the restart after a crash: it finds the two kept edits in the log, but not the
    // insert that was saved.
    Wrapped other(wrapped.memory->originalSource()->dataSourceDefinition()->url().toLocalFile());
    ASSERT_TRUE(other.table->recoverHistory());
    EXPECT_EQ(other.table->history().inserted().size(), 1);
    ASSERT_EQ(other.table->history().modifications().size(), 1u);
    EXPECT_EQ(other.table->history().modifications().begin()->second->getAttribute("value"), 1);
}

TEST(TransactionalTable, queriesSeeTheTableAsTheHistoryLeavesIt)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/view.tab");
    TransactionalTable &table = *wrapped.table;
    runEdit(table, 0);  // a new feature
    runEdit(table, 1);  // row 0 changed
    table.deleteFeature(2);
    const FeatureId added = table.history().inserted().front()->id();

    // Only "value" is selected, so it becomes attribute 0 of the results, although it is the
    // second one of the table's schema.
    const auto features = all(*table.select(QuerySelectAll({"value"})));
    // Row 0 with its new value, the untouched row 1 and the new feature; row 2 is hidden. New
    // features come behind the stored ones.
    ASSERT_EQ(features.size(), 3);
    EXPECT_EQ(features[0]->id(), 0);
    EXPECT_EQ(features[0]->getAttribute(0), 1);
    EXPECT_EQ(features[0]->schema().names(), QStringList{"value"});
    EXPECT_EQ(features[1]->id(), 1);
    EXPECT_EQ(features[2]->id(), added);
    EXPECT_EQ(table.count(QuerySelectAll()), 3u);
    // Starting behind two of the three visible features leaves one, even though the range would
    // take more.
    EXPECT_EQ(all(*table.select(QuerySelectAll(), utils::PageRange(2, 5))).size(), 1);
    // Row 2 is asked for but deleted, so only row 1 and the new feature count. Temporary ids can
    // be queried like stored ones.
    EXPECT_EQ(table.count(QuerySelectById({2, 1, added})), 2u);

    // An edit of a new feature changes it in place; deleting it drops it.
    auto changed = std::make_shared<Feature>(*table.history().inserted().front());
    changed->setAttribute("value", 99);
    table.modifyFeature(changed);
    EXPECT_EQ(table.history().inserted().front()->getAttribute("value"), 99);
    table.deleteFeature(added);
    EXPECT_TRUE(table.history().inserted().isEmpty());
    // The new feature is gone without a trace, and row 2 is still deleted: three stored rows less
    // one.
    EXPECT_EQ(table.count(QuerySelectAll()), 2u);

    table.discardChanges();
    EXPECT_FALSE(table.hasChanges());
    EXPECT_FALSE(QFile::exists(table.logFileName()));
    // Discarding brings back row 2, as the wrapped table was never changed.
    EXPECT_EQ(table.count(QuerySelectAll()), 3u);
}

// Counts the steps taken on the cursors it hands out.
class SteppedTable : public MemoryTable
{
public:
    using MemoryTable::MemoryTable;
    CursorPtr select(const TableQuery &query, const utils::PageRange &range = {}) const override
    {
        // Each cursor gets a share of the same counter, so the steps of several selections add up
        // and the counter outlives the table if a cursor does.
        return std::make_unique<Stepped>(MemoryTable::select(query, range), steps);
    }
    mutable std::shared_ptr<std::atomic<int>> steps = std::make_shared<std::atomic<int>>(0);

private:
    class Stepped : public Cursor
    {
    public:
        Stepped(CursorPtr source, std::shared_ptr<std::atomic<int>> steps) : m_source(std::move(source)), m_steps(std::move(steps)) {}
        FeaturePtr item() const override { return m_source->item(); }
        bool moveNext() override
        {
            // Counted before the source is asked, so the final step that finds no more rows counts
            // too.
            ++*m_steps;
            return m_source->moveNext();
        }
        bool atEnd() const override { return m_source->atEnd(); }

    private:
        CursorPtr m_source;
        std::shared_ptr<std::atomic<int>> m_steps;
    };
};

// A drawing reads a large table through its edits: each feature goes to the
// reader as the wrapped table gives it, not after the whole selection was read.
TEST(TransactionalTable, queriesHandOverEachFeatureAsTheWrappedTableGivesIt)
{
    struct Case
    {
        const char *name;
        std::function<void(TransactionalTable &)> edit;
        // Also bounds the steps allowed: reaching row firstId takes firstId + 1 steps on the
        // source, so 2 when row 0 is deleted and has to be passed over.
        int firstId;
    };
    const std::vector<Case> cases{
        {"no edits", [](TransactionalTable &) {}, 0},
        {"first row changed", [](TransactionalTable &t) { runEdit(t, 1); }, 0},
        {"first row deleted", [](TransactionalTable &t) { t.deleteFeature(0); }, 1},
        {"a new feature", [](TransactionalTable &t) { runEdit(t, 0); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = norvia::testing::newScratchDir() + "/stream.tab";
        // With 1000 rows, a query that read everything up front would show about a thousand steps
        // instead of one or two.
        auto memory = std::make_shared<SteppedTable>(path, 1000);
        TransactionalTable table(memory, TransactionalTable::generateLogFileName(*memory));
        c.edit(table);
        *memory->steps = 0;
        const CursorPtr cursor = table.select(QuerySelectAll({"value"}));
        // Creating the cursor must not read anything yet; only moveNext() may.
        EXPECT_EQ(memory->steps->load(), 0);
        ASSERT_TRUE(cursor->moveNext());
        EXPECT_EQ(cursor->item()->id(), c.firstId);
        EXPECT_LE(memory->steps->load(), c.firstId + 1);
        // Starts at 1 for the feature already fetched above. The total has to agree with count(),
        // which covers the deleted row and the new feature.
        int read = 1;
        while (cursor->moveNext())
            ++read;
        EXPECT_EQ(quint64(read), table.count(QuerySelectAll()));
    }
}

// Delivers the features, then throws instead of a further one.
class FailingCursor : public Cursor
{
public:
    explicit FailingCursor(QVector<FeaturePtr> features) : m_features(std::move(features)) {}
    // value() gives a null pointer for an index out of range, as before the first moveNext().
    FeaturePtr item() const override { return m_features.value(m_index); }
    bool moveNext() override
    {
        // With two features the first two calls succeed and the third throws, so the reader has
        // taken in good features before the failure.
        if (++m_index >= m_features.size())
            throw std::runtime_error("the source ran dry");
        return true;
    }
    bool atEnd() const override { return false; }

private:
    QVector<FeaturePtr> m_features;
    int m_index = -1;
};

TEST(TransactionalTable, editsOfACursorAreOneStepWholeOrNotAtAll)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/cursor.tab");
    TransactionalTable &table = *wrapped.table;
    // An empty id makes a feature to be inserted; a stored or temporary id makes one that stands
    // for an existing feature.
    const auto feature = [&table](const FeatureId &id, int value) {
        return std::make_shared<Feature>(table.tableSchema(), id, QVector<QVariant>{QStringLiteral("f%1").arg(value), value});
    };
    const quint64 stored = table.count(QuerySelectAll());

    auto progress = std::make_shared<concurrent::ProgressHandler>();
    InMemorySequence two({feature({}, 10), feature({}, 11)});
    const QList<FeatureId> ids = table.insertFeatures(two, OperationContext(QStringLiteral("Inserting"), progress));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(isTransientFeatureId(ids[0]));
    // Two features, but a single step in the history; the progress counts the features instead.
    EXPECT_EQ(table.currentChangeIndex(), 1);
    EXPECT_EQ(progress->progress(), 2);

    // Mixes a stored row with a feature that is itself still pending, and so does the deletion
    // below.
    InMemorySequence changed({feature(0, 20), feature(ids[1], 21)});
    table.modifyFeatures(changed, OperationContext(QStringLiteral("Editing")));
    InMemorySequence gone({feature(1, 0), feature(ids[0], 0)});
    table.deleteFeatures(gone, OperationContext(QStringLiteral("Erasing")));
    EXPECT_EQ(table.currentChangeIndex(), 3);
    QVector<int> values;
    for (const FeaturePtr &f : all(*table.select(QuerySelectAll({"value"}))))
        values.append(f->getAttribute(0).toInt());
    EXPECT_EQ(values.first(), 20);
    EXPECT_EQ(values.last(), 21);
    // Two features came and two went: row 0 with 20, row 2 and the second new feature with 21
    // remain, three as at the start.
    EXPECT_EQ(quint64(values.size()), stored);

    // A failing source or a cancel leaves the history as it was.
    auto cancelled = std::make_shared<concurrent::ProgressHandler>();
    // Cancelled before the call, so the insertion meets the request while it works on its only
    // feature.
    cancelled->cancel();
    const struct
    {
        std::function<void()> edit;
        const char *error;
    } failures[] = {
        {[&] {
             FailingCursor failing({feature({}, 30), feature({}, 31)});
             table.insertFeatures(failing, OperationContext(QStringLiteral("Inserting")));
         },
         "the source ran dry"},
        {[&] {
             // Delivers a valid change of row 0 before failing; the value 20 checked at the end
             // shows that it was not kept.
             FailingCursor failing({feature(0, 40)});
             table.modifyFeatures(failing, OperationContext(QStringLiteral("Editing")));
         },
         "the source ran dry"},
        {[&] {
             InMemorySequence one({feature({}, 50)});
             table.insertFeatures(one, OperationContext(QStringLiteral("Inserting"), cancelled));
         },
         "Inserting was cancelled"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.error);
        try {
            failure.edit();
            ADD_FAILURE() << "the edit went through";
        } catch (const std::exception &e) {
            // The source's own message comes through unchanged, while the one for a cancel is made
            // from the title given in the OperationContext.
            EXPECT_STREQ(e.what(), failure.error);
        }
        EXPECT_EQ(table.currentChangeIndex(), 3);
        // Applying a step and then undoing it would also leave the index at 3, but with something
        // to redo.
        EXPECT_FALSE(table.canRedo());
        EXPECT_EQ(table.count(QuerySelectAll()), stored);
        EXPECT_EQ(all(*table.select(QuerySelectAll({"value"}))).first()->getAttribute(0), 20);
    }
}

TEST(TransactionalTable, allowsWhatItsTableAllowsLessWhatIsTakenAway)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/operations.tab");
    TransactionalTable &table = *wrapped.table;
    EXPECT_EQ(table.supportedOperations(), Table::ReadWrite);

    table.setSupportedOperations(Table::Read | Table::Update);
    // Built before the edits so that only the insertion itself can be refused, not the making of
    // the feature.
    const auto fresh = std::make_shared<Feature>(table.tableSchema(), FeatureId(), QVector<QVariant>{"new", 1});
    const struct
    {
        std::function<void()> edit;
        const char *error;
    } refused[] = {
        {[&] { table.insertFeature(fresh); }, "inserting is not allowed"},
        {[&] { table.deleteFeature(0); }, "deleting is not allowed"},
    };
    for (const auto &edit : refused) {
        SCOPED_TRACE(edit.error);
        try {
            edit.edit();
            ADD_FAILURE() << "the edit went through";
        } catch (const err::UnsupportedOperation &e) {
            EXPECT_NE(std::string(e.what()).find(edit.error), std::string::npos) << e.what();
        }
        // A refused edit must leave no entry in the history.
        EXPECT_FALSE(table.hasChanges());
    }
    table.modifyFeature(std::make_shared<Feature>(table.tableSchema(), 0, QVector<QVariant>{"row 0", 5}));
    EXPECT_TRUE(table.hasChanges());

    // Never more than the wrapped table allows, and reads only once read-only.
    wrapped.memory->setSupportedOperations(Table::Read | Table::Insert);
    // What remains is the overlap of both sets: Read and Update here, Read and Insert below, have
    // only Read in common.
    EXPECT_EQ(table.supportedOperations(), Table::Read);
    table.setSupportedOperations(Table::ReadWrite);
    // The table's own limit is lifted, but Update stays out because the wrapped table does not
    // allow it.
    EXPECT_EQ(table.supportedOperations(), Table::Read | Table::Insert);
    table.setReadOnly(true);
    EXPECT_EQ(table.supportedOperations(), Table::Read);
}

TEST(TransactionalTable, wrapsOnlyWritableTables)
{
    auto memory = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/w.tab");
    const DataObjectPtr wrapped = TransactionalTable::wrapIfTable(memory);
    auto *transactional = qobject_cast<TransactionalTable *>(wrapped.get());
    ASSERT_TRUE(transactional);
    EXPECT_EQ(transactional->logFileName(), memory->originalSource()->dataSourceDefinition()->url().toLocalFile() + ".hlog");
    EXPECT_EQ(transactional->name(), "memory");
    // A table that is already transactional comes back as it is, so there are never two histories
    // on top of each other.
    EXPECT_EQ(TransactionalTable::wrapIfTable(wrapped), wrapped);
    // Without write access there is nothing to keep a history for, and the caller gets its own
    // object back.
    memory->originalSource()->dataSourceDefinition()->setAccessMode(Access_ReadOnly);
    EXPECT_EQ(TransactionalTable::wrapIfTable(memory), memory);
}

// Steps of a user's history: i inserts (values 100, 101, ...), m changes
// row 0 (values 50, 51, ...), d deletes rows 1 and 2 in one step, u undoes,
// r redoes. The table shows the values left; a second run over the same log
// recovers exactly that, undone steps included.
TEST(TransactionalTable, undoAndRedoStepThroughTheHistoryAndARecoveryEndsWhereTheUserWas)
{
    struct Case
    {
        const char *steps;
        QList<int> values;
        bool canUndo;
        bool canRedo;
    };
    // For "imuur", the insert gives 100 and the change sets row 0 to 51; two undos take both back
    // and the redo returns only the insert, so the change can still be redone. In "du" one undo
    // brings back both rows, as they were deleted in one step.
    const Case cases[] = {
        {"i", {0, 10, 20, 100}, true, false},
        {"iu", {0, 10, 20}, false, true},
        {"iur", {0, 10, 20, 100}, true, false},
        {"imu", {0, 10, 20, 100}, true, true},
        {"imuu", {0, 10, 20}, false, true},
        {"imuur", {0, 10, 20, 100}, true, true},
        {"imuui", {0, 10, 20, 104}, true, false}, // a new edit ends what could be redone
        {"d", {0}, true, false},
        {"du", {0, 10, 20}, false, true},
        {"idur", {0, 100}, true, false},
        {"u", {0, 10, 20}, false, false},
        {"iuuur", {0, 10, 20, 100}, true, false},
    };
    const auto valuesOf = [](const TransactionalTable &table) {
        QList<int> values;
        for (const FeaturePtr &feature : all(*table.select(QuerySelectAll({"value"}))))
            values << feature->getAttribute(0).toInt();
        return values;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        const QString path = norvia::testing::newScratchDir() + "/history.tab";
        Wrapped first(path);
        TransactionalTable &table = *first.table;
        int historyChanges = 0;
        QObject::connect(&table, &TransactionalTable::historyChanged, [&historyChanges] { ++historyChanges; });
        // Counts each step, undo and redo included: the last insert of "imuui" is step 4 and gets
        // 104. No two edits of a case share a value.
        int counter = 0;
        for (const char *step = c.steps; *step; ++step, ++counter) {
            switch (*step) {
            case 'i': {
                auto feature = std::make_shared<Feature>(table.tableSchema(), FeatureId());
                feature->setAttribute("value", 100 + counter);
                table.insertFeature(feature);
                break;
            }
            case 'm': {
                auto feature = std::make_shared<Feature>(table.tableSchema(), 0, QVector<QVariant>{"row 0", 0});
                feature->setAttribute("value", 50 + counter);
                table.modifyFeature(feature);
                break;
            }
            case 'd':
                table.deleteFeatures({1, 2});
                break;
            case 'u':
                table.undo();
                break;
            case 'r':
                table.redo();
                break;
            }
        }
        EXPECT_EQ(valuesOf(table), c.values);
        EXPECT_EQ(table.canUndo(), c.canUndo);
        EXPECT_EQ(table.canRedo(), c.canRedo);
        // Only the case "u" ends with neither undo nor redo possible, and it must not have sent
        // the signal at all.
        EXPECT_EQ(historyChanges > 0, c.canUndo || c.canRedo) << "a step that changes nothing says nothing";

        // Opened on the same log while the first table still exists. For "imuu" the log has to
        // convey the two undos as well, or the insert and the change would come back.
        Wrapped second(path);
        second.table->recoverHistory();
        EXPECT_EQ(valuesOf(*second.table), c.values);
        EXPECT_EQ(second.table->canUndo(), c.canUndo);
    }
}

TEST(TransactionalTable, aSaveEndsTheHistoryAndAReadOnlyTableHasNone)
{
    Wrapped wrapped(norvia::testing::newScratchDir() + "/end.tab");
    runEdit(*wrapped.table, 0);
    runEdit(*wrapped.table, 1);
    // Two edits, two steps; the save puts the index back to 0, and undo() can't reach behind it.
    EXPECT_EQ(wrapped.table->currentChangeIndex(), 2);
    wrapped.table->saveChanges();
    EXPECT_EQ(wrapped.table->currentChangeIndex(), 0);
    EXPECT_FALSE(wrapped.table->canUndo());
    wrapped.table->undo(); // nothing to revert: the saved rows stay
    EXPECT_EQ(wrapped.memory->rows().size(), 4u);
    EXPECT_EQ(wrapped.table->count(QuerySelectAll()), 4u);

    // Makes a step that could be undone, so that canUndo() turning false can come only from the
    // read-only state.
    runEdit(*wrapped.table, 2);
    wrapped.table->setReadOnly(true);
    EXPECT_FALSE(wrapped.table->canUndo());
    EXPECT_THROW(wrapped.table->deleteFeatures({0}), err::UnsupportedOperation);
}

} // namespace
