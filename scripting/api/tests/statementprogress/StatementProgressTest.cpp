// The progress of a Delete or Update statement of a script: a step per
// feature read, and a cancel that leaves the table as it was.

#include "../../../../framework/core/tests/dp_support/MemoryTable.h"

#include <norvia/Gui.h>
#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/python/core/dp/StatementEdits.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace dp = norvia::python::core::dp;
using norvia::concurrent::ProgressHandler;
using norvia::dp::fixtures::MemoryTable;

namespace {

// Each test gets fresh tables in a new scratch directory, so edits made by one test can't show in
// another.
struct StatementProgressTest : ::testing::Test
{
    void SetUp() override
    {
        // Five features whose values are 0, 10, 20, 30 and 40, the list the cancel test expects to
        // find unchanged.
        memory = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/memory.tab", 5);
        table = std::make_shared<norvia::dp::TransactionalTable>(
            memory, norvia::dp::TransactionalTable::generateLogFileName(*memory));
        // The statement below names its table "memory", so this name has to agree with it.
        table->setName(QStringLiteral("memory"));
    }

    // Reads through the transactional table and not the one beneath it, so edits that are still
    // pending there are seen as well.
    QList<int> values() const
    {
        QList<int> result;
        dp::ShadowFeatureIterator features = dp::selectAll(*table);
        while (features.moveNext())
            result.append(features.item().value(QStringLiteral("value")).toInt());
        return result;
    }

    // Declared first, so it exists before SetUp makes the tables and is destroyed after them.
    std::unique_ptr<norvia::Gui> gui = std::make_unique<norvia::Gui>();
    std::shared_ptr<MemoryTable> memory;
    std::shared_ptr<norvia::dp::TransactionalTable> table;
};

// Of 0, 10, 20, 30 and 40 the condition picks the last three, which become 21, 31 and 41.
const QString statement = QStringLiteral("Update memory Set value = value + 1 Where value >= 20");

} // namespace

TEST_F(StatementProgressTest, StepsOncePerFeatureOverTheTablesCount)
{
    const auto progress = std::make_shared<ProgressHandler>();
    // The result counts the features changed, 3, while the progress counts those read, 5.
    EXPECT_EQ(dp::runEditStatement(statement, {table}, norvia::sql::SqliteDialect, progress), 3);
    EXPECT_EQ(progress->progressRange().max, 5);
    EXPECT_EQ(progress->progress(), 5);
    EXPECT_TRUE(progress->isFinished());
    EXPECT_EQ(values(), (QList<int>{0, 10, 21, 31, 41}));
}

TEST_F(StatementProgressTest, ACancelWhileTheFeaturesAreReadChangesNothing)
{
    const auto progress = std::make_shared<ProgressHandler>();
    // The direct connection runs the lambda inside the signal's emission, so the cancel is already
    // set when the statement goes on to its next feature. A queued call would need an event loop,
    // which this test doesn't run.
    QObject::connect(
        progress.get(), &ProgressHandler::progressChanged, progress.get(),
        [&](double done) {
            if (done >= 3)
                progress->cancel();
        },
        Qt::DirectConnection);
    std::string error = "none";
    try {
        dp::runEditStatement(statement, {table}, norvia::sql::SqliteDialect, progress);
    } catch (const std::exception &e) {
        error = e.what();
    }
    EXPECT_NE(error.find("The statement was cancelled"), std::string::npos) << error;
    // By the third step the feature with value 20, which meets the condition, has been read. That
    // it keeps its value shows that no edit is applied while reading is still going on.
    EXPECT_EQ(progress->progress(), 3);
    EXPECT_TRUE(progress->isFinished());
    EXPECT_EQ(values(), (QList<int>{0, 10, 20, 30, 40}));
    EXPECT_FALSE(table->hasChanges());
}
