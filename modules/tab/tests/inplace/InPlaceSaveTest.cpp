// The save strategy and the in-place save under its rollback log and named
// lock: what is written where, who may save, and what a crash or an I/O
// error at any file operation leaves behind.

#include "../rewrite/RewriteSupport.h"

#include <norvia/Logger.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/NamedMutex.h>
#include <norvia/utils/RollbackDevice.h>
#include <norvia/testing/FaultChildren.h>

#include <QCoreApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace norvia;
using namespace norvia::testing;

namespace {

const QStringList SetSuffixes = {"tab", "dat", "map", "id"};

QString sibling(const QString &tab, const QString &suffix)
{
    return QFileInfo(tab).absolutePath() + "/" + QFileInfo(tab).completeBaseName() + "." + suffix;
}

QMap<QString, QByteArray> fileSet(const QString &tab)
{
    QMap<QString, QByteArray> files;
    for (const QString &suffix : SetSuffixes)
        files.insert(suffix, readFile(sibling(tab, suffix)));
    return files;
}

ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every message of an exception and of the ones nested in it.
QString messages(const std::exception &e)
{
    QString text = QString::fromStdString(e.what());
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        text += " | " + messages(inner);
    }
    return text;
}

// The edits of the fixture: row 3 renumbered, row 7 deleted, one new point;
// in a large table also every 50th row renumbered and 200 new points.
dp::HistorySnapshot fixtureEdits(TabTable &table)
{
    const auto renumbered = [&](int row) {
        auto changed = storedFeature(table, row);
        changed->setAttribute(QStringLiteral("num"), 1000 + row);
        return changed;
    };
    const auto placed = [&](int i) {
        return newFeature(table, {{QStringLiteral("name"), QStringLiteral("new")}, {QStringLiteral("num"), 7 + i}},
                          QStringLiteral("POINT (10 %1)").arg(10 + i));
    };
    std::vector<std::pair<int, dp::FeaturePtr>> changes = {{3, renumbered(3)}, {7, nullptr}};
    QList<dp::FeaturePtr> inserted = {placed(0)};
    const int records = int(table.count(dp::QuerySelectAll(QStringList())));
    if (records > 1000) {
        for (int row = 50; row < records; row += 50)
            changes.emplace_back(row, renumbered(row));
        for (int i = 1; i <= 200; ++i)
            inserted << placed(i);
    }
    return snapshotOf(changes, inserted);
}

dp::FeatureIdMap saveFixtureEdits(const QString &path, const concurrent::ProgressHandlerPtr &progress = nullptr)
{
    const auto opened = openTab(path);
    dp::SaveInfo info;
    info.snapshot = fixtureEdits(*opened.table);
    info.progress = progress;
    return opened.table->save(info);
}

// The fixture saved by child processes (this test program), with the fault
// seam armed by the environment.
std::vector<ChildRun> runChildren(const QStringList &paths, const std::vector<int> &at, const char *mode,
                                  const QString &trace = QString())
{
    return runFaultChildren({QStringLiteral("NORVIA_INPLACE_CHILD"), QStringLiteral("InPlaceChild.*")}, paths, at,
                            mode, trace);
}

QString copySet(const QString &tab, const QString &dir)
{
    const QString copy = dir + "/" + QFileInfo(tab).fileName();
    for (const QString &suffix : SetSuffixes)
        QFile::copy(sibling(tab, suffix), sibling(copy, suffix));
    return copy;
}

// The files after an unarmed child save, and the number of seam operations
// of that save (its trace lines).
struct Reference
{
    QString tab;
    int operations = 0;
};

Reference referenceSave(const QString &tab)
{
    const QString dir = newScratchDir();
    Reference reference{copySet(tab, dir)};
    const QString trace = newScratchDir() + "/trace";
    EXPECT_TRUE(runChildren({reference.tab}, {0}, "", trace)[0].saved);
    reference.operations = readFile(trace).count('\n');
    return reference;
}

struct Fixture
{
    QString dir = newScratchDir();
    QString tab = writePointTable(dir, QStringLiteral("points"), 50);
    QMap<QString, QByteArray> before = fileSet(tab);
};

} // namespace

// Not a test of its own: the body of the child process of the matrices.
TEST(InPlaceChild, SavesTheFixtureEdits)
{
    const QByteArray path = qgetenv("NORVIA_INPLACE_CHILD");
    if (path.isEmpty())
        GTEST_SKIP();
    try {
        saveFixtureEdits(QString::fromUtf8(path));
        std::printf("child: saved\n");
    } catch (const std::exception &e) {
        std::printf("child: failed: %s\n", messages(e).toUtf8().constData());
    }
    if (utils::fault::fired())
        std::printf("child: fault fired\n");
    std::fflush(stdout);
}

TEST(TabSaveStrategy, SampledShareOfChangesChoosesTheSave)
{
    using S = TabTable::SaveStrategy;
    const auto none = [](int) { return false; };
    // 1000 rows, 20 of the sampled rows 0, 10, ... 990 deleted: live 80, estimate 800.
    const auto twentySampled = [](int row) { return row % 10 == 0 && row < 200; };
    // 150 rows: step 1 looks at all 150, 60 deleted: live 100 - 60 = 40, estimate 60.
    const auto many = [](int row) { return row < 60; };
    struct Case
    {
        const char *name;
        bool actual;
        int records;
        int modifications;
        std::function<bool(int)> deleted;
        S expected;
    };
    const std::vector<Case> cases = {
        {"10 rows, 4 changes", true, 10, 4, none, S::InPlace},
        {"10 rows, 5 changes", true, 10, 5, none, S::Rewrite},
        {"1000 rows, 399 changes", true, 1000, 399, twentySampled, S::InPlace},
        {"1000 rows, 400 changes", true, 1000, 400, twentySampled, S::Rewrite},
        {"only new features", true, 10, 0, none, S::InPlace},
        {"no records", true, 0, 0, none, S::Rewrite},
        {"no MAP file or an old version", false, 10, 1, none, S::Rewrite},
        {"150 rows, 29 changes", true, 150, 29, many, S::InPlace},
        {"150 rows, 30 changes", true, 150, 30, many, S::Rewrite},
        {"more sampled deletes than samples", true, 150, 1, [](int) { return true; }, S::Rewrite},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TabTable::chooseSaveStrategy(c.actual, c.records, c.modifications, c.deleted), c.expected) << c.name;
}

TEST(TabInPlaceSave, EditsLandInTheSameFilesAndGdalSeesThem)
{
    Fixture f;
    writeFile(sibling(f.tab, "ind"), "index");
    const ino_t dat = inode(sibling(f.tab, "dat"));
    const ino_t map = inode(sibling(f.tab, "map"));
    const auto pairs = saveFixtureEdits(f.tab);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.begin()->second, QVariant(50));
    // Written in place: the same files, no log and no index left.
    EXPECT_EQ(inode(sibling(f.tab, "dat")), dat);
    EXPECT_EQ(inode(sibling(f.tab, "map")), map);
    EXPECT_FALSE(QFile::exists(sibling(f.tab, "$rb")));
    EXPECT_FALSE(QFile::exists(sibling(f.tab, "ind")));

    const auto rows = gdalRows(f.tab);
    EXPECT_EQ(rows.size(), 50u);
    EXPECT_EQ(rowByFid(rows, 8), nullptr);
    ASSERT_NE(rowByFid(rows, 4), nullptr);
    EXPECT_EQ(rowByFid(rows, 4)->fields.value("num"), "1003");
    ASSERT_NE(rowByFid(rows, 51), nullptr);
    EXPECT_EQ(rowByFid(rows, 51)->fields.value("name"), "new");
    EXPECT_EQ(rowByFid(rows, 51)->wkt, "POINT (10 10)");
    // The deleted row keeps its place: the record count stays.
    const auto opened = openTab(f.tab);
    dbf::DbfTable records =
        opened.table->setupDbf(dbf::DbfTable(new QFile(sibling(f.tab, "dat"))), QIODevice::ReadOnly);
    EXPECT_EQ(records.recordCount(), 51);
    EXPECT_TRUE(records.isRecordDeleted(7));
}

TEST(TabInPlaceSave, ACancelledSaveLeavesTheFilesAndTheIndex)
{
    Fixture f;
    writeFile(sibling(f.tab, "ind"), "index");
    auto progress = std::make_shared<concurrent::ProgressHandler>();
    progress->cancel();
    const auto result = saveFixtureEdits(f.tab, progress);
    EXPECT_EQ(result, (dp::FeatureIdMap{{QVariant(), QVariant()}}));
    EXPECT_EQ(fileSet(f.tab), f.before);
    EXPECT_TRUE(QFile::exists(sibling(f.tab, "ind")));
    EXPECT_FALSE(QFile::exists(sibling(f.tab, "$rb")));
}

TEST(TabInPlaceSave, ASecondWriterGetsFileInUseAndNothingIsRewritten)
{
    TabTable::setSaveLockWait(300);
    Fixture f;
    const QString lockName = TabTable::rollbackLockName(QFileInfo(sibling(f.tab, "$rb")));
    const ino_t dat = inode(sibling(f.tab, "dat"));
    const auto expectRefused = [&] {
        try {
            saveFixtureEdits(f.tab);
            ADD_FAILURE() << "saved while the lock was held";
        } catch (const std::exception &e) {
            EXPECT_TRUE(messages(e).contains("уже используется")) << messages(e).toStdString();
        }
        EXPECT_EQ(fileSet(f.tab), f.before);
        // No rewrite either: the same DAT file, no log left.
        EXPECT_EQ(inode(sibling(f.tab, "dat")), dat);
        EXPECT_FALSE(QFile::exists(sibling(f.tab, "$rb")));
    };
    {
        // Another table object of this process.
        utils::NamedMutex held;
        ASSERT_TRUE(held.open(lockName) && held.tryLock());
        expectRefused();
    }
    // Another process.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        utils::NamedMutex held;
        const char ok = held.open(lockName) && held.tryLock() ? 'y' : 'n';
        (void)!write(fromChild[1], &ok, 1);
        char done;
        (void)!read(toChild[0], &done, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(fromChild[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    expectRefused();
    (void)!write(toChild[1], "x", 1);
    waitpid(child, nullptr, 0);
    // Free again: the save goes through.
    EXPECT_NO_THROW(saveFixtureEdits(f.tab));
    EXPECT_NE(fileSet(f.tab), f.before);
}

TEST(TabInPlaceSave, ALeftOverLogIsRolledBackAtOpeningOnlyWhenItIsSound)
{
    using Entry = utils::RollbackDevice::Entry;
    Fixture f;
    const QByteArray dat = f.before["dat"];
    const auto logOf = [](std::initializer_list<Entry> entries) {
        QByteArray bytes = utils::RollbackDevice::header();
        for (const Entry &e : entries)
            bytes += utils::RollbackDevice::encode(e);
        return bytes;
    };
    QByteArray damaged = dat;
    damaged.replace(dat.size() - 40, 5, "XXXXX");
    const Entry length{Entry::Length, "points.dat", dat.size(), {}};
    const Entry region{Entry::Region, "points.dat", dat.size() - 40, dat.mid(dat.size() - 40, 5)};
    struct Case
    {
        const char *name;
        QByteArray log;
        bool restored;
        const char *logLine;
    };
    const std::vector<Case> cases = {
        {"sound log", logOf({length, region}), true, nullptr},
        {"file of another table", logOf({{Entry::Length, "other.dat", 10, {}}}), false, "structure is incorrect"},
        {"path outside the directory", logOf({{Entry::Length, "../points.dat", dat.size(), {}}}), false,
         "structure is incorrect"},
        {"not a log", QByteArray("garbage"), false, "structure is incorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(sibling(f.tab, "dat"), damaged);
        writeFile(sibling(f.tab, "$rb"), c.log);
        log::LogCapture capture;
        openTab(f.tab);
        EXPECT_EQ(readFile(sibling(f.tab, "dat")), c.restored ? dat : damaged);
        EXPECT_EQ(QFile::exists(sibling(f.tab, "$rb")), !c.restored);
        if (c.logLine) {
            EXPECT_TRUE(capture.contains(log::Level::Error, c.logLine));
        }
        // A log that could not be rolled back forbids both saves.
        if (!c.restored) {
            EXPECT_THROW(saveFixtureEdits(f.tab), std::exception);
            EXPECT_EQ(readFile(sibling(f.tab, "dat")), damaged);
        }
        QFile::remove(sibling(f.tab, "$rb"));
    }
    // A log held by a running save is left alone.
    writeFile(sibling(f.tab, "dat"), damaged);
    writeFile(sibling(f.tab, "$rb"), logOf({length, region}));
    utils::NamedMutex held;
    ASSERT_TRUE(held.open(TabTable::rollbackLockName(QFileInfo(sibling(f.tab, "$rb")))) && held.tryLock());
    log::LogCapture capture;
    TabTable::checkRollback(QFileInfo(f.tab));
    EXPECT_TRUE(capture.contains(log::Level::Warning, "is in use"));
    EXPECT_EQ(readFile(sibling(f.tab, "dat")), damaged);
}

TEST(TabInPlaceSave, KilledAtAnyFileOperationTheTableIsAsBeforeOrAsAfter)
{
    Fixture f;
    const Reference reference = referenceSave(f.tab);
    const auto after = fileSet(reference.tab);
    ASSERT_NE(after, f.before);
    ASSERT_GT(reference.operations, 10);

    // k up to one past the last operation: that child is not killed.
    QStringList tables;
    std::vector<int> at;
    for (int k = 1; k <= reference.operations + 1; ++k) {
        tables << copySet(f.tab, newScratchDir());
        at.push_back(k);
    }
    const auto runs = runChildren(tables, at, "kill");
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(at[i]);
        EXPECT_EQ(runs[i].killed, at[i] <= reference.operations);
        // The next opening repairs what the crash left.
        openTab(tables[int(i)]);
        const auto now = fileSet(tables[int(i)]);
        EXPECT_TRUE(now == f.before || now == after);
        EXPECT_FALSE(QFile::exists(sibling(tables[int(i)], "$rb")));
        EXPECT_FALSE(gdalRows(tables[int(i)]).empty());
    }
    EXPECT_EQ(fileSet(tables.back()), after);
}

TEST(TabInPlaceSave, AnIoErrorAtAnyFileOperationFailsCleanlyOrSavesTheEdits)
{
    Fixture f;
    const Reference reference = referenceSave(f.tab);
    const auto expectedRows = gdalRows(reference.tab);

    QStringList dirs;
    QStringList tables;
    std::vector<int> at;
    for (int k = 1; k <= reference.operations + 1; ++k) {
        dirs << newScratchDir();
        tables << copySet(f.tab, dirs.back());
        at.push_back(k);
    }
    const auto runs = runChildren(tables, at, "error");
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(at[i]);
        ASSERT_FALSE(runs[i].killed) << runs[i].output.toStdString();
        EXPECT_EQ(runs[i].fired, at[i] <= reference.operations);
        // A failed rollback keeps its log for the next opening.
        openTab(tables[int(i)]);
        // A failed in-place save falls back to the rewrite: the same edits in new files.
        if (runs[i].saved) {
            const auto rows = gdalRows(tables[int(i)]);
            ASSERT_EQ(rows.size(), expectedRows.size()) << runs[i].output.toStdString();
            for (size_t r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(rows[r].fields, expectedRows[r].fields);
                EXPECT_EQ(rows[r].wkt, expectedRows[r].wkt);
            }
        } else {
            EXPECT_TRUE(fileSet(tables[int(i)]) == f.before) << runs[i].output.toStdString();
        }
        EXPECT_FALSE(QFile::exists(sibling(tables[int(i)], "$rb")));
        EXPECT_EQ(subdirectories(dirs[int(i)]), QStringList());
    }
}

TEST(TabInPlaceSave, AHeaderThatCannotBeWrittenAfterTheCommitIsReportedAndRetriedAlone)
{
    // A date column under a version 300 header: the save writes the header anew.
    Fixture f;
    {
        const GdalPeer gdal(f.tab, GdalAccess::Update);
        ASSERT_NE(gdal.dataset(), nullptr);
        const handles::OgrFieldDefn day(OGR_Fld_Create("day", OFTDate));
        OGR_L_CreateField(gdal.layer(), day.get(), TRUE);
    }
    QByteArray header = readFile(f.tab);
    header.replace(QByteArray("!version 900"), QByteArray("!version 300"));
    writeFile(f.tab, header);
    const QString copy = copySet(f.tab, newScratchDir());

    // Unarmed, the header is the last file written: its two operations end the count.
    utils::fault::arm(0);
    saveFixtureEdits(copy);
    const int operations = utils::fault::count();
    utils::fault::disarm();
    ASSERT_TRUE(readFile(copy).contains("!version 900"));

    const QByteArray datBefore = readFile(sibling(f.tab, "dat"));
    log::LogCapture capture;
    const auto opened = openTab(f.tab);
    dp::SaveInfo info;
    info.snapshot = fixtureEdits(*opened.table);
    utils::fault::arm(operations - 1, utils::fault::Mode::Error);
    const auto pairs = opened.table->save(info);
    utils::fault::disarm();
    // The edits are saved (no rewrite repeats them), the header is not, and says so.
    EXPECT_EQ(pairs.size(), 1u);
    EXPECT_NE(readFile(sibling(f.tab, "dat")), datBefore);
    EXPECT_EQ(readFile(f.tab), header);
    EXPECT_TRUE(capture.contains(log::Level::Error, "TAB header not written"));
    EXPECT_EQ(gdalRows(f.tab).size(), 50u);
    // The next save, even with nothing to write, writes only the header.
    const QByteArray datSaved = readFile(sibling(f.tab, "dat"));
    const dp::SaveInfo nothing;
    EXPECT_TRUE(opened.table->save(nothing).empty());
    EXPECT_TRUE(readFile(f.tab).contains("!version 900"));
    EXPECT_EQ(readFile(sibling(f.tab, "dat")), datSaved);
}

TEST(TabInPlaceSave, KilledAtRandomMomentsOfALargeSaveTheTableIsAsBeforeOrAsAfter)
{
    // No seam here: plain kill -9 of a child somewhere in its run.
    const QString dir = newScratchDir();
    const QString tab = writePointTable(dir, QStringLiteral("large"), 20000);
    const auto before = fileSet(tab);
    const QString reference = copySet(tab, newScratchDir());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runChildren({reference}, {0}, "")[0].saved);
    const qint64 span = std::max<qint64>(clock.elapsed(), 50);
    const auto after = fileSet(reference);
    ASSERT_NE(after, before);

    QRandomGenerator random(20261219);
    for (int run = 0; run < 6; ++run) {
        const QString copy = copySet(tab, newScratchDir());
        const int wait = int(random.bounded(int(span)));
        SCOPED_TRACE(wait);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIA_INPLACE_CHILD", copy);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=InPlaceChild.*"});
        ASSERT_TRUE(child.waitForStarted());
        // Picks the moment of the kill, not a wait for a result.
        QThread::msleep(ulong(wait));
        child.kill();
        child.waitForFinished();
        openTab(copy);
        const auto now = fileSet(copy);
        EXPECT_TRUE(now == before || now == after);
        EXPECT_FALSE(QFile::exists(sibling(copy, "$rb")));
    }
}
