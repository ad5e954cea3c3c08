/*
 * Drives a SelectionManager through replace, extend and shrink, and compares the signals, the ids
 * left selected and the change record after each edit. A listener writes the signals down in the
 * order they arrive, and its list is cleared before an edit that is judged by itself. The manager
 * selects from one table at a time and the steps of a test build on each other, so moving one
 * changes what the next must expect.
 */
#include "../dp_support/MemoryTable.h"

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/testing/TestSupport.h>


#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvia;
using namespace norvia::dp;
using norvia::dp::fixtures::MemoryTable;

namespace {

// Each table gets a scratch directory of its own. They are shared pointers because the manager's
// edits take them so.
struct Tables
{
    std::shared_ptr<MemoryTable> roads = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/roads.tab");
    std::shared_ptr<MemoryTable> rivers = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/rivers.tab");
};

// What the manager announced, in order: "added", "changed", "record", "removed".
struct Heard
{
    // The lambdas hold this and are connected without a context object, so a Heard must stay in
    // place and outlive every signal it may receive.
    explicit Heard(SelectionManager &manager)
    {
        QObject::connect(&manager, &SelectionManager::tableAdded, [this](auto &&) { order.append("added"); });
        QObject::connect(&manager, &SelectionManager::tableRemoved, [this](auto &&) { order.append("removed"); });
        QObject::connect(&manager, &SelectionManager::changed, [this](auto &&) { order.append("changed"); });
        QObject::connect(&manager, &SelectionManager::selectionChanged, [this](const SelectionChangeInfo &info) {
            order.append("record");
            last = info;
        });
    }
    QStringList order;
    SelectionChangeInfo last;
};

QList<FeatureId> ids(std::initializer_list<int> values)
{
    QList<FeatureId> result;
    for (int value : values)
        result.append(value);
    return result;
}

TEST(SelectionEdits, replaceExtendAndShrinkKeepOneTableAndRecordWhatChanged)
{
    Tables t;
    SelectionManager manager;
    Heard heard(manager);
    QObject sender;

    manager.replace(t.roads, ids({3, 1, 2, 3}), {}, &sender);
    EXPECT_EQ(heard.order, (QStringList{"added", "changed", "record"}));
    // The ids came in as 3, 1, 2, 3 and are held sorted, without the repeat.
    EXPECT_EQ(manager.selection(t.roads.get()), ids({1, 2, 3}));
    EXPECT_EQ(heard.last.table, t.roads.get());
    EXPECT_EQ(heard.last.sender, &sender);

    // The same table: no new table, and the record names the ids dropped.
    heard.order.clear();
    manager.replace(t.roads, ids({2}));
    EXPECT_EQ(heard.order, (QStringList{"changed", "record"}));
    EXPECT_EQ(heard.last.otherTable, t.roads.get());
    EXPECT_EQ(heard.last.other, ids({1, 3}));

    heard.order.clear();
    manager.extend(t.roads, ids({2, 5}));
    EXPECT_EQ(heard.order, (QStringList{"changed", "record"}));
    // 2 was already selected and 5 is new, so the result has each once. Unlike replace, extend
    // does not switch tables: for rivers it throws.
    EXPECT_EQ(manager.selection(t.roads.get()), ids({2, 5}));
    EXPECT_EQ(heard.last.other, ids({2}));
    EXPECT_THROW(manager.extend(t.rivers, ids({1})), std::runtime_error);

    // Another table's ids are none of the selection's business.
    heard.order.clear();
    manager.shrink(t.rivers, ids({2}));
    EXPECT_TRUE(heard.order.isEmpty());

    // Another table takes the selection over; the record holds the previous one.
    manager.replace(t.rivers, ids({0}));
    EXPECT_TRUE(manager.selection(t.roads.get()).isEmpty());
    // The list was still empty after the shrink that did nothing, so it holds this one edit.
    // "changed" comes twice as two tables are affected, and "removed" is not sent for the table
    // that was replaced.
    EXPECT_EQ(heard.order, (QStringList{"added", "changed", "changed", "record"}));
    EXPECT_EQ(heard.last.otherTable, t.roads.get());
    EXPECT_EQ(heard.last.other, ids({2, 5}));

    heard.order.clear();
    manager.shrink(t.rivers, ids({0, 7}));
    // 7 was not selected and is ignored. With 0 the last id goes, so the table itself leaves the
    // selection, announced after the record.
    EXPECT_EQ(heard.order, (QStringList{"changed", "record", "removed"}));
    EXPECT_TRUE(manager.isEmpty());
    EXPECT_EQ(manager.selectedTable(), nullptr);
    // An empty selection has no table to extend.
    EXPECT_THROW(manager.extend(t.rivers, ids({1})), std::runtime_error);
}

TEST(SelectionEdits, progressCountsTheIdsAndACancelLeavesTheSelectionAsItWas)
{
    Tables t;
    SelectionManager manager;
    manager.replace(t.roads, ids({1}));

    auto progress = std::make_shared<concurrent::ProgressHandler>();
    QStringList messages;
    QObject::connect(progress.get(), &concurrent::ProgressHandler::messageChanged,
                     [&](const QString &message) { messages.append(message); });
    QList<FeatureId> many;
    // A thousand entries with 400 different values, 0 to 399. The last message must count the ids
    // kept, 400, not the entries read.
    for (int i = 0; i < 1000; ++i)
        many.append(i % 400);
    manager.replace(t.roads, many, progress);
    EXPECT_EQ(manager.selection(t.roads.get()).size(), 400);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Получено записей: 400"));

    // Connected only now, so the two edits above are not in its list and any signal from the
    // cancelled ones would show.
    Heard heard(manager);
    progress->cancel();
    using Edit = void (SelectionManager::*)(const std::shared_ptr<Table> &, const QList<FeatureId> &,
                                            const concurrent::ProgressHandlerPtr &, QObject *);
    // Both edits have the same signature, so one loop can run them through a member pointer. A
    // handler already cancelled makes them return quietly: no exception, no signal, and the 400
    // ids still in place.
    for (Edit edit : {Edit(&SelectionManager::replace), Edit(&SelectionManager::extend)}) {
        (manager.*edit)(t.roads, ids({500, 501}), progress, nullptr);
        EXPECT_EQ(manager.selection(t.roads.get()).size(), 400);
    }
    EXPECT_TRUE(heard.order.isEmpty());
}

} // namespace
