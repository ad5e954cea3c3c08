/*
 * Tests that a group of files changed through SecuredFile either keeps all its changes or returns
 * to its former bytes and lengths. A RollbackFile is opened first and passed to each secured file,
 * which records former content in it; commit() ends the save and removes the log, while rollback()
 * restores the files from it. The harder tests cut the log at each offset, damage it, or stop the
 * save at each successive operation. NamedMutex is tested at the end, between objects and between
 * processes.
 */
#include "norvia/utils/FaultInjection.h"
#include "norvia/utils/NamedMutex.h"
#include "norvia/utils/RollbackFile.h"
#include "norvia/utils/SecuredFile.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvia::utils;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one when contents are
// compared.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole content, since WriteOnly truncates. This is a plain QFile, so nothing written
// here reaches a rollback log.
void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
}

// Bytes repeat only every 53 positions, so data restored at a wrong offset shows up unless it is
// off by a multiple of 53.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i % 53);
    return b;
}

// Two files of a table: "t.dat" changed in place and extended, "t.map"
// changed and cut shorter.
struct Table
{
    QString dir = norvia::testing::newScratchDir();
    QMap<QString, QByteArray> before{{"t.dat", pattern(3000, 'a')}, {"t.map", pattern(5000, 'A')}};

    QString path(const QString &name) const { return dir + "/" + name; }
    QString log() const { return path("t.$rb"); }
    // Rewrites only the two table files. A log already in the directory stays.
    void reset() const
    {
        for (auto it = before.begin(); it != before.end(); ++it)
            write(path(it.key()), it.value());
    }
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> result;
        for (const QString &name : before.keys())
            result.insert(name, read(path(name)));
        return result;
    }
};

// The edits, through secured files; true when committed.
bool save(const Table &t, RollbackFile &log)
{
    // The log has to be open before the secured files, which take it as an argument. Opening for
    // writing fails if the log exists, and then no table file is touched.
    if (!log.openByName(t.log(), QIODevice::WriteOnly))
        return false;
    // Each step runs only while ok holds, so the first failure ends the edits and the caller can
    // roll back.
    bool ok = true;
    {
        SecuredFile dat(64, RandomFileSetup(1, 1, 2, 0));
        SecuredFile map(64, RandomFileSetup(1, 1, 2, 0));
        ok = dat.open(t.path("t.dat"), log) && map.open(t.path("t.map"), log);
        // The offsets cover different cases: 10 and 700 lie inside the 3000 bytes, 2990 + 14 =
        // 3004 crosses the end, and 3500 starts beyond it, which leaves a gap and a final length
        // of 3514.
        for (qint64 at : {10, 700, 2990, 3500})
            ok = ok && dat.seek(at) && dat.write("CHANGED-RECORD") == 14;
        ok = ok && map.seek(64) && map.write(QByteArray(300, 'x')) == 300;
        // Bytes 164 to 168 were already changed by the write of 64 to 363, so the log must still
        // give back the first content and not the 'x' bytes. The resize then cuts the file from
        // 5000 to 4000.
        ok = ok && map.seek(64 + 100) && map.write("again") == 5;
        ok = ok && map.resize(4000);
        ok = ok && dat.flush() && map.flush();
    }
    // The block above has closed both files by now, and commit comes last because it removes the
    // only means of going back.
    return ok && log.commit();
}

// Gives the files as an undisturbed save leaves them, the reference for the runs that are
// interrupted.
QMap<QString, QByteArray> after()
{
    Table t;
    t.reset();
    RollbackFile log;
    EXPECT_TRUE(save(t, log));
    return t.files();
}

} // namespace

TEST(RollbackFile, RollbackRestoresEveryFileAndIsIdempotentCommitKeepsTheChanges)
{
    Table t;
    t.reset();
    {
        RollbackFile log;
        ASSERT_TRUE(save(t, log));
        EXPECT_FALSE(QFile::exists(t.log()));
        EXPECT_NE(t.files(), t.before);
    }
    t.reset();
    QByteArray logged;
    {
        RollbackFile log;
        ASSERT_TRUE(log.openByName(t.log(), QIODevice::WriteOnly));
        SecuredFile dat(64, RandomFileSetup(1, 1, 2, 0));
        ASSERT_TRUE(dat.open(t.path("t.dat"), log));
        dat.seek(100);
        dat.write(QByteArray(500, 'z'));
        dat.seek(2990);
        dat.write(QByteArray(500, 'y'));
        ASSERT_TRUE(dat.flush());
        // Copied between flush and rollback: before the flush the entries may not be in the file
        // yet, and the rollback deletes it.
        logged = read(t.log());
        ASSERT_TRUE(log.rollback());
        EXPECT_FALSE(QFile::exists(t.log()));
    }
    EXPECT_EQ(t.files(), t.before);
    // The same log once more (a rollback cut short and run again) changes nothing.
    write(t.log(), logged);
    RollbackFile again;
    // ReadOnly opens an existing log for recovery, whereas WriteOnly starts a new one.
    ASSERT_TRUE(again.openByName(t.log(), QIODevice::ReadOnly));
    ASSERT_TRUE(again.rollback());
    EXPECT_EQ(t.files(), t.before);
}

TEST(RollbackFile, TheLogHoldsTheChangedRegionsNotWholeFiles)
{
    const QString dir = norvia::testing::newScratchDir();
    write(dir + "/big.dat", pattern(1 << 20, 'a'));
    RollbackFile log;
    ASSERT_TRUE(log.openByName(dir + "/big.$rb", QIODevice::WriteOnly));
    SecuredFile file;
    ASSERT_TRUE(file.open(dir + "/big.dat", log));
    // The edits at 5000 and 5010 lie close together, the other two far apart.
    for (qint64 at : {5000, 5010, 400000, 900000}) {
        file.seek(at);
        file.write("edit");
    }
    // Appended bytes have no former content to save. Since 4 * 4096 = 16384 is below the 100000
    // appended, the size check would fail if they were logged.
    file.seek(file.size());
    file.write(QByteArray(100000, 'n'));
    ASSERT_TRUE(file.flush());
    EXPECT_LT(QFileInfo(dir + "/big.$rb").size(), 4 * 4096);
    // An existing log is never overwritten by a new one.
    RollbackFile second;
    EXPECT_FALSE(second.openByName(dir + "/big.$rb", QIODevice::WriteOnly));
    ASSERT_TRUE(log.rollback());
    EXPECT_EQ(read(dir + "/big.dat"), pattern(1 << 20, 'a'));
}

TEST(RollbackFile, AFileOnlyGrownRollsBackToItsFormerLength)
{
    // Growing writes nothing over former bytes, yet the length still changes.
    struct Case
    {
        const char *name;
        std::function<bool(SecuredFile &)> edit;
    };
    // The last case is the subtle one: after growing to 8000 the cut to 1000 removes former bytes
    // 1000 to 2999, which must be logged although the length was recorded earlier.
    const Case cases[] = {
        {"resize past the end", [](SecuredFile &f) { return f.resize(9000) && f.flush(); }},
        {"resize, then sync", [](SecuredFile &f) { return f.resize(5000) && f.sync(); }},
        {"write past the end", [](SecuredFile &f) { return f.seek(3000) && f.write("tail") == 4 && f.flush(); }},
        {"grow, then cut below the former end",
         [](SecuredFile &f) { return f.resize(8000) && f.flush() && f.resize(1000) && f.flush(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = norvia::testing::newScratchDir();
        const QByteArray before = pattern(3000, 'a');
        write(dir + "/t.dat", before);
        RollbackFile log;
        ASSERT_TRUE(log.openByName(dir + "/t.$rb", QIODevice::WriteOnly));
        {
            SecuredFile file(64, RandomFileSetup(1, 1, 2, 0));
            ASSERT_TRUE(file.open(dir + "/t.dat", log));
            ASSERT_TRUE(c.edit(file));
        }
        // Guards the test itself: if the edit had not reached the disk, the comparison after the
        // rollback would prove nothing.
        ASSERT_NE(read(dir + "/t.dat"), before);
        ASSERT_TRUE(log.rollback());
        EXPECT_EQ(read(dir + "/t.dat"), before);
    }
}

TEST(RollbackFile, ALogCutAtAnyOffsetNeverMakesTheFilesWorse)
{
    // The full log of the save, taken just before its commit.
    Table t;
    t.reset();
    QByteArray full;
    {
        RollbackFile log;
        ASSERT_TRUE(log.openByName(t.log(), QIODevice::WriteOnly));
        SecuredFile dat(64, RandomFileSetup(1, 1, 2, 0));
        ASSERT_TRUE(dat.open(t.path("t.dat"), log));
        for (qint64 at : {10, 700, 2990})
            dat.seek(at), dat.write("CHANGED-RECORD");
        ASSERT_TRUE(dat.flush());
        full = read(t.log());
    }
    const QMap<QString, QByteArray> changed = t.files();
    // Runs from an empty log to the complete one, both included.
    for (int cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<RollbackDevice::Entry> entries;
        // A cut log is still valid: an incomplete entry at its end is no error, because a crash
        // while appending leaves just that.
        ASSERT_TRUE(RollbackDevice::parse(full.left(cut), entries, nullptr));
        // Files as a crash at that moment could leave them (no change without
        // its complete entry) and, harder, with every change written.
        for (const bool allWritten : {false, true}) {
            t.reset();
            if (allWritten)
                write(t.path("t.dat"), changed["t.dat"]);
            write(t.log(), full.left(cut));
            RollbackFile log;
            ASSERT_TRUE(log.openByName(t.log(), QIODevice::ReadOnly));
            ASSERT_TRUE(log.rollback());
            const QByteArray now = read(t.path("t.dat"));
            if (!allWritten) {
                EXPECT_EQ(now, t.before["t.dat"]);
                continue;
            }
            // With the changes written but part of the log lost, full recovery cannot be expected.
            // The length and each byte must then be either the former or the changed one, never a
            // third value.
            ASSERT_TRUE(now.size() == t.before["t.dat"].size() || now.size() == changed["t.dat"].size());
            for (int i = 0; i < std::min(now.size(), t.before["t.dat"].size()); ++i)
                ASSERT_TRUE(now[i] == t.before["t.dat"][i] || now[i] == changed["t.dat"][i]) << i;
        }
    }
}

TEST(RollbackFile, AMalformedLogIsRefusedBeforeAnythingIsWritten)
{
    using Entry = RollbackDevice::Entry;
    // Builds well-formed logs with any content, so that a refusal is due to the entries themselves
    // and not to their encoding.
    const auto log = [](std::initializer_list<Entry> entries) {
        QByteArray bytes = RollbackDevice::header();
        for (const Entry &e : entries)
            bytes += RollbackDevice::encode(e);
        return bytes;
    };
    const Entry length{Entry::Length, "t.dat", 3000, {}};
    const Entry zeros{Entry::Region, "t.dat", 0, QByteArray(100, '\0')};
    QByteArray flipped = log({length, zeros, {Entry::Region, "t.dat", 200, "x"}});
    // The zeros entry alone holds 100 bytes, so this position lies well before the last entry. The
    // damage therefore cannot pass for a cut-off end and must cause a refusal.
    flipped[RollbackDevice::header().size() + 30] = 'Q';
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList allowed;
    };
    // The region case misses by one byte: 2999 + 2 = 3001 exceeds the recorded length of 3000. In
    // the table case the log names t.map, which is not among the allowed names.
    const std::vector<Case> cases = {
        {"foreign file", QByteArray("not a rollback log at all"), {}},
        {"path in a name", log({{Entry::Length, "../t.dat", 3000, {}}, {Entry::Region, "../t.dat", 0, "zz"}}), {}},
        {"directory in a name", log({{Entry::Length, "sub/t.dat", 3000, {}}}), {}},
        {"region beyond the former length", log({length, {Entry::Region, "t.dat", 2999, "zz"}}), {}},
        {"region without a length", log({zeros}), {}},
        {"file not of the table", log({{Entry::Length, "t.map", 5000, {}}, zeros}), {"t.dat", "t.id"}},
        {"missing file", log({{Entry::Length, "t.id", 10, {}}}), {}},
        {"damaged entry inside", flipped, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        t.reset();
        write(t.log(), c.bytes);
        RollbackFile rollback;
        rollback.setAllowedNames(c.allowed);
        EXPECT_FALSE(rollback.openByName(t.log(), QIODevice::ReadOnly));
        // After a refused opening the rollback fails as well, and the log stays on disk.
        EXPECT_FALSE(rollback.rollback());
        EXPECT_EQ(t.files(), t.before);
        EXPECT_TRUE(QFile::exists(t.log()));
    }
}

TEST(RollbackFile, KilledAtAnyOperationTheFilesRollBackOrAreSaved)
{
    const QMap<QString, QByteArray> saved = after();
    bool finished = false;
    // Each round stops the save one operation later. The loop ends when the child exits by itself,
    // meaning k has passed the last operation; the limit of 500 keeps it finite, and the check
    // after the loop reports if it was reached.
    for (int k = 1; !finished && k < 500; ++k) {
        SCOPED_TRACE(k);
        Table t;
        t.reset();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Armed only in the child, after the parent has prepared the files, so neither the
            // setup nor the recovery is hit.
            fault::arm(k, fault::Mode::Kill);
            RollbackFile log;
            _exit(save(t, log) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
        }
        // What the next opening does.
        if (QFile::exists(t.log())) {
            RollbackFile log;
            ASSERT_TRUE(log.openByName(t.log(), QIODevice::ReadOnly));
            ASSERT_TRUE(log.rollback());
        }
        const auto now = t.files();
        EXPECT_TRUE(now == t.before || now == saved);
        if (finished) {
            EXPECT_EQ(now, saved);
        }
    }
    EXPECT_TRUE(finished);
}

TEST(RollbackFile, AnIoErrorAtAnyOperationRollsBackToTheFormerFiles)
{
    const QMap<QString, QByteArray> saved = after();
    bool finished = false;
    for (int k = 1; !finished && k < 500; ++k) {
        SCOPED_TRACE(k);
        Table t;
        t.reset();
        fault::arm(k, fault::Mode::Error);
        bool ok = false;
        {
            RollbackFile log;
            ok = save(t, log);
            // If opening the log was the operation that failed, there is no log to roll back and
            // the files are untouched.
            if (!ok && log.isOpen()) {
                EXPECT_TRUE(log.rollback());
            }
        }
        // Must be read before disarm(). A fault that never fired means k lies past the last
        // operation.
        finished = !fault::fired();
        fault::disarm();
        EXPECT_EQ(t.files(), ok ? saved : t.before);
        // A failed sync of the directory after the log is gone is no failure.
        EXPECT_TRUE(ok || !finished);
        EXPECT_FALSE(QFile::exists(t.log()));
    }
    EXPECT_TRUE(finished);
}

TEST(NamedMutex, HeldAgainstAnotherObjectAndAnotherProcess)
{
    // Slashes, '+' and '=' must be accepted in a name. The process id keeps parallel runs of the
    // test from blocking each other.
    const QString name = "ab/cd+ef==/" + QString::number(getpid());
    NamedMutex first;
    ASSERT_TRUE(first.open(name));
    ASSERT_TRUE(first.tryLock());
    NamedMutex second;
    ASSERT_TRUE(second.open(name));
    // The lock belongs to the object, so a second object in the same process is refused too.
    EXPECT_FALSE(second.tryLock());
    NamedMutex other;
    ASSERT_TRUE(other.open(name + "x"));
    EXPECT_TRUE(other.tryLock());

    // Tries the lock from a new process with its own object. The child leaves by _exit without
    // unlocking, so the lock has to end with the process for the last tryLock to succeed.
    const auto childCanLock = [&] {
        const pid_t child = fork();
        if (child == 0) {
            NamedMutex m;
            _exit(m.open(name) && m.tryLock() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childCanLock());
    first.unlock();
    EXPECT_TRUE(childCanLock());
    EXPECT_TRUE(second.tryLock());
}
