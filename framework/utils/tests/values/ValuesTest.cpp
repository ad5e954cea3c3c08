/*
 * Checks page ranges, two kinds of cursor and the ordering of QVariant values. Both cursors start
 * before their first item, so moveNext() has to succeed before item() is read. SignalingIterator
 * wraps another iterator, here a small vector-backed one, and adds progress signals and
 * cancelling. The ordering test compares all pairs of an ascending list in both directions.
 */
#include "norvia/utils/Compare.h"
#include "norvia/utils/InMemorySequence.h"
#include "norvia/utils/Iterator.h"
#include "norvia/utils/PageRange.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace norvia::utils;

TEST(PageRange, CroppingAndTheWholeRange)
{
    EXPECT_TRUE(PageRange().isAll());
    EXPECT_TRUE(PageRange(0, -1).isAll());
    struct Case { PageRange range; quint64 size; PageRange cropped; };
    // A range keeps only what lies inside the size: 5 pages from 8 of 10 leave 2. A start past the
    // end moves to the end with a count of 0, so 12 becomes 10.
    const Case cases[] = {
        {PageRange(), 10, PageRange(0, 10)},
        {PageRange(3, 4), 10, PageRange(3, 4)},
        {PageRange(8, 5), 10, PageRange(8, 2)},
        {PageRange(12, 5), 10, PageRange(10, 0)},
        {PageRange(5, PageRange::All), 10, PageRange(5, 5)},
    };
    for (const auto &c : cases) {
        const PageRange r = c.range.croppedToSize(c.size);
        EXPECT_EQ(r, c.cropped) << c.range.first << "+" << c.range.count;
    }
    // An open count keeps the end open; the start is not added to it.
    EXPECT_EQ(PageRange(5, PageRange::All).end(), PageRange::All);
}

namespace {

class VectorIterator : public Iterator<int>
{
public:
    explicit VectorIterator(std::vector<int> items) : m_items(std::move(items)) {}
    int item() const override { return m_items[m_pos]; }
    // Once past the last item the position stays at the size, so further calls keep returning
    // false. An empty vector ends on the first call.
    bool moveNext() override
    {
        if (m_pos + 1 >= m_items.size()) {
            m_pos = m_items.size();
            return false;
        }
        ++m_pos;
        return true;
    }
    bool atEnd() const override { return m_pos >= m_items.size(); }

private:
    std::vector<int> m_items;
    // Stands before the first item: adding 1 wraps the unsigned value to 0.
    std::size_t m_pos = std::size_t(-1);
};

} // namespace

TEST(SignalingIterator, EmitsEveryStepAndStopsOnCancel)
{
    // A step of 3 emits moved at items 3 and 6, with the count so far as its argument.
    SignalingIterator<int> it(std::make_unique<VectorIterator>(std::vector<int>{1, 2, 3, 4, 5, 6, 7}), 3);
    QSignalSpy moved(&it, &SignalingIteratorBase::moved);
    std::vector<int> seen;
    while (it.moveNext()) {
        seen.push_back(it.item());
        // Cancelling takes effect on the next moveNext(), so 6 is still collected and 7 is never
        // reached.
        if (it.item() == 6)
            it.cancel();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved[0][0].toInt(), 3);
    EXPECT_EQ(moved[1][0].toInt(), 6);
    EXPECT_TRUE(it.atEnd());
    EXPECT_LT(it.counter(), 0);

    // Without a source the iterator starts out cancelled, and no call needs one.
    SignalingIterator<int> none(nullptr);
    EXPECT_TRUE(none.isCanceled());
    EXPECT_TRUE(none.atEnd());
    EXPECT_FALSE(none.moveNext());
}

TEST(Compare, TotalOrderOfValues)
{
    // As doubles, bigS - 1 and bigS both become 2^63, so their rows pass only if integers are
    // compared exactly.
    const qulonglong bigU = std::numeric_limits<qulonglong>::max();
    const qlonglong bigS = std::numeric_limits<qlonglong>::max();
    // Each row is strictly below the next.
    const std::vector<QVariant> ascending = {
        QVariant(),
        QVariant(false),
        QVariant(true),
        QVariant(std::nan("")),
        QVariant(qlonglong(std::numeric_limits<qlonglong>::min())),
        QVariant(-2.5),
        QVariant(int(-2)),
        QVariant(uint(3)),
        QVariant(3.5),
        QVariant(bigS - 1),
        QVariant(bigS),
        QVariant(bigU),
        QVariant(QStringLiteral("A")),
        QVariant(QStringLiteral("a")),
        QVariant(QStringLiteral("b")),
        QVariant(QByteArray("a")),
        QVariant(QDate(2020, 1, 1)),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        EXPECT_EQ(compare(ascending[i], ascending[i]), 0) << i;
        // Checking each pair, not just neighbours, also catches an order that is not transitive
        // across kinds, such as NaN against strings.
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_LT(compare(ascending[i], ascending[j]), 0) << i << " < " << j;
            EXPECT_GT(compare(ascending[j], ascending[i]), 0) << j << " > " << i;
        }
    }
    // Integers of any width and whole doubles are one kind.
    EXPECT_EQ(compare(QVariant(int(7)), QVariant(qulonglong(7))), 0);
    // A numeric type alone does not separate values: 7 and 7.0 compare equal.
    EXPECT_EQ(compare(QVariant(qlonglong(7)), QVariant(7.0)), 0);
    // 2^63 + 1 and 2^63 differ, though equal as doubles.
    EXPECT_LT(compare(QVariant(qulonglong(1) << 63), QVariant((qulonglong(1) << 63) + 1)), 0);
}

TEST(InMemorySequence, WalksBothWaysFromBeforeTheFirst)
{
    InMemorySequence<int> seq(QVector<int>{10, 20, 30});
    EXPECT_TRUE(seq.atBegin());
    EXPECT_FALSE(seq.atEnd());
    QVector<int> forward, backward;
    while (seq.moveNext())
        forward << seq.item();
    EXPECT_TRUE(seq.atEnd());
    EXPECT_FALSE(seq.moveNext());
    // The cursor now stands past the last item, so the first step back lands on 30 and nothing is
    // skipped.
    while (seq.movePrevious())
        backward << seq.item();
    EXPECT_TRUE(seq.atBegin());
    EXPECT_EQ(forward, (QVector<int>{10, 20, 30}));
    EXPECT_EQ(backward, (QVector<int>{30, 20, 10}));

    InMemorySequence<int> empty;
    // A failed step on an empty sequence still moves the cursor to the end.
    EXPECT_FALSE(empty.moveNext());
    EXPECT_TRUE(empty.atEnd());
}
