// Records read ahead on reader threads read back as the table reads them
// itself: in any order, kept already or not, out of range, from a file cut
// short after the opening, with a read-ahead dropped midway or two at once.

#include <norvia/dbf/DbfReadAhead.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/RandomFile.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

using namespace dbf;
using norvia::utils::RandomFile;
using norvia::utils::RandomFileSetup;
using norvia::testing::newScratchDir;

namespace {

constexpr int Rows = 2000;

// The last text is 0 to 49 letters long, so it fits its 60 bytes and is empty for each 50th row.
// Row 53 gives "row 53", 368 and "bbb".
QVector<QVariant> values(int row)
{
    return {QStringLiteral("row %1").arg(row), row * 7 - 3, QString(row % 50, QLatin1Char('a' + row % 26))};
}

// Marks rows 3, 14, 25 and so on as deleted. The table owns the file and closes it on return, so
// the path can be opened at once.
QString writeTable(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("rows.dbf"));
    DbfTable table(new QFile(path));
    table.destroyDeviceAtExit(true);
    DbfSchema schema;
    schema.append(DbfColumn(DbfFieldDescriptor(QStringLiteral("name"), 'C', 20, 0), DbfStringConverter::instance()));
    // openReader() sets no converters, so the tests compare one reader with another and not with
    // values().
    schema.append(DbfColumn(DbfFieldDescriptor(QStringLiteral("i"), 'C', 8, 0), DbfIntConverter::instance()));
    schema.append(DbfColumn(DbfFieldDescriptor(QStringLiteral("note"), 'C', 60, 0), DbfStringConverter::instance()));
    EXPECT_TRUE(table.create(schema));
    for (int row = 0; row < Rows; ++row)
        EXPECT_TRUE(table.appendRecord(DbfRecord(-1, values(row), row % 11 == 3)));
    return path;
}

// A read-only table as the TAB provider opens its DAT files.
std::unique_ptr<DbfTable> openReader(const QString &path)
{
    RandomFileSetup setup(1, 8, 16, 1000);
    setup.directRandomReads = true;
    auto table = std::make_unique<DbfTable>(new RandomFile(path, 4096, setup));
    table->destroyDeviceAtExit(true);
    EXPECT_TRUE(table->open(QIODevice::ReadOnly));
    // The budget exceeds the whole table: 2000 records of 1 + 20 + 8 + 60 = 89 bytes make 178000
    // bytes.
    table->keepRecordsReadAtRandom(qint64(1) << 20);
    return table;
}

// Holds the error next to the record so that failed reads can be compared as well as good ones.
struct Outcome
{
    bool read = false;
    DbfRecord record;
    int error = NoError;
};

// Clears the error afterwards; it would otherwise stick and be reported for the rows that follow.
Outcome readRow(DbfTable &table, int row)
{
    Outcome outcome;
    outcome.read = table.readRecord(row, outcome.record);
    outcome.error = table.errorCode();
    table.resetError();
    return outcome;
}

void expectSame(const Outcome &actual, const Outcome &expected, int row)
{
    SCOPED_TRACE(row);
    EXPECT_EQ(actual.read, expected.read);
    EXPECT_EQ(actual.error, expected.error);
    // The record means something only if both reads worked; for a failed one the result and the
    // error code are enough.
    if (actual.read && expected.read) {
        EXPECT_EQ(actual.record.values(), expected.record.values());
        EXPECT_EQ(actual.record.isDeleted(), expected.record.isDeleted());
        EXPECT_EQ(actual.record.row(), expected.record.row());
    }
}

// Posts the rows in batches of at most `batch`, takes each batch back in
// order (after a pause that lets the readers finish, or at once) and reads
// every row taken.
std::vector<Outcome> readAhead(DbfTable &table, const QVector<int> &rows, int batch, bool pause)
{
    auto ahead = DbfReadAhead::create(table);
    // ASSERT_NE cannot be used in a function that returns a value, so a null read-ahead gives an
    // empty list, which callers catch by its size.
    EXPECT_NE(ahead, nullptr);
    std::vector<Outcome> outcomes;
    if (!ahead)
        return outcomes;
    // The last batch may be shorter: 400 rows in batches of 7 make 57 full ones and one of a
    // single row.
    for (int first = 0; first < rows.size(); first += batch) {
        const int end = std::min(int(rows.size()), first + batch);
        for (int i = first; i < end; ++i)
            ahead->post(rows[i]);
        EXPECT_EQ(ahead->pending(), end - first);
        if (pause)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int i = first; i < end; ++i) {
            // Rows have to come back in the order posted, whichever read ends first. The table
            // reads each row right after it is taken, before the next take().
            EXPECT_EQ(ahead->take(), rows[i]);
            outcomes.push_back(readRow(table, rows[i]));
        }
    }
    return outcomes;
}

// The tests share one file written once for the suite, so a test that cuts a file or opens it for
// writing works on a copy.
class DbfReadAheadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_path = new QString(writeTable(newScratchDir())); }
    static void TearDownTestSuite() { delete s_path; }

    static inline QString *s_path = nullptr;
};

} // namespace

TEST_F(DbfReadAheadTest, RowsReadAheadReadAsTheTableReadsThem)
{
    // The fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random(11);
    QVector<int> scattered, repeated, withOutOfRange, forward;
    for (int i = 0; i < 700; ++i)
        scattered.append(int(random() % Rows));
    // 400 draws from only 40 rows, so the same row is often posted again while it is still pending
    // or already kept.
    for (int i = 0; i < 200; ++i)
        repeated << int(random() % 40) << int(random() % 40);
    // Rows -1, 2000 and 2007 do not exist. They must pass through post() and take() like the
    // others and then fail just as they do in the reference table.
    withOutOfRange = {5, -1, Rows, Rows - 1, 0, Rows + 7, 1200};
    for (int row = 300; row < 500; ++row)
        forward.append(row);
    const struct
    {
        const char *name;
        QVector<int> rows;
    } walks[] = {{"scattered", scattered},
                 {"repeated", repeated},
                 {"out of range", withOutOfRange},
                 {"forward", forward}};
    const auto reference = openReader(*s_path);
    for (const auto &walk : walks) {
        for (int batch : {1, 7, DbfReadAhead::Depth}) {
            for (bool pause : {false, true}) {
                // A pause after each single row would add up: 700 scattered rows at 2 ms take 1.4
                // seconds.
                if (pause && batch == 1)
                    continue;
                for (bool keptFirst : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << walk.name << ", batch " << batch << (pause ? ", pause" : "")
                                                      << (keptFirst ? ", every other row kept first" : ""));
                    const auto table = openReader(*s_path);
                    if (keptFirst) {
                        // Reading every other entry beforehand mixes rows the table may already
                        // hold with rows the readers must fetch.
                        for (int i = 0; i < walk.rows.size(); i += 2)
                            readRow(*table, walk.rows[i]);
                    }
                    const std::vector<Outcome> outcomes = readAhead(*table, walk.rows, batch, pause);
                    // Stops here on a size mismatch, because the loop below indexes outcomes by
                    // the walk's positions.
                    ASSERT_EQ(outcomes.size(), size_t(walk.rows.size()));
                    for (int i = 0; i < walk.rows.size(); ++i)
                        expectSame(outcomes[size_t(i)], readRow(*reference, walk.rows[i]), walk.rows[i]);
                }
            }
        }
    }
}

// Rows the file no longer holds after the opening read as a table of the
// same opening reads them itself (the readers' reads come short).
TEST_F(DbfReadAheadTest, AFileCutShortReadsAsWithoutReadingAhead)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("cut.dbf"));
    ASSERT_TRUE(QFile::copy(*s_path, path));
    // Both tables are opened before the cut, so they keep counting 2000 rows. Opened afterwards,
    // they would lower the count to what the file holds and reject the lost rows by range alone.
    const auto table = openReader(path);
    const auto reference = openReader(path);
    QFile file(path);
    const int recordLength = table->schema().recordLength();
    // Removes 8944 bytes, the end mark included. Rows 0 to 1898 stay whole, row 1899 keeps 46 of
    // its 89 bytes, and the 100 rows behind it are gone.
    ASSERT_TRUE(file.resize(file.size() - 100 * qint64(recordLength) - recordLength / 2));
    QVector<int> rows;
    // Alternates rows near the end with rows from the start: 1999, 0, 1996, 3 and so on. The first
    // 34 end rows are lost and the other 16 are whole, so short and full reads mix in a batch.
    for (int row = Rows - 1; row >= Rows - 150; row -= 3)
        rows << row << Rows - 1 - row;
    const std::vector<Outcome> outcomes = readAhead(*table, rows, DbfReadAhead::Depth, true);
    ASSERT_EQ(outcomes.size(), size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        expectSame(outcomes[size_t(i)], readRow(*reference, rows[i]), rows[i]);
}

// A read-ahead dropped with rows posted leaves the readers to the next one;
// while one has them, another reads its rows itself.
TEST_F(DbfReadAheadTest, DroppedAndSideBySideReadAheadsGiveTheirRows)
{
    const auto reference = openReader(*s_path);
    // 7919 shares no factor with 2000, so the first 2000 rows of this sequence do not repeat. They
    // run 0, 1919, 1838, 1757, far from file order.
    QVector<int> rows;
    for (int i = 0; i < 3 * DbfReadAhead::Depth; ++i)
        rows.append(int((qint64(i) * 7919) % Rows));
    // Drops the read-ahead after taking 0, 20 and 40 rows, with the rest still posted.
    for (int drop = 0; drop < 3; ++drop) {
        const auto table = openReader(*s_path);
        auto ahead = DbfReadAhead::create(*table);
        ASSERT_NE(ahead, nullptr);
        for (int i = 0; i < DbfReadAhead::Depth; ++i)
            ahead->post(rows[i]);
        for (int i = 0; i < drop * 20; ++i)
            ahead->take();
        ahead.reset();
    }
    const auto first = openReader(*s_path);
    const auto second = openReader(*s_path);
    // Declared after their tables, so both read-aheads are destroyed before the tables they work
    // on.
    auto one = DbfReadAhead::create(*first);
    auto other = DbfReadAhead::create(*second);
    for (int i = 0; i < rows.size(); i += DbfReadAhead::Depth) {
        // The posts of the two are interleaved, the second walking the list from its end, so each
        // table must get its own rows and not the other's.
        for (int k = i; k < i + DbfReadAhead::Depth; ++k) {
            one->post(rows[k]);
            other->post(rows[rows.size() - 1 - k]);
        }
        EXPECT_TRUE(one->full());
        for (int k = i; k < i + DbfReadAhead::Depth; ++k) {
            ASSERT_EQ(one->take(), rows[k]);
            expectSame(readRow(*first, rows[k]), readRow(*reference, rows[k]), rows[k]);
            const int otherRow = rows[rows.size() - 1 - k];
            ASSERT_EQ(other->take(), otherRow);
            expectSame(readRow(*second, otherRow), readRow(*reference, otherRow), otherRow);
        }
    }
}

// Only read-only RandomFile tables that keep records read at random read ahead.
TEST_F(DbfReadAheadTest, OnlyReadOnlyKeepingTablesReadAhead)
{
    // Each of the four cases breaks one condition and meets the others, so a null result points to
    // that condition. Here the device is a plain QFile.
    DbfTable plain(new QFile(*s_path));
    plain.destroyDeviceAtExit(true);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    plain.keepRecordsReadAtRandom(qint64(1) << 20);
    EXPECT_EQ(DbfReadAhead::create(plain), nullptr);

    const auto keepingNothing = openReader(*s_path);
    // A budget of 0 switches keeping off on a reader that otherwise qualifies.
    keepingNothing->keepRecordsReadAtRandom(0);
    EXPECT_EQ(DbfReadAhead::create(*keepingNothing), nullptr);

    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("writable.dbf"));
    ASSERT_TRUE(QFile::copy(*s_path, path));
    // The device is a RandomFile and rows are kept, but the table is opened for writing too.
    DbfTable writable(new RandomFile(path));
    writable.destroyDeviceAtExit(true);
    ASSERT_TRUE(writable.open(QIODevice::ReadWrite));
    writable.keepRecordsReadAtRandom(qint64(1) << 20);
    EXPECT_EQ(DbfReadAhead::create(writable), nullptr);

    // Has the right device and a budget, but open() is not called.
    DbfTable closed(new RandomFile(*s_path));
    closed.destroyDeviceAtExit(true);
    closed.keepRecordsReadAtRandom(qint64(1) << 20);
    EXPECT_EQ(DbfReadAhead::create(closed), nullptr);
}
