// Every row of a large table read on several threads: the features, their
// order and their values are those of the walk on one thread, features kept
// across steps stay as they were read, and a walk left early ends.

#include "TabReadSupport.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Plain values compare as they are; a geometry by its point, a style by isEqual.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const auto left = a.value<serialization::SerializablePtr>();
    const auto right = b.value<serialization::SerializablePtr>();
    if (!left || !right)
        return a == b;
    const auto *p = dynamic_cast<const geometry::PointImpl *>(left.get());
    const auto *q = dynamic_cast<const geometry::PointImpl *>(right.get());
    if (p || q)
        return p && q && p->point() == q->point();
    const auto *s = dynamic_cast<const render::Style *>(left.get());
    const auto *t = dynamic_cast<const render::Style *>(right.get());
    return s && t && s->isEqual(t);
}

::testing::AssertionResult sameFeature(const dp::Feature &a, const dp::Feature &b)
{
    if (a.id() != b.id() || a.count() != b.count())
        return ::testing::AssertionFailure() << "row " << a.id().toInt() << " against " << b.id().toInt();
    for (int i = 0; i < a.count(); ++i)
        if (!sameValue(a.getAttribute(i), b.getAttribute(i)))
            return ::testing::AssertionFailure() << "row " << a.id().toInt() << " attribute " << i << ": "
                                                 << a.getAttribute(i).toString().toStdString() << " against "
                                                 << b.getAttribute(i).toString().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(TabParallelCursor, EveryRowIsWhatTheWalkOnOneThreadGives)
{
    const int rows = 3 * TabTableParallelCursor::SmallestTable + 77;
    const QString path = writePointTable(newScratchDir(), "many", rows);
    QString dat = path;
    dat.replace(QStringLiteral(".tab"), QStringLiteral(".dat"));
    // Deleted rows at a chunk's start and end, and inside one.
    const int chunk = TabTableParallelCursor::ChunkRows;
    markDeleted(dat, {0, chunk - 1, chunk, 5 * chunk + 17, rows - 1});
    const OpenedTab parallel = openTab(path, dp::Access_ReadOnly);
    const OpenedTab serial = openTab(path, dp::Access_ReadOnly);
    ASSERT_TRUE(parallel.table && serial.table);
    // A chosen cursor type walks on one thread.
    serial.table->setCursorType(TabTableCursorFactory::Reader);

    const QStringList all = parallel.table->tableSchema().names();
    struct Case
    {
        QStringList names;
        int features;
    };
    // Geometry alone reads no DAT record: deleted rows with an object come too, on both walks.
    const Case cases[] = {{all, rows - 5}, {{QStringLiteral("num"), QStringLiteral("name")}, rows - 5},
                          {{QStringLiteral("object")}, rows}};
    for (const auto &[names, features] : cases) {
        SCOPED_TRACE(names.join(QLatin1Char(',')).toStdString());
        auto ours = parallel.table->select(dp::QuerySelectAll(names));
        ASSERT_TRUE(dynamic_cast<TabTableParallelCursor *>(ours.get()));
        auto reference = serial.table->select(dp::QuerySelectAll(names));
        ASSERT_FALSE(dynamic_cast<TabTableParallelCursor *>(reference.get()));
        std::vector<std::pair<dp::FeaturePtr, dp::Feature>> kept;
        int count = 0;
        while (reference->moveNext()) {
            ASSERT_TRUE(ours->moveNext()) << "after " << count;
            ASSERT_TRUE(sameFeature(*ours->item(), *reference->item()));
            // Kept features are read into by no later row.
            if (count++ % 997 == 0)
                kept.emplace_back(ours->item(), *reference->item());
        }
        EXPECT_FALSE(ours->moveNext());
        EXPECT_TRUE(ours->atEnd());
        EXPECT_FALSE(ours->item());
        EXPECT_EQ(count, features);
        for (const auto &[held, read] : kept)
            EXPECT_TRUE(sameFeature(*held, read));
    }

    // A walk left after a few rows, or before its first, ends at once.
    for (int steps : {0, 3, chunk + 5}) {
        auto cursor = parallel.table->select(dp::QuerySelectAll(all));
        for (int i = 0; i < steps; ++i)
            ASSERT_TRUE(cursor->moveNext());
    }
}
