// Two programs changing one table at once: two forked children start each
// change together. Every change holds the table's named lock, so the files
// end as one whole change or one after the other: GDAL opens them, the
// consistency check is clean, and no change shows in part.

#include "../rewrite/RewriteSupport.h"

#include <norvia/tab/check/TabDbfFeatureChecker.h>

#include <norvia/utils/Exceptions.h>
#include <norvia/utils/NamedMutex.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Runs the operations listed in changes() against one small point table from several processes and
// judges the files left on disk. Each entry pairs an operation with a function that counts its
// marks in the rows GDAL reads. The first test races every pair of changes in forked children, the
// second keeps the table's lock in the parent while a change is tried, and the third lets a child
// change the files between the parent's read and its save. startChild() reduces a child's outcome
// to an exit code, since exceptions cannot cross the process boundary.
const QString Base = QStringLiteral("points");
constexpr int Records = 12;

// On the calling thread: a forked child has no threads of the task pool its parent may have started.
dp::FeatureIdMap saveEdits(TabTable &table, const dp::HistorySnapshot &snapshot)
{
    dp::SaveInfo info;
    info.snapshot = snapshot;
    return table.saveWithStrategy(info, concurrent::ProgressHandler::neverCanceled());
}

// In the forked runs `run` executes in the child and `marks` in the parent after the child has
// ended, so the files are the only link between them. The saves mark separate rows: 1 for the
// in-place save, 4 to 11 for the rewriting one.
struct Change
{
    const char *name;
    std::function<void(TabTable &)> run;
    // Of the change's marks in GDAL's rows: how many show, out of how many.
    std::function<std::pair<int, int>(const std::vector<GdalRow> &)> marks;
};

// Takes the first row of that name. A missing name gives -1, which equals neither 101 nor any 200
// + i, so a lost row never counts as a saved edit.
int numOf(const std::vector<GdalRow> &rows, const QString &name)
{
    for (const GdalRow &row : rows)
        if (row.fields.value(QStringLiteral("name")) == name)
            return row.fields.value(QStringLiteral("num")).toInt();
    return -1;
}

const std::vector<Change> &changes()
{
    // Built on the first call, which the tests make before they fork, so a child finds the
    // finished list in its copy of the parent's memory.
    static const std::vector<Change> list = {
        {"in-place save",
         [](TabTable &t) {
             auto f = storedFeature(t, 1);
             f->setAttribute(QStringLiteral("num"), 101);
             saveEdits(t, snapshotOf({{1, f}}));
         },
         [](const std::vector<GdalRow> &rows) { return std::make_pair(numOf(rows, QStringLiteral("n1")) == 101, 1); }},
        {"rewriting save",
         [](TabTable &t) {
             std::vector<std::pair<int, dp::FeaturePtr>> edits;
             // Edits 8 of the 12 records and gives them 204 to 211. Rows n1 to n3 stay out, as
             // other changes put their marks there.
             for (int i = 4; i < Records; ++i) {
                 auto f = storedFeature(t, i);
                 f->setAttribute(QStringLiteral("num"), 200 + i);
                 edits.emplace_back(i, f);
             }
             saveEdits(t, snapshotOf(edits));
         },
         [](const std::vector<GdalRow> &rows) {
             int shown = 0;
             for (int i = 4; i < Records; ++i)
                 shown += numOf(rows, QStringLiteral("n%1").arg(i)) == 200 + i;
             return std::make_pair(shown, Records - 4);
         }},
        {"export",
         [](TabTable &t) {
             // The table's own features, each number less by 1000: two exports one after the other still show.
             const dp::TableSchema schema = t.tableSchema();
             // The features are collected in memory first, because the export writes to the same
             // table that the cursor reads; cursor.reset() below ends that reading before the
             // export starts.
             QVector<dp::FeaturePtr> features;
             auto cursor = t.select(dp::QuerySelectAll(schema.names()));
             while (cursor->moveNext()) {
                 // A copy is edited, so the feature that the cursor handed out keeps its number.
                 auto feature = std::make_shared<dp::Feature>(*cursor->item());
                 feature->setAttribute(QStringLiteral("num"), feature->getAttribute(QStringLiteral("num")).toInt() - 1000);
                 features.append(feature);
             }
             cursor.reset();
             dp::InMemorySequence all(features);
             dp::ProviderExportContext context;
             context.sourceSchema = schema;
             context.setTargetSchema(dp::ModifiedTableSchema(schema));
             t.exportCursor(all, context);
         },
         [](const std::vector<GdalRow> &rows) {
             // Rows 2 and 3, which no other change touches.
             const int shown = (numOf(rows, QStringLiteral("n2")) < 0) + (numOf(rows, QStringLiteral("n3")) < 0);
             return std::make_pair(shown, 2);
         }},
        {"schema change",
         [](TabTable &t) {
             auto attributes = t.tableSchema().attributes();
             attributes.append(dp::AttributeDefinitionPtr(
                 new TabSimpleAttributeDefinition(QStringLiteral("extra"), dp::TabFieldType::Integer, 254, 0)));
             t.modifyTableSchema(dp::ModifiedTableSchema(attributes, {}));
         },
         [](const std::vector<GdalRow> &rows) {
             // Only the column's presence counts. If this change is paired with itself, the mark
             // reads 1 of 1 whether or not the second child managed to add `extra` again. The
             // empty() test protects front().
             return std::make_pair(int(!rows.empty() && rows.front().fields.contains(QStringLiteral("extra"))), 1);
         }},
        {"coordinate-system change",
         [](TabTable &t) { t.changeGeometryCoordsystem(dp::GeoRect(QRectF(), shippedFactory()->createFromEpsg(3857))); },
         [](const std::vector<GdalRow> &rows) {
             // Point n2 lies at (1, 0): a metre grid puts it some 111 km east; n0 at (0, 0) stays.
             int shown = 0, all = 0;
             for (const GdalRow &row : rows) {
                 if (!row.hasGeometry() || row.fields.value(QStringLiteral("name")) == QLatin1String("n0"))
                     continue;
                 // Counts the rows that ought to have moved, 11 of the 12 written. The limit of
                 // 1000 separates the two systems: longitudes in degrees end at 180, while one
                 // degree is about 111 319 m in EPSG:3857.
                 ++all;
                 shown += std::abs(row.envelope.MaxX) > 1000;
             }
             return std::make_pair(shown, all);
         }},
    };
    return list;
}

// Refused stands for err::FileInUse alone, Failed for any other std::exception. Only the outermost
// type decides, so a FileInUse nested in another exception ends as Failed.
enum Exit { Done = 0, Failed = 2, Refused = 3 };

// Runs the change in a forked child once the parent writes to `go`.
pid_t startChild(const Change &change, const QString &tab, int go)
{
    // The parent returns here with the child's pid, or with -1 if fork() failed, which callers
    // check. The child goes on below and never returns to the caller.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // read() blocks until the parent writes, and each child takes one byte whose value does not
    // matter. The table is opened only after that, so opening is part of the race too.
    char start;
    (void)!read(go, &start, 1);
    int code = Done;
    try {
        const auto opened = openTab(tab);
        change.run(*opened.table);
    } catch (const err::FileInUse &e) {
        std::fprintf(stderr, "%s: %s\n", change.name, e.what());
        code = Refused;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", change.name, e.what());
        code = Failed;
    }
    // _exit() ends the child without static destructors, exit handlers or a return into the test
    // runner, which would otherwise go on with the parent's tests in the child. The table is
    // already closed, as its scope ended with the try block.
    _exit(code);
}

// The exception's text with the texts of those nested in it.
QString messages(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    try {
        // Does nothing if no exception is nested, which ends the recursion. A nested object that
        // is not a std::exception adds no text, and what was gathered so far is returned. Two
        // levels read "outer / inner".
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        text += QStringLiteral(" / ") + messages(inner);
    } catch (...) {
    }
    return text;
}

// Opens the table afresh and runs all consistency checks; only issues of level Error fail the
// test, lower levels pass.
void expectSoundTable(const QString &tab)
{
    const auto opened = openTab(tab);
    auto map = opened.table->openMapReadFile();
    dbf::DbfTable dat = opened.table->createDbfTable(opened.table->dataFileName().absoluteFilePath(), QIODevice::ReadOnly);
    for (const auto &issue : TabDbfFeatureChecker(TabDbfFeatureChecker::CheckAll).check(*map, &dat))
        EXPECT_NE(issue.level, TabDbfFeatureChecker::Error) << issueText(issue).toStdString();
    // The DAT and MAP files each keep their own record count, so files left from two different
    // states can show up here as unequal numbers.
    EXPECT_EQ(dat.recordCount(), map->recordCount());
}

} // namespace

TEST(ConcurrentSaves, twoProgramsChangingOneTableLeaveOneWholeChangeAfterTheOther)
{
    // Called before the first fork, so the children inherit whatever it sets up.
    shippedFactory();
    const auto &list = changes();
    for (size_t a = 0; a < list.size(); ++a) {
        // Starting at b = a pairs each change with itself too and skips mirrored pairs: 5 changes
        // make 15 runs, each in a directory of its own.
        for (size_t b = a; b < list.size(); ++b) {
            SCOPED_TRACE(std::string(list[a].name) + " with " + list[b].name);
            const QString dir = newScratchDir();
            const QString tab = writePointTable(dir, Base, Records);
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            // Both children are forked before anything is written to the pipe, so the first waits
            // in read() until the second exists.
            const pid_t first = startChild(list[a], tab, go[0]);
            const pid_t second = startChild(list[b], tab, go[0]);
            ASSERT_GT(first, 0);
            ASSERT_GT(second, 0);
            (void)!write(go[1], "xx", 2);
            // The two bytes stay readable in the pipe after these closes, since the children hold
            // their own copies of the descriptors. Without the closes each run would leave two
            // descriptors open in the parent.
            close(go[0]);
            close(go[1]);
            // -1 is no exit code a child can give, so a value never filled in cannot pass for
            // Done.
            int exits[2] = {-1, -1};
            for (int i = 0; i < 2; ++i) {
                int status = 0;
                // Waiting by pid makes the order harmless: a child that ends early keeps its
                // status until it is asked for. WIFEXITED is false for one killed by a signal.
                ASSERT_EQ(waitpid(i == 0 ? first : second, &status, 0), i == 0 ? first : second);
                ASSERT_TRUE(WIFEXITED(status)) << "child " << i << " crashed";
                exits[i] = WEXITSTATUS(status);
            }
            // One may be refused or fail over the other's new files; never both.
            EXPECT_TRUE(exits[0] == Done || exits[1] == Done) << exits[0] << " " << exits[1];

            expectSoundTable(tab);
            const auto rows = gdalRows(tab);
            // Only a lower bound; the exact number is settled below, where this library's count
            // has to match GDAL's.
            EXPECT_GE(rows.size(), size_t(Records));
            const auto ours = openTab(tab, dp::Access_ReadOnly);
            EXPECT_EQ(ours.table->count(dp::QuerySelectAll()), rows.size());
            int whole = 0;
            // A change may vanish entirely under the other, but not in part. If the export follows
            // the in-place save, n1 holds 101 - 1000 = -899: the save shows 0 of 1, the export 2
            // of 2, and `whole` is 1. For a == b the same entry counts twice, which does no harm
            // as only zero fails.
            for (size_t i : {a, b}) {
                const auto [shown, all] = list[i].marks(rows);
                EXPECT_TRUE(shown == 0 || shown == all) << list[i].name << " shows in part: " << shown << " of " << all;
                whole += shown == all;
            }
            EXPECT_GT(whole, 0) << "neither change shows";
        }
    }
}

TEST(ConcurrentSaves, aChangeWhileAnotherProgramHoldsTheLockFailsWithItsMessageAndTouchesNothing)
{
    shippedFactory();
    // Limits how long a change waits for the lock, because in this test the holder does not let go
    // until the change has given up.
    TabTable::setSaveLockWait(200);
    for (const Change &change : changes()) {
        SCOPED_TRACE(change.name);
        const QString dir = newScratchDir();
        const QString tab = writePointTable(dir, Base, Records);
        // Taken before the table is opened, so a write made by opening alone would also show in
        // the comparison at the end.
        const auto before = directoryBytes(dir);
        // Declared in the loop body, so the lock is held through the change and the comparison and
        // let go before the next round. Its name comes from the table's .$rb path and has to be
        // the one TabTable uses, or the two would not meet.
        utils::NamedMutex held;
        ASSERT_TRUE(held.open(TabTable::rollbackLockName(QFileInfo(QDir(dir).filePath(Base + QStringLiteral(".$rb")))))
                    && held.tryLock());
        // Opening stands outside the try: the held lock must not hinder opening a table, only
        // changing it.
        const auto opened = openTab(tab);
        try {
            change.run(*opened.table);
            ADD_FAILURE() << "changed while the lock was held";
        } catch (const std::exception &e) {
            // The whole chain of nested messages is searched, since a change may wrap the lock's
            // error in one of its own.
            EXPECT_TRUE(messages(e).contains(
                QStringLiteral("Таблица '%1' уже используется: её сохраняет другая программа").arg(tab)))
                << messages(e).toStdString();
        }
        EXPECT_EQ(directoryBytes(dir), before);
    }
}

// Another program changes the table after this one read the record it
// edits: the save is refused, since its record numbers may name other rows
// now, and leaves the files as the other program left them. A table's own
// saves one after the other go through.
TEST(ConcurrentSaves, aSaveAfterAnotherProgramsChangeOfTheFilesIsRefusedAndTouchesNothing)
{
    shippedFactory();
    for (const Change &change : changes()) {
        SCOPED_TRACE(change.name);
        const QString dir = newScratchDir();
        const QString tab = writePointTable(dir, Base, Records);
        const auto opened = openTab(tab);
        // Record 3 is read before the child starts, so the edit rests on the files as they were
        // before the other program's change.
        auto edited = storedFeature(*opened.table, 3);
        edited->setAttribute(QStringLiteral("num"), 303);

        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t other = startChild(change, tab, go[0]);
        ASSERT_GT(other, 0);
        (void)!write(go[1], "x", 1);
        close(go[0]);
        close(go[1]);
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        // The other change has to succeed, otherwise the files could be unchanged and the save
        // below would have no reason to be refused.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == Done);
        // Taken after the child has ended, so it holds the other program's result, which the
        // refused save has to leave byte for byte.
        const auto left = directoryBytes(dir);

        try {
            saveEdits(*opened.table, snapshotOf({{3, edited}}));
            ADD_FAILURE() << "saved over another program's change";
        } catch (const std::exception &e) {
            EXPECT_TRUE(messages(e).contains(QStringLiteral("изменила другая программа"))) << messages(e).toStdString();
        }
        EXPECT_EQ(directoryBytes(dir), left);
    }

    const QString tab = writePointTable(newScratchDir(), Base, Records);
    // One open table serves all four saves below, so each save after the first meets files that
    // the table itself has changed and must not take them for another program's work.
    const auto opened = openTab(tab);
    for (int round = 0; round < 2; ++round) {
        for (const bool rewrite : {false, true}) {
            std::vector<std::pair<int, dp::FeaturePtr>> edits;
            // Alternates between an edit of record 0 alone and an edit of all 12, reading each
            // record again before it is changed.
            for (int i = 0; i < (rewrite ? Records : 1); ++i) {
                auto f = storedFeature(*opened.table, i);
                f->setAttribute(QStringLiteral("num"), 1000 * (round + 1) + i);
                edits.emplace_back(i, f);
            }
            EXPECT_NO_THROW(saveEdits(*opened.table, snapshotOf(edits))) << round << " " << rewrite;
        }
    }
    // The last save has round = 1, so n5 holds 1000 * 2 + 5 = 2005; 1005 would mean that only the
    // first round reached the file.
    EXPECT_EQ(numOf(gdalRows(tab), QStringLiteral("n5")), 2005);
}
